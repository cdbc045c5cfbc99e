// Output clipping: the one-line note that stands where the middle of a long
// output was left out, between its kept beginning and end.
//   clip_middle(37856, std::nullopt, "")  "\n... (가운데 37856바이트 생략) ...\n"
//   clip_middle(12, 0, "")                "\n... (가운데 12바이트·약 0줄 생략) ...\n"
//   clip_middle(5, std::nullopt, "tip")   "\n... (가운데 5바이트 생략. tip) ...\n"
// The note always begins and ends with a line feed, so it is a line of its
// own whatever surrounds it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace remote::clip {

std::string clip_middle(uint64_t omitted_bytes, std::optional<uint64_t> lines,
                        std::string_view hint);

}  // namespace remote::clip
