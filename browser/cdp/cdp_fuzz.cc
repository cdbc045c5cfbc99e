// Fuzz target: the DevTools messages a browser writes on its pipe. The input
// is the stream from the browser; a call reads it for its reply (events
// passed over), then the messages left are read one by one until the stream
// fails or ends. Every message read is UTF-8 and holds no NUL; one dropped
// hands over no text.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json/json.h"
#include "base/utf8.h"
#include "browser/cdp/call.h"
#include "browser/cdp/pipe.h"

namespace cdp = browser::cdp;

namespace {

// Where the requests sent to the browser go: a pipe nobody reads from but
// this program, emptied after each input.
int sent[2] = {-1, -1};

void drain_sent() {
  char buf[65536];
  while (read(sent[0], buf, sizeof buf) > 0) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (pipe2(sent, O_CLOEXEC | O_NONBLOCK) != 0) sent[0] = -1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536 || sent[0] < 0) return 0;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return 0;
  // The pipe holds 64 KiB: the whole input fits before anyone reads.
  const bool written = size == 0 || write(fds[1], data, size) == static_cast<ssize_t>(size);
  close(fds[1]);
  if (!written) {
    close(fds[0]);
    return 0;
  }
  cdp::CdpClient client{
      0, cdp::PipeConn(fdio::Fd(fcntl(sent[1], F_DUPFD_CLOEXEC, 0)), fdio::Fd(fds[0])),
      std::chrono::hours(1)};
  (void)cdp::call(client, std::string("session-1"), "Runtime.evaluate", remote::json::Object());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::hours(1);
  while (true) {
    const auto message = cdp::read_message(client.conn, deadline);
    if (!message) break;
    const std::string& text = message->text;
    if (message->dropped ? !text.empty()
                         : !utf8::is_valid(text) || text.find('\0') != std::string::npos)
      __builtin_trap();
  }
  drain_sent();
  return 0;
}
