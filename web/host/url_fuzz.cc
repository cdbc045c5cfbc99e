// Fuzz target: web addresses, host patterns and network lists. The input is
// read whole as a URL, an authority, a port, a pattern, a network and a
// block list; then, split at its first NUL, as a base URL and a reference.
// Every host that comes back has the shape of a host, and an IP address
// written out reads back the same.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "web/host/networks.h"
#include "web/host/rules.h"
#include "web/host/url.h"
#include "web/net/ip.h"

namespace host = browser::host;

namespace {

void check_host(const std::optional<host::HostPort>& hp) {
  if (hp && !host::is_host_shape(hp->host)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)host::url_authority(text);
  check_host(host::parse_authority(text, 443));
  check_host(host::parse_web_url(text));
  if (const auto checked = host::check_web_url(text)) check_host(*checked);
  (void)host::parse_port(text);
  (void)host::is_host_shape(text);
  (void)host::pattern_matches(text, "a.example.test", 443);
  (void)host::pattern_matches("*.example.test", text, 80);
  (void)host::list_verdict({.hosts = {std::string(text)}}, "example.test", 443);
  if (const auto ip = web::net::IpAddress::parse(text)) {
    if (web::net::IpAddress::parse(ip->to_string()) != ip) __builtin_trap();
  }
  if (const auto net = host::parse_cidr(text)) {
    if (net->prefix < 0 || net->prefix > (net->base.v6 ? 128 : 32)) __builtin_trap();
  }
  if (const auto list = host::parse_block_list(text)) {
    if (list->empty()) __builtin_trap();
    if (const auto ip = web::net::IpAddress::parse("10.1.2.3"))
      (void)host::in_any_network(*ip, *list);
  }

  const size_t nul = text.find('\0');
  if (nul != std::string_view::npos) {
    if (const auto joined = host::join_url(text.substr(0, nul), text.substr(nul + 1)))
      (void)host::parse_web_url(*joined);
  }
  return 0;
}
