/*
 * Takes web addresses apart into a host and port, and resolves references against a base URL. The
 * strict check looks at the raw authority first and then hands the URL to the lenient parser,
 * which drops credentials and passes the rest to the authority parser. Each host returned in a
 * HostPort has gone through one cleaning step and the shape test, so the forms accepted are
 * decided in one place. Joining works on text alone and does not check the host, so its result
 * still has to be parsed before use.
 */
#include "web/host/url.h"

#include <vector>

#include "base/utf8.h"
#include "web/net/ip.h"

namespace browser::host {
namespace {

// Shared by two refusals in check_web_url: a blank or control byte in the authority, and a host or
// port that does not parse.
constexpr std::string_view kBadShape = "주소 모양이 올바르지 않다";

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Trimmed, trailing dots removed, lower-cased; nothing when empty or not a
// DNS name or IP literal.
std::optional<std::string> clean_host(std::string_view text) {
  // Trimming goes before the dots, since a blank at the end would hide them: " Proxy.Test.. "
  // becomes "proxy.test". Text made only of dots ends up empty and gives nothing.
  text = utf8::trim(text);
  while (!text.empty() && text.back() == '.') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  std::string host = utf8::ascii_lower(text);
  if (!is_host_shape(host)) return std::nullopt;
  return host;
}

// True for decimal digits or for 0x followed by at least one hex digit, so "1" and "0x1" are
// numbers and "x1" is not. An empty label would also count, but is_host_shape rejects those before
// it asks.
bool is_number_label(std::string_view label) {
  if (label.size() > 2 && label[0] == '0' && (label[1] == 'x' || label[1] == 'X')) {
    for (char c : label.substr(2))
      if (!is_hex(c)) return false;
    return true;
  }
  for (char c : label)
    if (!is_digit(c)) return false;
  return true;
}

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '+' || c == '-' ||
         c == '.';
}

// Splits at each slash and keeps a stack of segments. "/x/../../z" starts with an empty segment
// for the leading slash, pushes x, pops it at the first "..", ignores the second and ends as "/z".
std::string remove_dot_segments(std::string_view path) {
  std::vector<std::string_view> kept;
  size_t start = 0;
  while (true) {
    const size_t slash = path.find('/', start);
    const bool last = slash == std::string_view::npos;
    const std::string_view seg = path.substr(start, last ? std::string_view::npos : slash - start);
    if (seg == "." || seg == "..") {
      // The first entry stands for the root, so it has to stay on the stack; a ".." with nothing
      // above it is dropped.
      if (seg == ".." && kept.size() >= 2) kept.pop_back();
      // A path that ends in a dot segment names a directory, and the empty segment keeps its final
      // slash: "/x/z/.." gives "/x/".
      if (last) kept.push_back("");
    } else {
      kept.push_back(seg);
    }
    if (last) break;
    start = slash + 1;
  }
  std::string out;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  // Callers append the result straight to an origin, so even an empty path must come back as "/".
  if (out.empty() || out.front() != '/') out.insert(out.begin(), '/');
  return out;
}

}  // namespace

std::optional<uint16_t> parse_port(std::string_view text) {
  // Only one sign is taken off. A lone "+" is then empty and refused, like an empty text.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    // Testing after each digit keeps the sum small: at most 65535 * 10 + 9 is reached before the
    // return, so a long run of digits cannot overflow. Zero is accepted.
    if (value > 65535) return std::nullopt;
  }
  return static_cast<uint16_t>(value);
}

bool is_host_shape(std::string_view host) {
  if (web::net::IpAddress::parse(host)) return true;
  if (host.empty() || host.size() > 253) return false;
  size_t start = 0;
  std::string_view label;
  // The bound includes host.size() so that a dot at the end yields one more, empty label and is
  // refused. After the loop, label holds the last one for the number test.
  while (start <= host.size()) {
    size_t dot = host.find('.', start);
    if (dot == std::string_view::npos) dot = host.size();
    label = host.substr(start, dot - start);
    if (label.empty() || label.size() > 63) return false;
    for (char c : label) {
      const bool ok =
          is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
      if (!ok) return false;
    }
    start = dot + 1;
  }
  // A name whose last label is a number is an IPv4 address in one of its
  // short or numeric forms, which resolvers read as an address.
  return !is_number_label(label);
}

std::optional<std::string> url_authority(std::string_view url) {
  const size_t sep = url.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  const std::string_view rest = url.substr(sep + 3);
  // With no delimiter, find_first_of gives npos and substr keeps the whole rest.
  return std::string(rest.substr(0, rest.find_first_of("/?#")));
}

