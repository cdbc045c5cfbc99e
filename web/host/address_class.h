// Classes of IP addresses the web client treats apart: addresses of this
// computer (loopback, unspecified, link-local, multicast, broadcast), of the
// intranet (private, shared, benchmark and reserved ranges, unique-local,
// site-local and NAT64 IPv6), and public ones. An IPv6 address that carries
// an IPv4 address the network delivers to (IPv4-mapped ::ffff:a.b.c.d,
// IPv4-compatible ::a.b.c.d, 6to4 2002:aabb:ccdd::) is classed by that IPv4
// address as well as by its own form.
//
// Public is a class of its own, not what the other two leave: IPv4 outside
// them and the documentation ranges, and IPv6 global unicast (2000::/3)
// less Teredo, benchmarking and documentation, a 6to4 address only when the
// IPv4 address inside it is public. An address in no class (::a.b.c.d, the
// discard prefix, reserved blocks) is not public.
#pragma once

#include "web/net/ip.h"

namespace browser::host {

bool is_local_address(const web::net::IpAddress& ip);
bool is_intranet_address(const web::net::IpAddress& ip);
bool is_public_address(const web::net::IpAddress& ip);
// Unspecified, the IPv4 broadcast, or multicast: never a destination, even
// for a listed host.
bool is_never_destination(const web::net::IpAddress& ip);

}  // namespace browser::host
