// Small text helpers of the whole program.
//   hex_string(bytes)   lower-case hexadecimal digits, two per byte
//   hex_digit_value(c)  0-15 for a hexadecimal digit of either case, else -1
#pragma once

#include <string>
#include <string_view>

namespace orvo::util {

std::string hex_string(std::string_view bytes);
int hex_digit_value(char c);

}  // namespace orvo::util
