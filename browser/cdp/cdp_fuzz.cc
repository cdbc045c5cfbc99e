// Fuzz target: WebSocket frames and the DevTools messages they carry, as the
// browser sends them. The input is the stream from the browser; a call reads
// it for its reply (pings answered, events passed over), then the messages
// left are read one by one until the stream fails or ends. Every message
// read is UTF-8.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json/json.h"
#include "base/utf8.h"
#include "browser/cdp/call.h"
#include "browser/cdp/ws.h"

namespace cdp = browser::cdp;

namespace {

// Where the frames sent to the browser go: a socket nobody reads from but
// this program, emptied after each input; it never blocks a send.
int sent_frames[2] = {-1, -1};

void drain_sent() {
  char buf[65536];
  while (recv(sent_frames[1], buf, sizeof buf, MSG_DONTWAIT) > 0) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sent_frames) != 0) return 0;
  fcntl(sent_frames[0], F_SETFL, O_NONBLOCK);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536 || sent_frames[0] < 0) return 0;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  const bool sent = size == 0 || send(fds[1], data, size, 0) == static_cast<ssize_t>(size);
  close(fds[1]);
  if (!sent) {
    close(fds[0]);
    return 0;
  }
  cdp::CdpClient client{0, cdp::WsConn(fds[0], dup(sent_frames[0])), std::chrono::hours(1)};
  (void)cdp::call(client, std::string("session-1"), "Runtime.evaluate", remote::json::Object());
  while (true) {
    const auto message = cdp::read_message(client.conn);
    if (!message) break;
    if (!utf8::is_valid(*message)) __builtin_trap();
  }
  drain_sent();
  return 0;
}
