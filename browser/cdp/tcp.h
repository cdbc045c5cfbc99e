// Addresses and TCP connections of a local DevTools endpoint.
//   split_ws_address(a)   "ws://{authority}/{path}": none without that exact
//                         prefix; the path is empty when no "/" follows
//   split_host_port(a)    "host:port" or "[v6]:port" (brackets dropped)
//   tcp_connect(hp, t, f) a connected, blocking socket, trying each address
//                         the host resolves to within t; a failure is the
//                         system's reason
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace browser::cdp {

struct WsAddress {
  std::string authority;
  std::string path;  // without its leading "/"
};
std::optional<WsAddress> split_ws_address(std::string_view address);

struct HostPort {
  std::string host;
  uint16_t port = 0;
};
std::optional<HostPort> split_host_port(std::string_view authority);

enum class HostForm {
  AnyName,      // names go through the system resolver
  NumericOnly,  // only an IP address is accepted
};

// The socket comes back with no time-outs set; the caller owns it.
std::expected<int, std::string> tcp_connect(const HostPort& where,
                                            std::chrono::milliseconds timeout, HostForm form);

}  // namespace browser::cdp
