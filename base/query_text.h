// Percent-encoding of texts put into the query of a server address: letters,
// digits and "-._~" stay as they are, every other byte becomes "%XX" with two
// upper-case hexadecimal digits. The step forms append to the caller's output.
#pragma once

#include <string>
#include <string_view>

namespace orvo::util {

void percent_encode_step(std::string_view text, std::string& out);
void percent_encode_bytes_step(std::string_view bytes, std::string& out);
std::string percent_encode(std::string_view text);
std::string percent_encode_bytes(std::string_view bytes);

}  // namespace orvo::util
