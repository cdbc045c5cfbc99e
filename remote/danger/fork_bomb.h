// A fork bomb: functions that start themselves, through one another, at
// least twice (one call made twice, or two calls that each lead back) or
// from a loop, in a pipe, in the background or as a
// coprocess, under any name and however it is spaced or quoted, a body any
// compound command (":(){ :|:& };:", "bomb(){ bomb|bomb& };bomb",
// "function f { f & f; }", "f()(f|f&);f", "f() while :; do f & done",
// "a(){ b|b& }; b(){ a|a& }; a"). A call may name the function through a
// variable the line sets (also through read, mapfile or printf -v, what
// read takes from a here-string, a here-document or an echo or printf, and
// any name from elsewhere; through a name reference or an indirection,
// "${!c}"), FUNCNAME, a positional parameter its callers fill, eval (or a
// variable holding it), an alias, a brace expansion or what an echo or
// printf substitution prints ("$(echo f)"); a command word another
// substitution makes may be any function, and an eval of a positional
// parameter runs what the callers hand as a line. The line is read as the
// shell cuts it, and a quoted word holding a line is read again as one.
#pragma once

#include <string_view>

namespace remote::danger {

bool is_fork_bomb(std::string_view command);

}  // namespace remote::danger
