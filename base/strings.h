// Small text helpers of the whole program.
//   hex_string(bytes)   lower-case hexadecimal digits, two per byte
#pragma once

#include <string>
#include <string_view>

namespace orvo::util {

std::string hex_string(std::string_view bytes);

}  // namespace orvo::util
