// A loopback WebSocket peer for client tests: it accepts one connection and
// runs a script on it in a thread of its own, speaking raw bytes so that a
// test can send what a well-behaved server never would (pings between
// fragments, masked frames, oversized headers, text that is not UTF-8).
//
//   WsPeer peer([](WsPeer::Link& link) {
//     link.upgrade();                                // read the request, answer 101
//     link.write(WsPeer::frame(1, "hello"));
//     auto pong = link.read_frame();
//   });
//   ... ws_connect(peer.address(), 5s) ...
//
// The destructor waits for the script; a client that goes away ends its reads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace testing_support {

class WsPeer {
 public:
  struct Frame {
    bool fin = false;
    uint8_t opcode = 0;
    bool masked = false;
    uint8_t length_code = 0;  // the 7-bit length field as sent: 126 and 127 announce more
    std::string payload;      // unmasked
  };

  class Link {
   public:
    explicit Link(int fd) : fd_(fd) {}
    // The request head up to and including the blank line; "" when the
    // connection ended first.
    std::string read_head();
    // read_head, then a "101 Switching Protocols" answer; gives the head.
    std::string upgrade();
    // False once the client has gone.
    bool write(std::string_view bytes);
    // The next frame the client sent; none when the connection ended first.
    std::optional<Frame> read_frame();
    // Reads to the end of the connection and gives every byte that came.
    std::string read_to_end();

   private:
    bool read_exact(char* out, size_t n);
    int fd_;
    std::string pending_;
  };

  using Script = std::function<void(Link&)>;
  explicit WsPeer(Script script);
  ~WsPeer();
  WsPeer(const WsPeer&) = delete;
  WsPeer& operator=(const WsPeer&) = delete;

  int port() const;
  // "ws://127.0.0.1:{port}" followed by the path.
  std::string address(std::string_view path = "/devtools/browser/test") const;

  // One frame: first byte FIN (when fin) plus the opcode, the shortest
  // length form, and the payload, masked with `mask` when one is given.
  static std::string frame(uint8_t opcode, std::string_view payload, bool fin = true,
                           std::optional<uint32_t> mask = std::nullopt);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace testing_support
