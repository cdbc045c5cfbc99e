// A fork bomb: a function that starts itself at least twice, in a pipe or
// in the background, under any name and however it is spaced, its body a
// brace group or a subshell (":(){ :|:& };:", "bomb(){ bomb|bomb& };bomb",
// "function f { f & f; }", "f()(f|f&);f").
#pragma once

#include <string_view>

namespace remote::danger {

bool is_fork_bomb(std::string_view command);

}  // namespace remote::danger
