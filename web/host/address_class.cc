#include "web/host/address_class.h"

#include <array>
#include <cstdint>

namespace browser::host {
namespace {

using V4 = std::array<uint8_t, 4>;

bool in_v4(const V4& a, uint8_t b0, uint8_t b1, int bits) {
  const uint32_t value =
      (uint32_t{a[0]} << 24) | (uint32_t{a[1]} << 16) | (uint32_t{a[2]} << 8) | a[3];
  const uint32_t net = (uint32_t{b0} << 24) | (uint32_t{b1} << 16);
  const uint32_t mask = bits == 0 ? 0 : ~uint32_t{0} << (32 - bits);
  return (value & mask) == (net & mask);
}

bool is_zero_v6(const web::net::IpAddress& ip, int upto) {
  for (int i = 0; i < upto; ++i)
    if (ip.bytes[i] != 0) return false;
  return true;
}

bool is_v6_loopback(const web::net::IpAddress& ip) {
  return is_zero_v6(ip, 15) && ip.bytes[15] == 1;
}

}  // namespace

bool is_local_address(const web::net::IpAddress& ip) {
  if (const auto v4 = ip.v4()) {
    const V4& a = *v4;
    return a[0] == 0 || a[0] == 127 || in_v4(a, 169, 254, 16) || in_v4(a, 224, 0, 4) ||
           (a[0] == 255 && a[1] == 255 && a[2] == 255 && a[3] == 255);
  }
  const uint8_t b0 = ip.bytes[0], b1 = ip.bytes[1];
  return is_zero_v6(ip, 16) || is_v6_loopback(ip) || (b0 == 0xfe && (b1 & 0xc0) == 0x80) ||
         b0 == 0xff;
}

bool is_intranet_address(const web::net::IpAddress& ip) {
  if (const auto v4 = ip.v4()) {
    const V4& a = *v4;
    return a[0] == 10 || in_v4(a, 100, 64, 10) || a[0] == 127 || in_v4(a, 169, 254, 16) ||
           in_v4(a, 172, 16, 12) || (a[0] == 192 && a[1] == 0 && a[2] == 0) ||
           in_v4(a, 192, 168, 16) || in_v4(a, 198, 18, 15) || in_v4(a, 240, 0, 4);
  }
  const uint8_t b0 = ip.bytes[0], b1 = ip.bytes[1];
  return is_v6_loopback(ip) || (b0 & 0xfe) == 0xfc || (b0 == 0xfe && b1 >= 0x80) ||
         (b0 == 0x00 && b1 == 0x64 && ip.bytes[2] == 0xff && ip.bytes[3] == 0x9b);
}

bool is_never_destination(const web::net::IpAddress& ip) {
  if (const auto v4 = ip.v4()) {
    const V4& a = *v4;
    const bool zero = a[0] == 0 && a[1] == 0 && a[2] == 0 && a[3] == 0;
    const bool broadcast = a[0] == 255 && a[1] == 255 && a[2] == 255 && a[3] == 255;
    return zero || broadcast || in_v4(a, 224, 0, 4);
  }
  return is_zero_v6(ip, 16) || ip.bytes[0] == 0xff;
}

}  // namespace browser::host
