/*
 * Tests a host and port against name patterns and turns two pattern lists into one verdict. The
 * list walk asks the single-pattern match about each named entry and handles a star itself,
 * because to that match a bare star is plain text. Patterns are trimmed and lower-cased here but
 * the host is compared as given, so it must arrive lower-case and without brackets.
 */
#include "web/host/rules.h"

#include "base/utf8.h"
#include "web/host/url.h"

namespace browser::host {
namespace {

bool is_star(std::string_view pattern) {
  return utf8::trim(pattern) == "*";
}

}  // namespace

bool pattern_matches(std::string_view pattern, std::string_view host, uint16_t port) {
  const std::string p = utf8::ascii_lower(utf8::trim(pattern));
  if (p.empty()) return false;
  std::string_view name = p;
  const size_t last = p.rfind(':');
  // One colon may start a port; several, as in ::1, leave the whole text as the name.
  if (last != std::string::npos && p.substr(0, last).find(':') == std::string::npos) {
    if (const auto want = parse_port(std::string_view(p).substr(last + 1))) {
      if (*want != port) return false;
      name = std::string_view(p).substr(0, last);
    }
  }
  if (name.starts_with("*.")) {
    const std::string_view suffix = name.substr(2);
    // For *.corp.test and acorp.test the index is 10 - 9 - 1 = 0, which holds 'a' and not a dot,
    // so there is no match. The size test comes first to keep that index from wrapping.
    return host == suffix || (host.size() > suffix.size() && host.ends_with(suffix) &&
                              host[host.size() - suffix.size() - 1] == '.');
  }
  return host == name;
}

bool any_pattern_matches(const std::vector<std::string>& patterns, std::string_view host,
                         uint16_t port) {
  for (const std::string& p : patterns)
    if (pattern_matches(p, host, port)) return true;
  return false;
}

HostVerdict list_verdict(const WebRules& rules, std::string_view host, uint16_t port) {
  // Named entries go before the star, so "*" with "a.test" still gives Listed for a.test.
  for (const std::string& p : rules.hosts)
    if (!is_star(p) && pattern_matches(p, host, port)) return HostVerdict::Listed;
  if (rules.trust_extra && any_pattern_matches(rules.extra, host, port)) return HostVerdict::Listed;
  if (rules.hosts.empty()) return HostVerdict::Unlisted;
  for (const std::string& p : rules.hosts)
    if (is_star(p)) return HostVerdict::Unlisted;
  if (rules.extra.empty()) return HostVerdict::Refused;
  // Without trust_extra, a match in extra lifts the refusal but gives no more than Unlisted.
  return any_pattern_matches(rules.extra, host, port) ? HostVerdict::Unlisted
                                                      : HostVerdict::Refused;
}

}  // namespace browser::host
