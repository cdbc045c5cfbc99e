/*
 * Turns proxy variables into settings and opens connections by them. A variable list chosen by
 * scheme is tried in order through a lookup function, and the result is kept as a proxy plus a
 * list of exceptions. connect() then takes one of three ways: direct, through a tunnel, or to the
 * proxy itself, and wraps the socket it gets with the deadline. The same exception test serves
 * connect() and ProxyChoice, so a host is exempt in both or in neither.
 */
#include "web/http/connector.h"

#include <array>
#include <cstdlib>

#include "base/utf8.h"
#include "web/host/policy.h"
#include "web/host/url.h"
#include "web/proxy/connect.h"

namespace web::http {
namespace {

constexpr std::array<std::string_view, 4> kHttpsVariables = {"HTTPS_PROXY", "https_proxy",
                                                             "ALL_PROXY", "all_proxy"};
constexpr std::array<std::string_view, 4> kHttpVariables = {"HTTP_PROXY", "http_proxy", "ALL_PROXY",
                                                            "all_proxy"};

std::vector<std::string> parse_no_proxy(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  // The bound is inclusive so that empty text or a trailing comma yields one more empty piece,
  // which is dropped; start goes past the end after that, and the loop stops.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    std::string_view piece = utf8::trim(text.substr(start, comma - start));
    while (!piece.empty() && piece.front() == '.') piece.remove_prefix(1);
    if (!piece.empty()) out.push_back(utf8::ascii_lower(piece));
    start = comma + 1;
  }
  return out;
}

// NO_PROXY sends the host past the proxy: an entry "*", the host itself, or
// a domain the host lies in. Entries are compared with the host alone.
bool bypassed(const std::vector<std::string>& no_proxy, std::string_view host) {
  for (const std::string& entry : no_proxy) {
    if (entry == "*" || host == entry) return true;
    // The byte before the suffix must be a dot: for entry corp, a.b.corp passes and xcorp does
    // not.
    if (host.size() > entry.size() && host.ends_with(entry) &&
        host[host.size() - entry.size() - 1] == '.')
      return true;
  }
  return false;
}

Result<Connection> timed(Result<net::Socket> socket, Deadline deadline, bool via_proxy) {
  if (!socket) return std::unexpected(std::move(socket).error());
  return Connection{std::make_unique<TimedSocket>(std::move(*socket), deadline), via_proxy};
}

}  // namespace

std::span<const std::string_view> proxy_variables(std::string_view url) {
  url = utf8::trim(url);
  // Without "://" find gives npos and the whole text is taken as the scheme, so a bare "https"
  // works too.
  const std::string scheme = utf8::ascii_lower(url.substr(0, url.find("://")));
  if (scheme == "https") return kHttpsVariables;
  return kHttpVariables;
}

std::optional<std::string> env_value(std::string_view name) {
  const char* raw = std::getenv(std::string(name).c_str());
  if (!raw || !utf8::is_valid(raw)) return std::nullopt;
  const std::string_view value = utf8::trim(raw);
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

NetSettings proxy_settings_from(browser::host::WebRules rules,
                                std::span<const std::string_view> variables,
                                const EnvLookup& lookup) {
  NetSettings s;
  s.rules = std::move(rules);
  for (std::string_view name : variables) {
    // The first value found ends the search; a blank one counts as unset in env_value, so the next
    // name gets its turn.
    if (auto v = lookup(name)) {
      s.proxy = std::move(*v);
      break;
    }
  }
  auto no_proxy = lookup("NO_PROXY");
  // The two spellings are not merged: no_proxy is read when NO_PROXY gives nothing.
  if (!no_proxy) no_proxy = lookup("no_proxy");
  if (no_proxy) s.no_proxy = parse_no_proxy(*no_proxy);
  return s;
}

NetSettings proxy_settings_from_env(browser::host::WebRules rules,
                                    std::span<const std::string_view> variables) {
  return proxy_settings_from(std::move(rules), variables, env_value);
}

ProxyChoice proxy_choice_from(const EnvLookup& lookup) {
  NetSettings https = proxy_settings_from({}, kHttpsVariables, lookup);
  NetSettings http = proxy_settings_from({}, kHttpVariables, lookup);
  // Both settings hold exceptions parsed from the same two names, so one copy is enough.
  return ProxyChoice{std::move(https.proxy), std::move(http.proxy), std::move(https.no_proxy)};
}

ProxyChoice proxy_choice_from_env() {
  return proxy_choice_from(env_value);
}

std::optional<std::string> ProxyChoice::proxy_for(std::string_view scheme,
                                                  std::string_view host) const {
  const std::optional<std::string>& proxy = scheme == "https" ? https : http;
  if (!proxy || bypassed(no_proxy, host)) return std::nullopt;
  return proxy;
}

bool NetSettings::bypasses_proxy(std::string_view host) const {
  return bypassed(no_proxy, host);
}

Result<Connection> NetSettings::connect(std::string_view scheme, std::string_view host,
                                        uint16_t port, Deadline deadline) {
  if (!proxy || bypasses_proxy(host))
    return timed(
        browser::proxy::connect_target(rules, host, port, std::nullopt, *resolver, deadline),
        deadline, false);
  // via_proxy stays false through a tunnel, since the request is then written as if to the server
  // itself.
  if (scheme != "http")
    return timed(browser::proxy::connect_target(rules, host, port, *proxy, *resolver, deadline),
                 deadline, false);

  // Plain http: the proxy resolves the name, but a name that resolves here to
  // an address the policy refuses is refused all the same.
  ORVO_TRY(browser::host::check_proxied_host(rules, host, port, deadline, *resolver));
  // The proxy itself is listed, whatever the fetch's lists say.
  return timed(browser::proxy::connect_to_proxy(*proxy, *resolver), deadline, true);
}

}  // namespace web::http
