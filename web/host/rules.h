// The host lists of one web operation and what they say about a host:
//   pattern_matches: "name", "name:port", "*.suffix" (with or without a
//     port); any other text compared whole (an IPv6 literal, any port);
//   list_verdict: Listed (a list names the host: local and intranet
//     addresses allowed), Unlisted (only public addresses), Refused (outside
//     a restrictive hosts list).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace browser::host {

struct WebRules {
  std::vector<std::string> hosts;  // the policy's patterns; empty or "*": no restriction by name
  std::vector<std::string> extra;  // further patterns
  bool trust_extra = false;        // a match in extra counts like one in hosts
};

enum class HostVerdict { Listed, Unlisted, Refused };

bool pattern_matches(std::string_view pattern, std::string_view host, uint16_t port);
bool any_pattern_matches(const std::vector<std::string>& patterns, std::string_view host,
                         uint16_t port);
HostVerdict list_verdict(const WebRules& rules, std::string_view host, uint16_t port);

}  // namespace browser::host
