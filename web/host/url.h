// Web addresses: the authority of a URL, its host and port, the check of a
// URL the agent gives, and links resolved against a base URL.
//
// The browser driver and the egress proxy read addresses with the same
// rules, so the module keeps the name they know it by; it lives here, below
// both of them.
//
// A host comes back lower-case, without brackets and without trailing dots,
// and always as a DNS name (letters, digits, '-', '_' in non-empty labels,
// the last label not a number) or an IP literal: no text of a host can carry
// a blank, a line break or a second address into a request or a tunnel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace browser::host {

struct HostPort {
  std::string host;
  uint16_t port = 0;
  bool operator==(const HostPort&) const = default;
};

// The text after the first "://" up to the first '/', '?' or '#'.
std::optional<std::string> url_authority(std::string_view url);
// "host", "host:port", "[v6]", "[v6]:port" or a bare IPv6 address.
std::optional<HostPort> parse_authority(std::string_view text, uint16_t default_port);
// An http (80) or https (443) URL; credentials before '@' are dropped.
std::optional<HostPort> parse_web_url(std::string_view url);
// An address the agent asked for: http or https, no credentials, a host.
Result<HostPort> check_web_url(std::string_view url);
// A link or redirect reference made absolute against the base URL.
std::optional<std::string> join_url(std::string_view base, std::string_view reference);

// A decimal 16-bit number with an optional leading '+'.
std::optional<uint16_t> parse_port(std::string_view text);
// True for a DNS name or an IP literal, as a parsed host must be.
bool is_host_shape(std::string_view host);

}  // namespace browser::host
