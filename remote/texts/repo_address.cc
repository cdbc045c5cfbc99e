/*
 * Cleans git and Subversion addresses, reduces them to keys for comparing, and matches Subversion
 * paths across branches. Most entry points first pass the text through checked_text and
 * split_scheme, which return views into the caller's text, and build owned strings only at the
 * end. Input that does not fit gives an empty optional. The git key is built on the normalized
 * remote, while svn_urls_match works on addresses already parsed by parse_svn_url. Nothing here
 * keeps state.
 */
#include "remote/texts/repo_address.h"

#include <algorithm>
#include <initializer_list>

#include "base/utf8.h"
#include "remote/shell/text_lists.h"
#include "remote/shell/unicode_text.h"
#include "remote/texts/display.h"

namespace remote {
namespace {

constexpr std::string_view npos_cut(std::string_view text, size_t cut) {
  return cut == std::string_view::npos ? text : text.substr(0, cut);
}

// Covers the control ranges on both sides of printable ASCII, including DEL and 0x80 to 0x9F,
// which is why it takes a decoded code point and not a byte.
bool is_control(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

// The trimmed text when it is 1 to max_bytes long and holds no white space
// (when spaces_allowed is off) and no control character.
std::optional<std::string_view> checked_text(std::string_view text, size_t max_bytes,
                                             bool spaces_allowed = false) {
  // The size limit counts bytes after trimming. The result is a view into text, so it is valid
  // only as long as the caller's buffer.
  const std::string_view t = utf8::trim(text);
  if (t.empty() || t.size() > max_bytes) return std::nullopt;
  for (size_t i = 0; i < t.size();) {
    const char32_t c = utf8::next(t, i);
    if (is_control(c) || (!spaces_allowed && utf8::is_white_space(c))) return std::nullopt;
  }
  return t;
}

// The views point into the text given to split_scheme and must not outlive it.
struct SchemeParts {
  std::string_view scheme;
  std::string_view authority;  // up to the first '/' after "://"
  std::string_view path;       // after that '/'; empty when there is none
};

// Does no checking of its own: the scheme may be empty or unknown, and callers compare it with
// their own list. An address that ends at the host and one that ends in a single '/' after it both
// give an empty path.
std::optional<SchemeParts> split_scheme(std::string_view text) {
  const size_t sep = text.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  const std::string_view rest = text.substr(sep + 3);
  const size_t slash = rest.find('/');
  return SchemeParts{text.substr(0, sep), npos_cut(rest, slash),
                     slash == std::string_view::npos ? "" : rest.substr(slash + 1)};
}

bool is_one_of(std::string_view text, std::initializer_list<std::string_view> words) {
  return std::ranges::find(words, text) != words.end();
}

// The authority without the user information before its last '@'.
std::string_view after_user(std::string_view authority) {
  const size_t at = authority.rfind('@');
  return at == std::string_view::npos ? authority : authority.substr(at + 1);
}

// The text before its first '?' or '#' (a query string or fragment).
std::string_view before_query(std::string_view text) {
  return npos_cut(text, text.find_first_of("?#"));
}

std::string_view trim_slashes(std::string_view text) {
  while (text.starts_with('/')) text.remove_prefix(1);
  while (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

std::string join_parts(std::span<const std::string> parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out;
}

// "&amp;" must stay last in the table. Decoded first, it would turn "&amp;lt;" into "&lt;" and a
// later pass would make that "<"; in this order the result is "&lt;".
std::string decode_entities(std::string text) {
  static constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, plain] : kEntities) {
    std::string out;
    size_t start = 0;
    for (size_t at; (at = text.find(entity, start)) != std::string::npos;
         start = at + entity.size()) {
      out.append(text, start, at - start);
      out += plain;
    }
    out.append(text, start);
    text = std::move(out);
  }
  return text;
}

// Gives the position of the first marker, matched by exact case, so a later "trunk" inside a
// branch does not move the cut.
std::optional<size_t> branch_marker(std::span<const std::string> parts) {
  for (size_t i = 0; i < parts.size(); ++i)
    if (is_one_of(parts[i], {"tags", "branches", "trunk"})) return i;
  return std::nullopt;
}

}  // namespace

// Accepts two forms. An address with a scheme is rebuilt without user information or query,
// keeping its port and always with a '/' after the host. Anything else must have the shape
// user@host:path and is returned trimmed but otherwise unchanged. git_remote_key depends on both
// shapes.
std::optional<std::string> normalize_git_remote(std::string_view text) {
  const auto t = checked_text(text, 500);
  if (!t) return std::nullopt;
  if (const auto parts = split_scheme(*t)) {
    if (!is_one_of(parts->scheme, {"ssh", "git", "http", "https"})) return std::nullopt;
    // A query string or fragment may carry a token: it is never reported. One
    // that starts before the path leaves no usable address.
    if (parts->authority.find_first_of("?#") != std::string_view::npos) return std::nullopt;
    const std::string_view host = after_user(parts->authority);
    if (host.empty()) return std::nullopt;
    return std::string(parts->scheme) + "://" + std::string(host) + "/" +
           std::string(before_query(parts->path));
  }
  const size_t at = t->find('@');
  if (at == std::string_view::npos) return std::nullopt;
  const size_t colon = t->find(':', at + 1);
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view user = t->substr(0, at);
  // The user part may hold neither '/' nor ':', so a path or a host:port that merely contains an
  // '@' further on is not taken for this form.
  if (user.find_first_of("/:") != std::string_view::npos) return std::nullopt;
  if (colon == at + 1 || colon + 1 == t->size()) return std::nullopt;
  return std::string(*t);
}

std::optional<std::string> svn_url_clean(std::string_view text) {
  const auto t = checked_text(text, 2000);
  if (!t) return std::nullopt;
  const auto parts = split_scheme(*t);
  if (!parts || !is_one_of(parts->scheme, {"svn", "http", "https", "svn+ssh"})) return std::nullopt;
  const std::string_view host = before_query(after_user(parts->authority));
  // Parsing serves only as a test here; the host and port are written out as they were given.
  if (!parse_host_port(host)) return std::nullopt;
  std::string out = std::string(parts->scheme) + "://" + std::string(host) + "/" +
                    std::string(before_query(parts->path));
  while (out.ends_with('/')) out.pop_back();
  return out;
}

std::optional<HostPort> parse_host_port(std::string_view authority) {
  const size_t colon = authority.rfind(':');
  // A closing bracket at the end means an IPv6 host without a port, whose last colon lies inside
  // the brackets: "[::1]" is all host, while "[::1]:3690" splits into "[::1]" and 3690.
  if (colon == std::string_view::npos || authority.ends_with(']')) {
    if (authority.empty()) return std::nullopt;
    return HostPort{std::string(authority), std::nullopt};
  }
  const std::string_view host = authority.substr(0, colon);
  std::string_view digits = authority.substr(colon + 1);
  if (host.empty()) return std::nullopt;
  // A colon with nothing after it counts as no port, but a lone '+' after the colon is refused
  // below.
  if (digits.empty()) return HostPort{std::string(host), std::nullopt};
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  uint32_t port = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + static_cast<uint32_t>(c - '0');
    // Testing after each digit keeps port at 65535 or less before the next multiplication, so the
    // 32-bit value cannot overflow however many digits follow.
    if (port > 65535) return std::nullopt;
  }
  return HostPort{std::string(host), static_cast<uint16_t>(port)};
}

// The url element is required; a missing root or uuid just leaves that field empty. The values are
// taken as found, and the cleaning is done by clean_svn_info.
std::optional<SvnInfo> parse_svn_info_xml(std::string_view xml) {
  auto url = xml_element_text(xml, "url");
  if (!url) return std::nullopt;
  return SvnInfo{std::move(*url), xml_element_text(xml, "root"), xml_element_text(xml, "uuid")};
}

// Plain text search, not an XML parser: it takes the first opening tag written without attributes
// and reads up to the nearest closing tag of that name. Entities are decoded after the trim, so
// white space is removed from the raw text only.
std::optional<std::string> xml_element_text(std::string_view xml, std::string_view name) {
  const std::string open = "<" + std::string(name) + ">";
  const std::string close = "</" + std::string(name) + ">";
  const size_t start = xml.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  const size_t inner = start + open.size();
  const size_t end = xml.find(close, inner);
  if (end == std::string_view::npos) return std::nullopt;
  return decode_entities(std::string(utf8::trim(xml.substr(inner, end - inner))));
}

// Tests the length and the character set after lowering, so upper-case input is accepted and
// returned in lower case.
std::optional<std::string> parse_svn_uuid(std::string_view text) {
  std::string lower = utf8::ascii_lower(utf8::trim(text));
  if (lower.size() != 36) return std::nullopt;
  for (char c : lower)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-')) return std::nullopt;
  return lower;
}

// An unusable url discards the whole record, whereas an unusable root or uuid is only left out.
std::optional<SvnInfo> clean_svn_info(std::string_view url, std::optional<std::string_view> root,
                                      std::optional<std::string_view> uuid) {
  auto clean_url = svn_url_clean(url);
  if (!clean_url) return std::nullopt;
  SvnInfo info{std::move(*clean_url), std::nullopt, std::nullopt};
  if (root) info.root = svn_url_clean(*root);
  if (uuid) info.uuid = parse_svn_uuid(*uuid);
  return info;
}

// Brings both remote forms to "host/path" in lower case, without scheme, user, port or ".git". For
// example "git@Host:Team/App.git" gives "host/team/app", the same key as an https address of that
// host and path.
std::optional<std::string> git_remote_key(std::string_view text) {
  const auto normal = normalize_git_remote(text);
  if (!normal) return std::nullopt;
  std::string place;
  if (const size_t sep = normal->find("://"); sep != std::string::npos) {
    place = normal->substr(sep + 3);
  } else {
    place = normal->substr(normal->find('@') + 1);
    // The index is valid because normalize_git_remote has already required a ':' after the first
    // '@'. With the colon replaced, both forms can be split at the first '/'.
    place[place.find(':')] = '/';
  }
  const std::string lower = full_lower(place);
  const size_t slash = lower.find('/');
  if (slash == std::string::npos) return std::nullopt;
  const std::string_view host_port = std::string_view(lower).substr(0, slash);
  const std::string_view host = npos_cut(host_port, host_port.find(':'));
  std::string_view path = trim_slashes(std::string_view(lower).substr(slash + 1));
  while (path.ends_with(".git")) path.remove_suffix(4);
  // Removing ".git" can expose another slash: "team/app/.git" becomes "team/app/" and needs this
  // second trim.
  path = trim_slashes(path);
  if (path.empty()) return std::nullopt;
  return std::string(host) + "/" + std::string(path);
}

std::optional<std::string> svn_project_key(std::string_view text) {
  const auto t = checked_text(text, 500);
  if (!t) return std::nullopt;
  const auto parts = split_scheme(*t);
  if (!parts || !is_one_of(parts->scheme, {"svn", "http", "https", "svn+ssh"})) return std::nullopt;
  const std::string_view authority_host = after_user(parts->authority);
  const std::string host = full_lower(npos_cut(authority_host, authority_host.find(':')));
  const std::vector<std::string_view> pieces = collect_split(parts->path, '/');
  std::vector<std::string> path(pieces.begin(), pieces.end());
  const auto marker = branch_marker(path);
  // Cuts the marker and everything after it, so "repo/app/trunk/src" and "repo/app/tags/v1" share
  // the path "repo/app". A path that starts with a marker is left empty and gives no key. The host
  // is lowered, but the path keeps its case.
  if (marker) path.resize(*marker);
  if (host.empty() || path.empty()) return std::nullopt;
  return host + "/" + join_parts(path);
}

std::optional<SvnUrl> parse_svn_url(std::string_view text) {
  const auto t = checked_text(text, 2000, /*spaces_allowed=*/true);
  if (!t) return std::nullopt;
  const auto parts = split_scheme(*t);
  if (!parts) return std::nullopt;
  static constexpr std::pair<std::string_view, uint16_t> kDefaults[] = {
      {"svn", 3690}, {"http", 80}, {"https", 443}, {"svn+ssh", 22}};
  // The scheme is lowered before the lookup, so here "HTTPS" is accepted, unlike in svn_url_clean
  // and svn_project_key, which compare it as written.
  const std::string scheme = utf8::ascii_lower(parts->scheme);
  const auto known =
      std::ranges::find(kDefaults, scheme, &std::pair<std::string_view, uint16_t>::first);
  if (known == std::end(kDefaults)) return std::nullopt;
  const auto host_port = parse_host_port(after_user(parts->authority));
  if (!host_port) return std::nullopt;
  SvnUrl url;
  url.scheme = scheme;
  url.host = compose_hangul(full_lower(host_port->host));
  url.path = decode_path_pieces(parts->path);
  url.port = host_port->port.value_or(known->second);
  // Stays false both when no port is given and when the scheme's usual one is spelled out, so
  // "svn" with 3690 and "svn" without a port are treated alike.
  url.non_default_port = host_port->port && *host_port->port != known->second;
  return url;
}

// The result holds the number of matching parts, whether a is the prefix of b (false when b is the
// prefix of a), and 1 for a match of the full paths or 0 for one that disregards the branch. The
// checks run in order and the first hit decides.
SvnMatch svn_urls_match(const SvnUrl& a, const SvnUrl& b) {
  const SvnMatch none;
  if (a.host != b.host || a.path.empty()) return none;
  // Ports rule out a match only when both are unusual and differ; an unusual port against a
  // default one is let through.
  if (a.non_default_port && b.non_default_port && a.port != b.port) return none;
  if (starts_with_parts(b.path, a.path)) return {a.path.size(), true, 1};
  const auto [a_before, a_after] = split_at_branch_marker(a.path);
  const auto [b_before, b_after] = split_at_branch_marker(b.path);
  if (a_before == b_before) {
    // With a "repo/trunk/src" and b "repo/branches/x/src/lib", both have "repo" before the marker,
    // and "src/lib" starts with "src", so the result is 1 + 1 = 2 parts, true, 0.
    if (starts_with_parts(b_after, a_after)) return {a_before.size() + a_after.size(), true, 0};
    // Must precede the next test: for a "repo/trunk/src" and b "repo/trunk" this gives 2 full
    // parts, where the branch-blind comparison would report only 1.
    if (starts_with_parts(a.path, b.path)) return {b.path.size(), false, 1};
    if (starts_with_parts(a_after, b_after)) return {a_before.size() + b_after.size(), false, 0};
    return none;
  }
  if (starts_with_parts(a.path, b.path)) return {b.path.size(), false, 1};
  return none;
}

std::pair<std::vector<std::string>, std::vector<std::string>> split_at_branch_marker(
    std::span<const std::string> parts) {
  const auto marker = branch_marker(parts);
  if (!marker) return {{parts.begin(), parts.end()}, {}};
  // "trunk" stands alone, while "tags" and "branches" are followed by a name that is skipped too:
  // "repo/branches/x/src" splits into "repo" and "src".
  const size_t skip = parts[*marker] == "trunk" ? 1 : 2;
  // The cap covers a path that ends at "tags" or "branches", where skipping two parts would run
  // past the end.
  const size_t after = std::min(parts.size(), *marker + skip);
  return {{parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(*marker)},
          {parts.begin() + static_cast<std::ptrdiff_t>(after), parts.end()}};
}

bool starts_with_parts(std::span<const std::string> parts, std::span<const std::string> prefix) {
  // The size test has to come first, since first() requires a count no larger than the span. An
  // empty prefix matches any path.
  return parts.size() >= prefix.size() && std::ranges::equal(parts.first(prefix.size()), prefix);
}

// Compares the whole first part, not a string prefix, and the first matching table entry wins. A
// path without a slash that matches comes back as the replacement followed by '/'; one that does
// not match is returned unchanged.
std::string replace_first_part(std::string_view path,
                               std::span<const std::pair<std::string, std::string>> table) {
  const size_t slash = path.find('/');
  const std::string_view first = npos_cut(path, slash);
  const std::string_view rest = slash == std::string_view::npos ? "" : path.substr(slash + 1);
  for (const auto& [name, replacement] : table)
    if (name == first) return replacement + "/" + std::string(rest);
  return std::string(path);
}

}  // namespace remote
