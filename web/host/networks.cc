/*
 * Reads networks in address/length form and matches addresses against them. parse_block_list cuts
 * the text into lines and gives those that count to parse_cidr; in_any_network walks the resulting
 * vector. A base keeps the host bits it was written with, since same_prefix masks both sides.
 */
#include "web/host/networks.h"

#include "base/utf8.h"
#include "web/host/url.h"

namespace browser::host {
namespace {

// The first `bits` bits of the two byte arrays agree.
bool same_prefix(const uint8_t* a, const uint8_t* b, int bits) {
  for (int i = 0; bits > 0; ++i, bits -= 8) {
    const uint8_t mask = bits >= 8 ? 0xff : static_cast<uint8_t>(0xff << (8 - bits));
    if ((a[i] & mask) != (b[i] & mask)) return false;
  }
  return true;
}

}  // namespace

std::optional<Network> parse_cidr(std::string_view text) {
  text = utf8::trim(text);
  const size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  auto ip = web::net::IpAddress::parse(text.substr(0, slash));
  const auto prefix = parse_port(text.substr(slash + 1));
  // The limit by family also keeps same_prefix inside the address bytes.
  if (!ip || !prefix || *prefix > (ip->v6 ? 128 : 32)) return std::nullopt;
  Network net{*ip, *prefix};
  if (ip->v6 && *prefix >= 96) {
    if (const auto v4 = ip->v4())
      net = {web::net::IpAddress::v4_of((*v4)[0], (*v4)[1], (*v4)[2], (*v4)[3]), *prefix - 96};
  }
  return net;
}

std::optional<std::vector<Network>> parse_block_list(std::string_view content) {
  std::vector<Network> out;
  if (content.ends_with('\n')) content.remove_suffix(1);
  size_t start = 0;
  while (start <= content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    start = end + 1;
    const std::string_view bare = utf8::trim(line);
    if (bare.empty() || bare.starts_with('#')) continue;
    const auto net = parse_cidr(bare);
    // One bad line drops the whole list, so a typing error can't quietly leave a network out.
    if (!net) return std::nullopt;
    out.push_back(*net);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

bool in_any_network(const web::net::IpAddress& ip, const std::vector<Network>& networks) {
  const auto v4 = ip.v4();
  for (const Network& net : networks) {
    if (v4 && !net.base.v6 && same_prefix(v4->data(), net.base.bytes.data(), net.prefix))
      return true;
    if (!v4 && ip.v6 && net.base.v6 &&
        same_prefix(ip.bytes.data(), net.base.bytes.data(), net.prefix))
      return true;
  }
  return false;
}

}  // namespace browser::host
