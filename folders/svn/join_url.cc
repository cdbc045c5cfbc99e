/*
 * Strips the base's trailing slashes, then appends the path byte by byte; the base is otherwise
 * copied without any encoding.
 */
#include "folders/svn/join_url.h"

namespace orvo::svn {

namespace {

bool stays(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~/+@!$&'()*,;=:").contains(static_cast<char>(c));
}

}  // namespace

std::string join_url(std::string_view base, std::string_view path) {
  while (base.ends_with('/')) base.remove_suffix(1);
  std::string url(base);
  if (path.empty()) return url;
  url += '/';
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : path) {
    // Unsigned, so that bytes from 0x80 up give a shift result within kHex.
    const auto c = static_cast<unsigned char>(ch);
    if (stays(c)) {
      url += ch;
    } else {
      url += '%';
      // High half first: a space, 0x20, becomes "%20".
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

}  // namespace orvo::svn
