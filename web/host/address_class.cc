#include "web/host/address_class.h"

#include <array>
#include <cstdint>
#include <optional>

namespace browser::host {
namespace {

using V4 = std::array<uint8_t, 4>;

bool in_v4(const V4& a, uint8_t b0, uint8_t b1, uint8_t b2, int bits) {
  const uint32_t value =
      (uint32_t{a[0]} << 24) | (uint32_t{a[1]} << 16) | (uint32_t{a[2]} << 8) | a[3];
  const uint32_t net = (uint32_t{b0} << 24) | (uint32_t{b1} << 16) | (uint32_t{b2} << 8);
  const uint32_t mask = bits == 0 ? 0 : ~uint32_t{0} << (32 - bits);
  return (value & mask) == (net & mask);
}

bool in_v4(const V4& a, uint8_t b0, uint8_t b1, int bits) {
  return in_v4(a, b0, b1, 0, bits);
}

bool is_zero_v6(const web::net::IpAddress& ip, int upto) {
  for (int i = 0; i < upto; ++i)
    if (ip.bytes[i] != 0) return false;
  return true;
}

bool is_v6_loopback(const web::net::IpAddress& ip) {
  return is_zero_v6(ip, 15) && ip.bytes[15] == 1;
}

// The first `bits` bits of an IPv6 address equal those of the prefix bytes.
bool in_v6(const web::net::IpAddress& ip, std::array<uint8_t, 4> prefix, int bits) {
  for (int i = 0; bits > 0; ++i, bits -= 8) {
    // The prefix has four bytes, so bits must not exceed 32. With 20 bits the third byte is
    // compared under 0xf0.
    const uint8_t mask = bits >= 8 ? 0xff : static_cast<uint8_t>(0xff << (8 - bits));
    if ((ip.bytes[i] & mask) != (prefix[i] & mask)) return false;
  }
  return true;
}

// The IPv4 address an IPv6 address hands its packets to: IPv4-mapped,
// IPv4-compatible (all but the last four bytes zero; :: and ::1 are IPv6's
// own) and 6to4 (2002::/16, the next four bytes).
std::optional<V4> carried_v4(const web::net::IpAddress& ip) {
  if (const auto v4 = ip.v4()) return v4;
  if (is_zero_v6(ip, 12) && !is_zero_v6(ip, 16) && !is_v6_loopback(ip))
    return V4{ip.bytes[12], ip.bytes[13], ip.bytes[14], ip.bytes[15]};
  if (ip.bytes[0] == 0x20 && ip.bytes[1] == 0x02)
    return V4{ip.bytes[2], ip.bytes[3], ip.bytes[4], ip.bytes[5]};
  return std::nullopt;
}

bool is_local_v4(const V4& a) {
  return a[0] == 0 || a[0] == 127 || in_v4(a, 169, 254, 16) || in_v4(a, 224, 0, 4) ||
         (a[0] == 255 && a[1] == 255 && a[2] == 255 && a[3] == 255);
}

bool is_intranet_v4(const V4& a) {
  return a[0] == 10 || in_v4(a, 100, 64, 10) || a[0] == 127 || in_v4(a, 169, 254, 16) ||
         in_v4(a, 172, 16, 12) || in_v4(a, 192, 0, 0, 24) || in_v4(a, 192, 168, 16) ||
         in_v4(a, 198, 18, 15) || in_v4(a, 240, 0, 4);
}

bool is_documentation_v4(const V4& a) {
  return in_v4(a, 192, 0, 2, 24) || in_v4(a, 198, 51, 100, 24) || in_v4(a, 203, 0, 113, 24);
}

bool is_public_v4(const V4& a) {
  return !is_local_v4(a) && !is_intranet_v4(a) && !is_documentation_v4(a);
}

bool is_never_destination_v4(const V4& a) {
  const bool zero = a[0] == 0 && a[1] == 0 && a[2] == 0 && a[3] == 0;
  const bool broadcast = a[0] == 255 && a[1] == 255 && a[2] == 255 && a[3] == 255;
  return zero || broadcast || in_v4(a, 224, 0, 4);
}

}  // namespace

bool is_local_address(const web::net::IpAddress& ip) {
  if (!ip.v6) return is_local_v4(*ip.v4());
  if (const auto v4 = carried_v4(ip); v4 && is_local_v4(*v4)) return true;
  if (ip.v4()) return false;
  const uint8_t b0 = ip.bytes[0], b1 = ip.bytes[1];
  // The mask 0xc0 keeps two bits of the second byte, so fe80 to febf match and fec0 does not.
  return is_zero_v6(ip, 16) || is_v6_loopback(ip) || (b0 == 0xfe && (b1 & 0xc0) == 0x80) ||
         b0 == 0xff;
}

bool is_intranet_address(const web::net::IpAddress& ip) {
  if (!ip.v6) return is_intranet_v4(*ip.v4());
  if (const auto v4 = carried_v4(ip); v4 && is_intranet_v4(*v4)) return true;
  if (ip.v4()) return false;
  const uint8_t b0 = ip.bytes[0], b1 = ip.bytes[1];
  // From fe80 up to feff, link-local and site-local together.
  return is_v6_loopback(ip) || (b0 & 0xfe) == 0xfc || (b0 == 0xfe && b1 >= 0x80) ||
         in_v6(ip, {0x00, 0x64, 0xff, 0x9b}, 32);
}

bool is_public_address(const web::net::IpAddress& ip) {
  if (is_local_address(ip) || is_intranet_address(ip)) return false;
  if (const auto v4 = ip.v4()) return is_public_v4(*v4);
  if (!in_v6(ip, {0x20}, 3)) return false;
  // The dereference holds because 2002::/16 is neither mapped nor compatible, so carried_v4
  // reaches its 6to4 branch.
  if (in_v6(ip, {0x20, 0x02}, 16)) return is_public_v4(*carried_v4(ip));
  const bool teredo = in_v6(ip, {0x20, 0x01, 0x00, 0x00}, 32);
  // A 48-bit prefix: in_v6 compares the first 32 bits, the two bytes after them are tested by
  // hand.
  const bool benchmarking =
      in_v6(ip, {0x20, 0x01, 0x00, 0x02}, 32) && ip.bytes[4] == 0 && ip.bytes[5] == 0;
  const bool documentation =
      in_v6(ip, {0x20, 0x01, 0x0d, 0xb8}, 32) || in_v6(ip, {0x3f, 0xff, 0x00}, 20);
  return !teredo && !benchmarking && !documentation;
}

bool is_never_destination(const web::net::IpAddress& ip) {
  if (const auto v4 = carried_v4(ip); v4 && is_never_destination_v4(*v4)) return true;
  if (ip.v4()) return false;
  return is_zero_v6(ip, 16) || ip.bytes[0] == 0xff;
}

}  // namespace browser::host
