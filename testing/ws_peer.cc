/*
 * Plays the server end of one WebSocket connection for a test script. The constructor opens the
 * listening socket and starts a worker, which waits for either a client or the stop signal, then
 * hands the accepted socket to the script as a Link. Link reads the HTTP head and the frames
 * through one shared buffer, pending_, so bytes that arrive early are not lost between the two.
 * The destructor signals, joins the worker and only then closes the descriptors.
 */
#include "testing/ws_peer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "testing/loopback.h"

namespace testing_support {

struct WsPeer::State {
  Script script;
  int listen_fd = -1;
  int stop_fd = -1;
  int port = 0;
  std::thread worker;

  void run() {
    pollfd p[2] = {{listen_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    while (::poll(p, 2, -1) < 0) {
    }
    // When only the stop descriptor woke the poll, no client came and the script is not run. A
    // client that is already waiting is still served, even if the stop signal is set too.
    if (!(p[0].revents & POLLIN)) return;
    const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    Link link(fd);
    script(link);
    ::close(fd);
  }
};

WsPeer::WsPeer(Script script) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.script = std::move(script);
  const Listening listening = listen_on_loopback(4);
  s.listen_fd = listening.fd;
  s.port = listening.port;
  s.stop_fd = ::eventfd(0, EFD_CLOEXEC);
  if (s.stop_fd < 0) throw std::runtime_error("ws peer: no eventfd");
  // The worker keeps a reference to State, which stays put on the heap behind state_. It starts
  // last because run reads the script and both descriptors at once.
  s.worker = std::thread([&s] { s.run(); });
}

WsPeer::~WsPeer() {
  State& s = *state_;
  // An eventfd takes an 8-byte counter; any nonzero value makes it readable and ends the wait in
  // run.
  const uint64_t one = 1;
  (void)!::write(s.stop_fd, &one, sizeof one);
  // The join must come before the closes, as the worker may still be polling or accepting on these
  // descriptors.
  s.worker.join();
  ::close(s.listen_fd);
  ::close(s.stop_fd);
}

int WsPeer::port() const {
  return state_->port;
}

std::string WsPeer::address(std::string_view path) const {
  return "ws://127.0.0.1:" + std::to_string(state_->port) + std::string(path);
}

std::string WsPeer::frame(uint8_t opcode, std::string_view payload, bool fin,
                          std::optional<uint32_t> mask) {
  std::string out;
  out += static_cast<char>((fin ? 0x80 : 0) | opcode);
  const uint8_t mask_bit = mask ? 0x80 : 0;
  const uint64_t n = payload.size();
  // 125 bytes fit in the length field itself. 126 bytes are sent as code 126 and the two bytes
  // 0x00 0x7E; 65536 bytes need code 127 and eight bytes, highest first.
  if (n <= 125) {
    out += static_cast<char>(mask_bit | n);
  } else {
    const int bytes = n <= 0xFFFF ? 2 : 8;
    out += static_cast<char>(mask_bit | (bytes == 2 ? 126 : 127));
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
      out += static_cast<char>((n >> shift) & 0xFF);
  }
  // Without a mask the key stays zero, and XOR with zero leaves the payload as it is.
  unsigned char key[4] = {};
  if (mask) {
    // The mask goes out highest byte first: 0x01020304 becomes the bytes 1, 2, 3, 4.
    for (int i = 0; i < 4; ++i) key[i] = static_cast<unsigned char>(*mask >> (24 - 8 * i));
    out.append(reinterpret_cast<const char*>(key), 4);
  }
  for (size_t i = 0; i < payload.size(); ++i)
    out += static_cast<char>(payload[i] ^ static_cast<char>(key[i % 4]));
  return out;
}

std::string WsPeer::Link::read_head() {
  char buf[4096];
  size_t end;
  while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) return "";
    pending_.append(buf, static_cast<size_t>(n));
  }
  // Only the head is taken out; frame bytes that came in the same read stay in pending_ for
  // read_exact.
  std::string head = pending_.substr(0, end + 4);
  pending_.erase(0, end + 4);
  return head;
}

std::string WsPeer::Link::upgrade() {
  std::string head = read_head();
  write(
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Accept: x\r\n\r\n");
  return head;
}

bool WsPeer::Link::write(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a vanished client into an error return instead of a SIGPIPE that would
    // end the test process. A send may take only part of the bytes, hence the loop.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool WsPeer::Link::read_exact(char* out, size_t n) {
  // Buffered bytes come before anything still in the socket; reading the socket first would put
  // the stream out of order.
  const size_t from_pending = std::min(n, pending_.size());
  std::memcpy(out, pending_.data(), from_pending);
  pending_.erase(0, from_pending);
  for (size_t done = from_pending; done < n;) {
    const ssize_t got = ::read(fd_, out + done, n - done);
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

std::optional<WsPeer::Frame> WsPeer::Link::read_frame() {
  unsigned char head[2];
  if (!read_exact(reinterpret_cast<char*>(head), 2)) return std::nullopt;
  Frame f;
  f.fin = head[0] & 0x80;
  f.opcode = head[0] & 0x0F;
  f.masked = head[1] & 0x80;
  f.length_code = head[1] & 0x7F;
  uint64_t length = f.length_code;
  if (length >= 126) {
    const size_t width = length == 126 ? 2 : 8;
    unsigned char ext[8];
    if (!read_exact(reinterpret_cast<char*>(ext), width)) return std::nullopt;
    length = 0;
    // The extended length is big-endian: bytes 0x01 0x00 give 256.
    for (size_t i = 0; i < width; ++i) length = length << 8 | ext[i];
  }
  unsigned char key[4] = {};
  if (f.masked && !read_exact(reinterpret_cast<char*>(key), 4)) return std::nullopt;
  f.payload.resize(length);
  if (!read_exact(f.payload.data(), length)) return std::nullopt;
  for (size_t i = 0; i < f.payload.size(); ++i) f.payload[i] ^= static_cast<char>(key[i % 4]);
  return f;
}

std::string WsPeer::Link::read_to_end() {
  std::string all = std::move(pending_);
  // A moved-from string has no promised content, so it is emptied explicitly.
  pending_.clear();
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) return all;
    all.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace testing_support
