// For tests of the exchange: a connector that sends every connection to one
// loopback port, whatever address the request named, and notes what it was
// asked for ("{scheme} {host} {port}"); a GET request with a deadline; and
// the error text of a result (or a note that it succeeded).
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "web/http/connector.h"
#include "web/http/exchange.h"
#include "web/net/socket.h"

namespace web::http {

class ToLoopback final : public Connector {
 public:
  explicit ToLoopback(int port, bool via_proxy = false) : port_(port), via_proxy_(via_proxy) {}
  Result<Connection> connect(std::string_view scheme, std::string_view host, uint16_t port,
                             Deadline deadline) override {
    asked.push_back(std::string(scheme) + " " + std::string(host) + " " + std::to_string(port));
    const net::SocketAddress to{*net::IpAddress::parse("127.0.0.1"), static_cast<uint16_t>(port_)};
    auto s = net::connect_tcp(to, std::chrono::seconds(10));
    if (!s) return std::unexpected(s.error());
    return Connection{std::make_unique<TimedSocket>(std::move(*s), deadline), via_proxy_};
  }
  std::vector<std::string> asked;

 private:
  int port_;
  bool via_proxy_;
};

inline HttpRequest get_request(std::string url,
                               std::chrono::milliseconds budget = std::chrono::seconds(30)) {
  HttpRequest req;
  req.url = std::move(url);
  req.deadline = Clock::now() + budget;
  req.timeout_s = 7;
  return req;
}

inline std::string error_of(const Result<HttpResponse>& r) {
  return r ? "(no error: status " + std::to_string(r->status) + ")" : r.error().message();
}

}  // namespace web::http
