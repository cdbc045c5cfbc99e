#include "folders/gitlogin/remote.h"

#include <algorithm>

#include "base/utf8.h"

namespace orvo::gitlogin {

namespace {

constexpr size_t kMaxAddress = 2048;
constexpr size_t kMaxHost = 253;
constexpr std::string_view kScheme = "https://";

bool allowed_character(char32_t c) {
  if (c <= 0x1f || (c >= 0x7f && c <= 0x9f)) return false;
  if (utf8::is_white_space(c)) return false;
  return c != '#' && c != '?' && c != '\\';
}

bool host_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.';
}

}  // namespace

bool is_port_text(std::string_view text) {
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  uint32_t value = 0;
  for (char c : text) {
    value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value > 65535) return false;
  }
  return true;
}

std::optional<GitRemote> parse_remote(std::string_view address) {
  const std::string_view text = utf8::trim(address);
  if (text.size() > kMaxAddress || !utf8::is_valid(text)) return std::nullopt;
  if (!std::ranges::all_of(utf8::decode_all(text), allowed_character)) return std::nullopt;
  if (utf8::ascii_lower(text.substr(0, kScheme.size())) != kScheme) return std::nullopt;

  const std::string_view rest = text.substr(kScheme.size());
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  GitRemote remote;
  remote.authority = std::string(rest.substr(0, slash));
  std::string_view path = rest.substr(slash + 1);
  while (path.starts_with('/')) path.remove_prefix(1);
  while (path.ends_with('/')) path.remove_suffix(1);
  if (path.empty()) return std::nullopt;
  remote.path = std::string(path);

  std::string_view host = remote.authority;
  std::optional<std::string_view> port;
  if (const size_t colon = host.find(':'); colon != std::string_view::npos) {
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
    if (!is_port_text(*port)) return std::nullopt;
  }
  if (host.empty() || host.size() > kMaxHost || !std::ranges::all_of(host, host_character))
    return std::nullopt;
  remote.key = utf8::ascii_lower(host);
  if (port) {
    const size_t digits = std::min(port->find_first_not_of('0'), port->size());
    const std::string_view value = digits == port->size() ? "0" : port->substr(digits);
    if (value != "443") remote.key += ":" + std::string(value);
  }
  return remote;
}

}  // namespace orvo::gitlogin
