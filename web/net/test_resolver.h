// For tests: a resolver whose answers are scripted per name and which notes
// every name it was asked for. Unknown names resolve to nothing; a name set
// to hang gets no answer until the resolver goes (a look-up bounded by a
// deadline gives up at the deadline).
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "web/net/resolver.h"

namespace web::net {

class ScriptedResolver final : public Resolver {
 public:
  ~ScriptedResolver() override {
    std::lock_guard lock(gate_->mu);
    gate_->open = true;
    gate_->opened.notify_all();
  }
  // The name resolves to these IP texts, in this order.
  void add(std::string host, const std::vector<std::string>& ips) {
    auto& list = answers_[std::move(host)];
    for (const std::string& ip : ips) list.push_back(*IpAddress::parse(ip));
  }
  void hang(std::string host) { hanging_.insert(std::move(host)); }

  std::vector<SocketAddress> resolve(std::string_view host, uint16_t port) const override {
    asked_.emplace_back(std::string(host), port);
    std::vector<SocketAddress> out;
    if (const auto it = answers_.find(std::string(host)); it != answers_.end())
      for (const IpAddress& ip : it->second) out.push_back({ip, port});
    return out;
  }
  Result<std::vector<SocketAddress>> resolve_until(std::string_view host, uint16_t port,
                                                   Instant deadline) const override {
    if (!hanging_.contains(std::string(host))) return Resolver::resolve_until(host, port, deadline);
    asked_.emplace_back(std::string(host), port);
    return wait_for_lookup(
        host,
        [gate = gate_] {
          std::unique_lock lock(gate->mu);
          gate->opened.wait(lock, [&] { return gate->open; });
          return std::vector<SocketAddress>{};
        },
        deadline);
  }
  // The names and ports asked for, in order.
  const std::vector<std::pair<std::string, uint16_t>>& asked() const { return asked_; }

 private:
  struct Gate {
    std::mutex mu;
    std::condition_variable opened;
    bool open = false;
  };
  std::map<std::string, std::vector<IpAddress>> answers_;
  std::set<std::string> hanging_;
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
  mutable std::vector<std::pair<std::string, uint16_t>> asked_;
};

}  // namespace web::net
