/*
 * Checks the client from the far end of real sockets. Most tests give a WsPeer a script that plays
 * the browser, connect to its address and compare the outcome with exact texts or bytes; the
 * memory test uses a bare socket pair instead, so that it can watch the reader's own descriptor.
 * Sizes and frame bytes are written out as literals, so a changed constant in the client makes a
 * test fail.
 */
#include "browser/cdp/ws.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "testing/heap.h"
#include "testing/server.h"
#include "testing/ws_peer.h"

namespace browser::cdp {
namespace {

using namespace std::chrono_literals;
using testing_support::heap_bytes;
using testing_support::WsPeer;

// Folds both outcomes into one string; the "ok: " prefix keeps a received message from passing for
// an error text.
std::string error_of(const Result<std::string>& r) {
  return r ? "ok: " + *r : r.error().render();
}

// Covers a TLS scheme, another scheme, upper case, a missing slash and an empty address; all stop
// at the address check, before a socket is made.
TEST(WsConnect, RefusesAddressesThatAreNotPlainWs) {
  for (const char* address : {"wss://127.0.0.1:9222/x", "http://127.0.0.1:9222/",
                              "WS://127.0.0.1:9222", "ws:/127.0.0.1:9222", ""}) {
    const auto conn = ws_connect(address, 1s);
    ASSERT_FALSE(conn) << address;
    EXPECT_EQ(conn.error().render(), "ws:// 주소가 아니다") << address;
  }
}

TEST(WsConnect, ReportsAPortNobodyListensOn) {
  const auto conn =
      ws_connect("ws://127.0.0.1:" + std::to_string(testing_support::refused_port()) + "/x", 2s);
  ASSERT_FALSE(conn);
  EXPECT_EQ(conn.error().render(), "브라우저에 붙지 못했다: Connection refused");
}

// An empty path and "/" must both ask for "/", so the slash is neither lost nor doubled.
TEST(WsConnect, SendsTheUpgradeRequestForThePath) {
  const struct {
    std::string path;
    std::string request_line;
  } cases[] = {
      {"/devtools/browser/ab-12", "GET /devtools/browser/ab-12 HTTP/1.1"},
      {"", "GET / HTTP/1.1"},
      {"/", "GET / HTTP/1.1"},
      {"/a/b?c=d", "GET /a/b?c=d HTTP/1.1"},
  };
  for (const auto& c : cases) {
    WsPeer peer([&](WsPeer::Link& link) {
      const std::string head = link.upgrade();
      constexpr std::string_view kKeyHeader = "Sec-WebSocket-Key: ";
      const size_t at = head.find(kKeyHeader);
      ASSERT_NE(at, std::string::npos) << head;
      const size_t from = at + kKeyHeader.size();
      const std::string key = head.substr(from, head.find("\r\n", from) - from);
      EXPECT_EQ(key.find_first_not_of(
                    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                std::string::npos)
          << key;
      // 16 bytes are five groups of three and one byte over: 5 * 4 + 4 = 24 characters, the last
      // two of them padding.
      EXPECT_EQ(key.size(), 24u);
      EXPECT_TRUE(key.ends_with("==")) << key;  // 16 bytes
      // The key differs from run to run, so it is cut out of the request and put back into the
      // expected text. Comparing the whole head also catches an added, missing or reordered
      // header.
      EXPECT_EQ(head, c.request_line + "\r\nHost: 127.0.0.1:" + std::to_string(peer.port()) +
                          "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " +
                          key + "\r\nSec-WebSocket-Version: 13\r\n\r\n");
    });
    EXPECT_TRUE(ws_connect(peer.address(c.path), 5s)) << c.path;
  }
}

// The words after the code are free, but the code must stand alone: "1010" begins with 101 and is
// still refused.
TEST(WsConnect, TakesAnySwitchingStatusAndRefusesOthers) {
  const struct {
    std::string status;
    std::string outcome;
  } cases[] = {
      {"HTTP/1.1 101 Whatever It Says", "ok"},
      {"HTTP/1.1 400 Bad Request", "브라우저가 연결을 받지 않았다: HTTP/1.1 400 Bad Request"},
      {"HTTP/1.1 1010 X", "브라우저가 연결을 받지 않았다: HTTP/1.1 1010 X"},
  };
  for (const auto& c : cases) {
    WsPeer peer([&](WsPeer::Link& link) {
      link.read_head();
      link.write(c.status + "\r\nUpgrade: websocket\r\n\r\n");
    });
    const auto conn = ws_connect(peer.address(), 5s);
    EXPECT_EQ(conn ? "ok" : conn.error().render(), c.outcome) << c.status;
  }
}

TEST(WsConnect, OnlyABlankCrLfLineEndsTheHeaders) {
  // A bare line feed is a header line like any other; the frame after the
  // real end of the headers must come through intact.
  WsPeer peer([](WsPeer::Link& link) {
    link.read_head();
    // Read as the lines "A: b\n", "\n", "C: d\r\n" and "\r\n"; only the last one ends the headers.
    // The frame goes out in the same write, so it may already lie in the connection's buffer when
    // ws_connect returns and has to move along with it.
    link.write("HTTP/1.1 101 Switching Protocols\r\nA: b\n\nC: d\r\n\r\n" +
               WsPeer::frame(1, "first"));
  });
  auto conn = ws_connect(peer.address(), 5s);
  ASSERT_TRUE(conn) << conn.error().render();
  EXPECT_EQ(error_of(read_message(*conn)), "ok: first");
}

// At the end of the stream read_line gives an empty string, which ends the header loop just as a
// blank line does.
TEST(WsConnect, AStreamThatEndsDuringTheHeadersStillConnects) {
  WsPeer peer([](WsPeer::Link& link) {
    link.read_head();
    link.write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n");
  });
  EXPECT_TRUE(ws_connect(peer.address(), 5s));
}

// The sizes sit on both sides of each change of form: 125 is the last to fit the second byte,
// 65535 the last to fit two length bytes.
TEST(SendFrame, UsesTheShortestLengthFormAndMasksEveryFrame) {
  const struct {
    size_t size;
    uint8_t length_code;
  } cases[] = {{0, 0}, {125, 125}, {126, 126}, {65535, 126}, {65536, 127}};
  for (const auto& c : cases) {
    std::string payload(c.size, '\0');
    // The letters repeat every 26 bytes, which is no multiple of the 4-byte mask, so a shifted
    // mask or payload shows up.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>('a' + i % 26);
    WsPeer peer([&](WsPeer::Link& link) {
      link.upgrade();
      const auto frame = link.read_frame();
      ASSERT_TRUE(frame);
      EXPECT_TRUE(frame->fin);
      EXPECT_EQ(frame->opcode, 1);
      EXPECT_TRUE(frame->masked);
      EXPECT_EQ(frame->length_code, c.length_code) << c.size;
      EXPECT_EQ(frame->payload, payload);
    });
    auto conn = ws_connect(peer.address(), 5s);
    ASSERT_TRUE(conn);
    EXPECT_TRUE(send_frame(*conn, Opcode::Text, payload));
  }
}

TEST(ReadMessage, AnswersAPingBetweenFragmentsAndKeepsTheMessageWhole) {
  WsPeer peer([](WsPeer::Link& link) {
    link.upgrade();
    // A text fragment, a ping, a pong nobody asked for and the final continuation. The control
    // frames must add nothing to the message, and the pong must carry the ping's payload back.
    link.write(WsPeer::frame(1, "{\"id\":", false) + WsPeer::frame(9, "are you there") +
               WsPeer::frame(10, "stray pong") + WsPeer::frame(0, "1}", true));
    const auto pong = link.read_frame();
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->opcode, 10);
    EXPECT_TRUE(pong->masked);
    EXPECT_EQ(pong->payload, "are you there");
  });
  auto conn = ws_connect(peer.address(), 5s);
  ASSERT_TRUE(conn);
  EXPECT_EQ(error_of(read_message(*conn)), "ok: {\"id\":1}");
}

TEST(ReadMessage, UnmasksAMaskedFrame) {
  WsPeer peer([](WsPeer::Link& link) {
    link.upgrade();
    // Four different mask bytes, so applying them in the wrong order would spoil the text.
    link.write(WsPeer::frame(1, "가려진 글", true, 0xA1B2C3D4));
  });
  auto conn = ws_connect(peer.address(), 5s);
  ASSERT_TRUE(conn);
  EXPECT_EQ(error_of(read_message(*conn)), "ok: 가려진 글");
}

// A 64-bit length header for a final text frame.
std::string long_header(uint64_t length) {
  // 81 is a final text frame; 7F is no mask with length code 127, so eight length bytes follow and
  // the header is 10 bytes long.
  std::string h = "\x81\x7f";
  for (int shift = 56; shift >= 0; shift -= 8) h += static_cast<char>((length >> shift) & 0xFF);
  return h;
}

// 67108864 is 64 MiB, sent as 64 chunks of 1 MiB. The client refuses only what is larger, so this
// one must arrive whole.
TEST(ReadMessage, ReadsAFrameOfExactlyTheLimit) {
  constexpr uint64_t kLimit = 67'108'864;
  WsPeer peer([&](WsPeer::Link& link) {
    link.upgrade();
    link.write(long_header(kLimit));
    const std::string chunk(1 << 20, 'x');
    for (uint64_t sent = 0; sent < kLimit; sent += chunk.size()) link.write(chunk);
  });
  auto conn = ws_connect(peer.address(), 30s);
  ASSERT_TRUE(conn);
  const auto message = read_message(*conn);
  ASSERT_TRUE(message) << message.error().render();
  EXPECT_EQ(message->size(), kLimit);
}

TEST(ReadMessage, RefusesAFrameAboveTheLimitBeforeItsPayload) {
  // Only the header is sent: a client that waited for the payload would sit
  // until its time-out instead of failing at once.
  WsPeer peer([](WsPeer::Link& link) {
    link.upgrade();
    link.write(long_header(67'108'865));
    // Holds the link open, so the error can come only from the announced length and not from a cut
    // connection.
    link.read_to_end();
  });
  auto conn = ws_connect(peer.address(), 60s);
  ASSERT_TRUE(conn);
  EXPECT_EQ(error_of(read_message(*conn)), "브라우저 응답이 너무 크다");
}

TEST(ReadMessage, HoldsAPayloadAsItArrivesNotAtItsAnnouncedSize) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  const int reader_end = fds[0];
  // conn owns both descriptors; reader_end is only borrowed by the ioctl below and stays valid
  // while conn lives.
  WsConn conn(reader_end, dup(reader_end));
  std::atomic<bool> done = false;
  // Waits until the reader has taken every byte sent so far.
  const auto taken = [&] {
    int pending = 1;
    // FIONREAD tells how many bytes still wait in the socket. done breaks the wait if the read
    // ends early, and the caller then gets false.
    while (!done && ioctl(reader_end, FIONREAD, &pending) == 0 && pending > 0)
      std::this_thread::sleep_for(1ms);
    return !done;
  };
  const size_t before = heap_bytes();
  Result<std::string> result;
  std::thread reader([&] {
    result = read_message(conn);
    done = true;
  });
  // A frame of the largest size accepted is announced; some of it comes.
  ASSERT_TRUE(write(fds[1], long_header(67'108'864).data(), 10) == 10);
  ASSERT_TRUE(taken());
  // Less than the first 64 KiB step, so the reader stays blocked in it with the payload at its
  // first size.
  const std::string some(20'000, 'x');
  ASSERT_TRUE(write(fds[1], some.data(), some.size()) == static_cast<ssize_t>(some.size()));
  const bool reading = taken();
  // Measured while the read is still under way, since the payload is freed once read_message
  // returns.
  const size_t held = heap_bytes() - before;
  // Ends the stream, so the blocked read fails and the thread can be joined. result is looked at
  // only after that or once done is set.
  close(fds[1]);
  reader.join();
  ASSERT_TRUE(reading) << error_of(result);
  // 1 MiB leaves ample room above the 64 KiB step and is far below the 64 MiB announced.
  EXPECT_LT(held, size_t{1} << 20);
  EXPECT_TRUE(error_of(result).starts_with("브라우저와 주고받지 못했다: ")) << error_of(result);
}

TEST(ReadMessage, ACloseFrameEndsTheReadAndIsNotAnswered) {
  std::string after_close;
  {
    WsPeer peer([&](WsPeer::Link& link) {
      link.upgrade();
      // The payload 03 E8 is 1000, the RFC 6455 status for a normal closure.
      link.write(WsPeer::frame(8, "\x03\xe8"));
      after_close = link.read_to_end();
    });
    auto conn = ws_connect(peer.address(), 5s);
    ASSERT_TRUE(conn);
    EXPECT_EQ(error_of(read_message(*conn)), "브라우저가 연결을 닫았다");
  }
  // Checked outside the block: conn was declared last and is destroyed first, which closes the
  // connection and lets the peer read to its end.
  EXPECT_EQ(after_close, "");
}

TEST(ReadMessage, RefusesAMessageThatIsNotUtf8) {
  WsPeer peer([](WsPeer::Link& link) {
    link.upgrade();
    // The byte FF occurs nowhere in UTF-8. It comes in the first fragment, but the error is raised
    // only after the final one.
    link.write(WsPeer::frame(1, "ok\xff", false) + WsPeer::frame(0, "more"));
  });
  auto conn = ws_connect(peer.address(), 5s);
  ASSERT_TRUE(conn);
  EXPECT_EQ(error_of(read_message(*conn)), "브라우저 응답이 UTF-8 이 아니다");
}

TEST(ReadMessage, AConnectionCutInsideAFrameIsAnExchangeFailure) {
  WsPeer peer([](WsPeer::Link& link) {
    link.upgrade();
    // Nine payload bytes need a frame of at least eleven, so five leave the client waiting for
    // more when the link ends.
    link.write(WsPeer::frame(1, "cut short").substr(0, 5));
  });
  auto conn = ws_connect(peer.address(), 5s);
  ASSERT_TRUE(conn);
  // Only the prefix is compared, as the reason after it depends on how the connection ends.
  EXPECT_TRUE(error_of(read_message(*conn)).starts_with("브라우저와 주고받지 못했다: "));
}

}  // namespace
}  // namespace browser::cdp
