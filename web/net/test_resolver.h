// For tests: a resolver whose answers are scripted per name and which notes
// every name it was asked for. Unknown names resolve to nothing.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "web/net/resolver.h"

namespace web::net {

class ScriptedResolver final : public Resolver {
 public:
  // The name resolves to these IP texts, in this order.
  void add(std::string host, const std::vector<std::string>& ips) {
    auto& list = answers_[std::move(host)];
    for (const std::string& ip : ips) list.push_back(*IpAddress::parse(ip));
  }
  std::vector<SocketAddress> resolve(std::string_view host, uint16_t port) const override {
    asked_.emplace_back(std::string(host), port);
    std::vector<SocketAddress> out;
    if (const auto it = answers_.find(std::string(host)); it != answers_.end())
      for (const IpAddress& ip : it->second) out.push_back({ip, port});
    return out;
  }
  // The names and ports asked for, in order.
  const std::vector<std::pair<std::string, uint16_t>>& asked() const { return asked_; }

 private:
  std::map<std::string, std::vector<IpAddress>> answers_;
  mutable std::vector<std::pair<std::string, uint16_t>> asked_;
};

}  // namespace web::net
