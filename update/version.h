// Release version texts and their order.
//   parse_version("v1.2-rc")  four numbers (missing ones 0) and a pre-release flag
//   is_newer_version(current, offered)  true when offered is newer; an unreadable
//                                       text on either side gives false
// Reading: trim, drop leading lower-case 'v's, cut at the first '+', a '-' in
// the rest marks a pre-release whose numbers stand before the first '-'; one
// to four '.'-separated unsigned 64-bit decimal numbers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace remote::update {

struct ParsedVersion {
  std::array<uint64_t, 4> parts{};
  bool pre_release = false;
};

std::optional<ParsedVersion> parse_version(std::string_view text);
bool is_newer_version(std::string_view current, std::string_view offered);

}  // namespace remote::update
