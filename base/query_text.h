// Percent-encoding of texts put into the query of a server address: letters,
// digits and "-._~" stay as they are, every other byte becomes "%XX" with two
// upper-case hexadecimal digits. Both calls append to the caller's output.
#pragma once

#include <string>
#include <string_view>

namespace orvo::util {

void percent_encode_step(std::string_view text, std::string& out);
void percent_encode_bytes_step(std::string_view bytes, std::string& out);

}  // namespace orvo::util
