// How many times a byte occurs in a text, thirty-two places at a time where
// the processor can:
//   count_byte(text, '\n')
#pragma once

#include <cstddef>
#include <string_view>

namespace orvo {

size_t count_byte(std::string_view text, char byte);

}  // namespace orvo
