// Classes of IP addresses the web client treats apart: addresses of this
// computer (loopback, unspecified, link-local, multicast, broadcast) and of
// the intranet (private, shared, benchmark and reserved ranges, unique-local
// and NAT64 IPv6). An IPv4-mapped IPv6 address is classed by its IPv4 part.
#pragma once

#include "web/net/ip.h"

namespace browser::host {

bool is_local_address(const web::net::IpAddress& ip);
bool is_intranet_address(const web::net::IpAddress& ip);
// Unspecified, the IPv4 broadcast, or multicast: never a destination, even
// for a listed host.
bool is_never_destination(const web::net::IpAddress& ip);

}  // namespace browser::host
