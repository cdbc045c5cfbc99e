/*
 * Connects to one target, answers with a single status line, then copies bytes both ways until the
 * target ends. A detached thread carries the input while the calling thread carries the output,
 * and both share the socket.
 */
#include "web/proxy/stdio_tunnel.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

#include "base/thread.h"
#include "web/proxy/connect.h"
#include "web/proxy/relay.h"

namespace browser::proxy {
namespace {

constexpr size_t kBlock = 16384;

// Repeats after partial and interrupted writes; any other failure drops the rest of the line
// without a report.
void write_line(int fd, std::string line) {
  line += '\n';
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    rest.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

bool stdio_tunnel(const host::WebRules& rules, std::string_view host, uint16_t port,
                  std::optional<std::string_view> upstream, int in, int out,
                  const web::net::Resolver& resolver) {
  auto target = connect_target(rules, host, port, upstream, resolver);
  if (!target) {
    std::string reason = target.error().message();
    // A line feed inside the reason would end the one-line answer early.
    std::ranges::replace(reason, '\n', ' ');
    write_line(out, "ERR " + reason);
    return false;
  }
  // The input side may still wait for input when the target has ended; it
  // keeps the socket open until then.
  auto socket = std::make_shared<web::net::Socket>(std::move(*target));
  Result<void> input = orvo::start_detached("입력 중계", [socket, in] {
    copy_stream(in, socket->fd(), kBlock);
    ::shutdown(socket->fd(), SHUT_WR);
  });
  if (!input) {
    write_line(out, "ERR " + input.error().render());
    return false;
  }
  // Has to go out before the copying starts, so that the target's first bytes can't come ahead of
  // the answer.
  write_line(out, "OK");
  copy_stream(socket->fd(), out, kBlock);
  return true;
}

}  // namespace browser::proxy