// The default port holds only when no port is written. A colon with nothing after it is an error,
// so "proxy.test:" gives nothing instead of the default.
std::optional<HostPort> parse_authority(std::string_view text, uint16_t default_port) {
  std::string_view host_text;
  uint16_t port = default_port;
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host_text = text.substr(1, close - 1);
    const std::string_view after = text.substr(close + 1);
    if (!after.empty() && after.front() == ':') {
      const auto p = parse_port(after.substr(1));
      if (!p) return std::nullopt;
      port = *p;
    }
    // Brackets hold an IPv6 address and nothing else.
    const auto ip = web::net::IpAddress::parse(utf8::trim(host_text));
    if (!ip || !ip->v6) return std::nullopt;
  } else {
    const size_t last = text.rfind(':');
    if (last == std::string_view::npos) {
      host_text = text;
    } else if (text.substr(0, last).find(':') != std::string_view::npos) {
      host_text = text;  // a bare IPv6 address
    } else {
      host_text = text.substr(0, last);
      const auto p = parse_port(text.substr(last + 1));
      if (!p) return std::nullopt;
      port = *p;
    }
  }
  auto host = clean_host(host_text);
  if (!host) return std::nullopt;
  return HostPort{std::move(*host), port};
}

std::optional<HostPort> parse_web_url(std::string_view url) {
  url = utf8::trim(url);
  const size_t sep = url.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  const std::string scheme = utf8::ascii_lower(url.substr(0, sep));
  uint16_t port = 0;
  if (scheme == "http")
    port = 80;
  else if (scheme == "https")
    port = 443;
  else
    return std::nullopt;
  std::string_view authority = url.substr(sep + 3);
  // The cut comes before the search for '@', so an '@' in a path, query or fragment is not taken
  // for credentials.
  authority = authority.substr(0, authority.find_first_of("/?#"));
  const size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  return parse_authority(authority, port);
}

Result<HostPort> check_web_url(std::string_view url) {
  url = utf8::trim(url);
  const std::string lower = utf8::ascii_lower(url);
  if (!lower.starts_with("http://") && !lower.starts_with("https://"))
    return fail("URL must use http:// or https://");
  // Credentials must be looked for here, because parse_web_url drops them without a word.
  const auto authority = url_authority(url);
  if (authority && authority->find('@') != std::string::npos)
    return fail("URL must not include credentials");
  // This runs on the raw authority because clean_host trims its text, and a blank at the edge of
  // the host would vanish there instead of being refused.
  for (unsigned char c : authority.value_or(""))
    if (c <= 0x20 || c == 0x7f) return fail(std::string(kBadShape));
  auto hp = parse_web_url(url);
  if (!hp) return fail(std::string(kBadShape));
  return std::move(*hp);
}

std::optional<std::string> join_url(std::string_view base, std::string_view reference) {
  const std::string_view ref = utf8::trim(reference);
  if (ref.empty()) return std::nullopt;
  const size_t ref_sep = ref.find("://");
  if (ref_sep != std::string_view::npos) {
    bool absolute = true;
    for (char c : ref.substr(0, ref_sep)) absolute = absolute && is_scheme_char(c);
    if (absolute) return std::string(ref);
  }
  const size_t sep = base.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  const std::string_view scheme = base.substr(0, sep);
  const std::string_view after = base.substr(sep + 3);
  // npos becomes the full size here, so a base with no path leaves rest empty and not out of
  // range.
  const size_t auth_end = std::min(after.find_first_of("/?#"), after.size());
  const std::string origin = std::string(scheme) + "://" + std::string(after.substr(0, auth_end));
  const std::string_view rest = after.substr(auth_end);
  const std::string_view base_path = rest.substr(0, rest.find_first_of("?#"));

  // This must come before the test for a single '/', which would take the new authority for a
  // path.
  if (ref.starts_with("//")) return std::string(scheme) + "://" + std::string(ref.substr(2));

  std::string combined;
  if (ref.front() == '#') {
    // A fragment keeps the path and query of the base; only its old fragment goes.
    const std::string_view before = rest.substr(0, rest.find('#'));
    combined = std::string(rest.empty() ? "/" : before) + std::string(ref);
  } else if (ref.front() == '?') {
    combined = std::string(base_path.empty() ? "/" : base_path) + std::string(ref);
  } else if (ref.front() == '/') {
    combined = std::string(ref);
  } else {
    const size_t slash = base_path.rfind('/');
    combined = (slash == std::string_view::npos ? std::string("/")
                                                : std::string(base_path.substr(0, slash + 1))) +
               std::string(ref);
  }
  const size_t cut = std::min(combined.find_first_of("?#"), combined.size());
  return origin + remove_dot_segments(std::string_view(combined).substr(0, cut)) +
         combined.substr(cut);
}

}  // namespace browser::host
