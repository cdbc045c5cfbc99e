// Repository addresses as the runner reports them: one canonical form, with no
// user names, passwords, query strings or odd characters.
//
//   normalize_git_remote  "https://u:p@host/org/r.git?t=x" -> "https://host/org/r.git";
//                         "git@host:org/r.git" stays; anything else gives none
//   svn_url_clean         "svn+ssh://u@host:2222/repo/trunk/?p=1" ->
//                         "svn+ssh://host:2222/repo/trunk"
//   parse_svn_info_xml    url, root and uuid out of `svn info --xml` output
//   clean_svn_info        those three normalised (a bad root or uuid is dropped)
//
// The keys, the parsed Subversion URL and its matcher serve callers that
// compare repositories; an unusable input always gives none, never an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace remote {

std::optional<std::string> normalize_git_remote(std::string_view text);
std::optional<std::string> svn_url_clean(std::string_view text);

struct HostPort {
  std::string host;
  std::optional<uint16_t> port;
  bool operator==(const HostPort&) const = default;
};
// "host", "host:8080", "[::1]:8080", "[::1]", "host:" (no port); none for an
// empty host or a port that is not a number from 0 to 65535.
std::optional<HostPort> parse_host_port(std::string_view authority);

struct SvnInfo {
  std::string url;
  std::optional<std::string> root;
  std::optional<std::string> uuid;
  bool operator==(const SvnInfo&) const = default;
};
// None when the output has no <url> element.
std::optional<SvnInfo> parse_svn_info_xml(std::string_view xml);
// The trimmed text of the first <name>…</name> (no attributes), with the five
// predefined entities decoded ("&amp;" last, once).
std::optional<std::string> xml_element_text(std::string_view xml, std::string_view name);
// 36 hexadecimal digits and hyphens, returned lower-cased.
std::optional<std::string> parse_svn_uuid(std::string_view text);
// None when the url does not normalise.
std::optional<SvnInfo> clean_svn_info(std::string_view url, std::optional<std::string_view> root,
                                      std::optional<std::string_view> uuid);

// "host/org/repo" from any form of a git remote: lower-cased, port and ".git" dropped.
std::optional<std::string> git_remote_key(std::string_view text);
// "host/path/before/the/branch/marker" of a Subversion URL.
std::optional<std::string> svn_project_key(std::string_view text);

struct SvnUrl {
  std::string scheme;             // lower-case
  std::string host;               // lower-case, Hangul composed
  std::vector<std::string> path;  // percent-decoded parts
  uint16_t port = 0;              // as given, or the scheme's default
  bool non_default_port = false;
  bool operator==(const SvnUrl&) const = default;
};
std::optional<SvnUrl> parse_svn_url(std::string_view text);

// How two Subversion URLs relate. kind 1: one path contains the other; kind 0:
// the same project, matched around the branch marker; kind 2: no match.
// `forward` is set when a is the shorter (containing) side.
struct SvnMatch {
  size_t count = 0;
  bool forward = false;
  int kind = 2;
  bool operator==(const SvnMatch&) const = default;
};
SvnMatch svn_urls_match(const SvnUrl& a, const SvnUrl& b);

// The parts before the first "tags", "branches" or "trunk", and those after it
// (after the branch or tag name for "tags" and "branches").
std::pair<std::vector<std::string>, std::vector<std::string>> split_at_branch_marker(
    std::span<const std::string> parts);
bool starts_with_parts(std::span<const std::string> parts, std::span<const std::string> prefix);
// The first '/'-part replaced by the first matching entry of the table.
std::string replace_first_part(std::string_view path,
                               std::span<const std::pair<std::string, std::string>> table);

}  // namespace remote
