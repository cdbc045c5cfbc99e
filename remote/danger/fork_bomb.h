// A fork bomb: functions that start themselves, through one another, at
// least twice (one call made twice, or two calls that each lead back) or
// from a loop, in a pipe, in the background or as a
// coprocess, under any name and however it is spaced or quoted, a body any
// compound command (":(){ :|:& };:", "bomb(){ bomb|bomb& };bomb",
// "function f { f & f; }", "f()(f|f&);f", "f() while :; do f & done",
// "a(){ b|b& }; b(){ a|a& }; a"). A call may name the function through a
// variable the line sets (also through read, mapfile or printf -v, what read
// takes from a here-string, a here-document or an echo or printf; through a
// name reference or an indirection, "${!c}"), FUNCNAME, a positional
// parameter its callers fill, eval (or a variable holding it), an alias, a
// brace expansion or what an echo or printf substitution prints
// ("$(echo f)"); an eval of a positional parameter runs what the callers
// hand as a line. What another program prints names none of the line's
// functions. The line is read as the shell cuts it, and a quoted word
// holding a line is read again as one.
//   is_fork_bomb(command)      the line surely is one
//   may_be_fork_bomb(command)  it is one, or may be where part of it is not
//       read: text past the levels or the bounds read, input the line may
//       write that is not read (a descriptor, a read's own input), taken as
//       calling every function of the line
#pragma once

#include <string_view>

namespace remote::danger {

bool is_fork_bomb(std::string_view command);
bool may_be_fork_bomb(std::string_view command);

}  // namespace remote::danger
