// A fork bomb: a function that starts itself, at least twice or from a
// loop, in a pipe, in the background or as a coprocess, under any name and
// however it is spaced or quoted, its body any compound command
// (":(){ :|:& };:", "bomb(){ bomb|bomb& };bomb", "function f { f & f; }",
// "f()(f|f&);f", "f() while :; do f & done"). The line is read as the shell
// cuts it, and a quoted word holding a line is read again as one.
#pragma once

#include <string_view>

namespace remote::danger {

bool is_fork_bomb(std::string_view command);

}  // namespace remote::danger
