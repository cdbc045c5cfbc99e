// The standard-input tunnel as a program of its own, for the tests that run
// both ends of a container tunnel:
//   stdio_tunnel_probe PATTERNS HOST PORT [UPSTREAM]
// PATTERNS is the hosts list, comma-separated. Exit code 0 after a carried
// connection, 1 after an "ERR" answer, 2 for a wrong command line.
#include <optional>
#include <string>
#include <string_view>

#include "web/host/url.h"
#include "web/proxy/stdio_tunnel.h"

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) return 2;
  browser::host::WebRules rules;
  const std::string_view patterns = argv[1];
  for (size_t start = 0; start <= patterns.size();) {
    size_t comma = patterns.find(',', start);
    if (comma == std::string_view::npos) comma = patterns.size();
    if (comma > start) rules.hosts.emplace_back(patterns.substr(start, comma - start));
    start = comma + 1;
  }
  const auto port = browser::host::parse_port(argv[3]);
  if (!port) return 2;
  std::optional<std::string_view> upstream;
  if (argc == 5) upstream = argv[4];
  return browser::proxy::stdio_tunnel(rules, argv[2], *port, upstream) ? 0 : 1;
}
