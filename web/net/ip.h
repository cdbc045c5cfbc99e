// IP addresses and socket addresses as values: parsed from their text forms
// (dotted IPv4, IPv6 without brackets) and written back, with the IPv4 view
// of an IPv4-mapped IPv6 address.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace web::net {

struct IpAddress {
  bool v6 = false;
  std::array<uint8_t, 16> bytes{};  // IPv4: the first four

  // A dotted IPv4 address or an IPv6 address (no brackets, no zone); nothing
  // for any other text, also for the short and numeric IPv4 forms.
  static std::optional<IpAddress> parse(std::string_view text);
  static IpAddress v4_of(uint8_t a, uint8_t b, uint8_t c, uint8_t d);

  // The four bytes of an IPv4 address or of an IPv4-mapped IPv6 address.
  std::optional<std::array<uint8_t, 4>> v4() const;
  std::string to_string() const;
  bool operator==(const IpAddress&) const = default;
};

struct SocketAddress {
  IpAddress ip;
  uint16_t port = 0;
  bool operator==(const SocketAddress&) const = default;
};

}  // namespace web::net
