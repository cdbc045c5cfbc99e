/*
 * Turns a profile's port file into a WebSocket address and probes whether such an address accepts
 * connections. Reading only checks the bytes and leaves their meaning to the parser, which works
 * on text alone. The probe is a separate step, so an address that parses may still have no
 * listener.
 */
#include "browser/launch/port_file.h"

#include <unistd.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <vector>

#include "base/utf8.h"
#include "browser/cdp/tcp.h"

namespace browser::launch {
namespace {

// Lines end at "\n", a "\r" before it dropped; a last line feed starts no
// further line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    // Without a line feed nl is npos and substr takes the rest. "9222\n" gives one line,
    // "9222\n\n" two, the second empty.
    std::string_view line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

}  // namespace

std::optional<std::string> parse_devtools_port(std::string_view text) {
  const auto lines = split_lines(text);
  if (lines.size() < 2) return std::nullopt;
  std::string_view port_text = utf8::trim(lines[0]);
  // from_chars accepts no plus sign. Just one is dropped, so "++9222" still fails.
  if (port_text.starts_with('+')) port_text.remove_prefix(1);
  uint16_t port = 0;
  const char* end = port_text.data() + port_text.size();
  const auto [ptr, ec] = std::from_chars(port_text.data(), end, port);
  // 65536 overflows uint16_t and sets ec; "92 22" stops at the blank, which leaves ptr short of
  // end.
  if (port_text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return "ws://127.0.0.1:" + std::to_string(port) + std::string(utf8::trim(lines[1]));
}

std::optional<std::string> read_devtools_port(const std::string& profile) {
  std::ifstream in(profile + "/" + std::string(kPortFileName), std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text(std::istreambuf_iterator<char>(in), {});
  if (in.bad() || !utf8::is_valid(text)) return std::nullopt;
  return parse_devtools_port(text);
}

bool port_answers(std::string_view address) {
  const auto parts = cdp::split_ws_address(address);
  if (!parts) return false;
  const auto where = cdp::split_host_port(parts->authority);
  if (!where) return false;
  const auto fd =
      cdp::tcp_connect(*where, std::chrono::milliseconds(500), cdp::HostForm::NumericOnly);
  if (!fd) return false;
  // The open itself is the answer; nothing is sent.
  close(*fd);
  return true;
}

}  // namespace browser::launch
