/*
 * Keeps one loopback proxy for the whole process and hands out its address. Each bind_guard call
 * holds the mutex while it replaces the rules and the proxy choice, then starts the proxy if none
 * runs yet. The settings go in first, so a new proxy never starts without them.
 */
#include "runner/browser/guard.h"

#include <memory>
#include <mutex>

#include "browser/launch/launched.h"
#include "runner/browser/guard_peer.h"
#include "web/http/connector.h"
#include "web/proxy/egress.h"

namespace browser {
namespace {

struct Guard {
  std::mutex mu;
  proxy::AddressPolicy policy;
  // Never dropped: a browser may go on using it until the process ends.
  proxy::LoopbackProxy* proxy = nullptr;
};

Guard& guard() {
  static Guard* g = new Guard();
  return *g;
}

}  // namespace

host::WebRules guard_rules(const std::vector<std::string>& allow) {
  return host::WebRules{.hosts = {}, .extra = allow, .trust_extra = true};
}

Result<std::string> bind_guard(const std::vector<std::string>& allow) {
  Guard& g = guard();
  std::lock_guard lock(g.mu);
  g.policy.settings->set({guard_rules(allow), web::http::proxy_choice_from_env()});
  if (!g.proxy) {
    proxy::Egress egress{g.policy, std::nullopt};
    // The launched browsers are looked up at each check, so one launched after the proxy started
    // can be admitted too.
    egress.admit = [](const web::net::Socket& client) {
      return from_browser(client.fd(), launch::launched_browsers());
    };
    auto started = proxy::LoopbackProxy::start(std::move(egress));
    if (!started) return fail(started.error());
    g.proxy = started->release();
  }
  return g.proxy->address();
}

}  // namespace browser
