// Programs that write what they read on their input on to their output as
// they read it, so that what the stage after them reads is what they were
// handed ("echo X | tee log | sh" runs X).
//   copies_input(program, args)  the command, named as program_name names
//       it, writes its input on: cat reading its input (no file operand,
//       or "-" or a name of its input, "/dev/stdin", among them) without an option that numbers or
//       marks lines; tee; sponge with no file; pv with no operand that no option before it may take
//       as its value; dd with neither "if=" nor "of=" (other than the input and output themselves)
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace remote::danger {

bool copies_input(std::string_view program, const std::vector<std::string>& args);

}  // namespace remote::danger
