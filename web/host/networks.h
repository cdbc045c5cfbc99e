// Networks written as an address and a prefix length, and the block list of
// the egress proxy (the addresses of the server's own hosts):
//   parse_cidr: "10.0.0.0/8", "fd00::/8", "+" allowed before the length; an
//     IPv6 network inside ::ffff:0:0/96 (prefix 96 or more) becomes the IPv4
//     network it maps;
//   parse_block_list: one network per line; blank lines and lines starting
//     with '#' are passed over, every other line must be a network, and at
//     least one must stand, else the list is unusable (none);
//   in_any_network: IPv4 and IPv4-mapped addresses against the IPv4
//     networks, other IPv6 addresses against the IPv6 ones.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "web/net/ip.h"

namespace browser::host {

struct Network {
  web::net::IpAddress base;  // IPv4 networks have v6 false
  int prefix = 0;
  bool operator==(const Network&) const = default;
};

std::optional<Network> parse_cidr(std::string_view text);
std::optional<std::vector<Network>> parse_block_list(std::string_view content);
bool in_any_network(const web::net::IpAddress& ip, const std::vector<Network>& networks);

}  // namespace browser::host
