/*
 * Tests the event-stream reading at two levels: stream_run_events against a scripted server, where
 * the number of connections and pauses matters, and read_run_events on a single body, where the
 * way it ends matters. The server tests share a fixture that records each live value as compact
 * JSON text and counts pauses instead of sleeping. The body tests supply their own BodyStream
 * classes, one giving single bytes and one producing many MiB on the fly, so that cuts inside
 * lines and the size limits can be tried without a server.
 */
#include "chat/run_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "chat/test_chat.h"

namespace orvo::chat {
namespace {

using remote::json::Value;

// A chunk may end in the middle of an event, as long as the chunks joined in order form the body.
testing_support::Answer stream(std::vector<std::string> chunks) {
  testing_support::Answer a;
  a.content_type = "text/event-stream";
  a.chunks = std::move(chunks);
  return a;
}

class StreamTest : public test::ServerTest {
 protected:
  std::atomic<bool> stop{false};
  std::vector<std::string> live;
  int pauses = 0;

  // The replaced sleep checks that each pause is one second and returns at once, so tests that
  // reconnect do not wait.
  void read(uint64_t run = 5) {
    stream_run_events(
        c, run, stop, [&](Value v) { live.push_back(remote::json::to_compact_text(v)); },
        Pacing{.sleep = [&](std::chrono::milliseconds d) {
          EXPECT_EQ(d, std::chrono::seconds(1));
          ++pauses;
        }});
  }
};

// The two data lines give "{"b":" and " 2}": only one space after the colon is dropped, and the
// pieces are joined by "\n", which JSON allows between tokens, so the value is {"b":2}. The
// "after" event must not arrive, because the true "done" before it ends the reading.
TEST_F(StreamTest, DataLinesAndEventNames) {
  server.on("GET", "/api/runs/5/stream",
            stream({": comment\n",
                    "event:run_live\ndata:{\"a\":1}\n\n",          // no blank after the colons
                    "event: run_live \r\ndata: {\"b\":\r\n",       // "\r\n" line ends
                    "data:  2}\r\n\r\n",                           // two data lines joined
                    "event: other\ndata: {\"c\":3}\n\n",           // other names are skipped
                    "event: run_live\ndata: not json\n\n",         // skipped, the stream goes on
                    "event: run_live\ndata: {\"done\":true}\n\n",  // the last piece
                    "event: run_live\ndata: {\"after\":1}\n\n"}));
  read();
  EXPECT_EQ(live, (std::vector<std::string>{R"({"a":1})", R"({"b":2})", R"({"done":true})"}));
  // A finished run returns before the pause, so not even one is counted.
  EXPECT_EQ(pauses, 0);
}

// The name "run_state" is enough to finish: its data "x" is not JSON and is not parsed. The event
// behind it stays unread.
TEST_F(StreamTest, RunStateEndsTheStream) {
  server.on("GET", "/api/runs/5/stream",
            stream({"event: run_live\ndata: {\"a\":1}\n\n", "event: run_state\ndata: x\n\n",
                    "event: run_live\ndata: {\"b\":1}\n\n"}));
  read();
  EXPECT_EQ(live, std::vector<std::string>{R"({"a":1})"});
}

// The body ends without a finishing event, so each connection counts as broken and the same event
// is delivered again each time: four connections, four values. The pause comes before the
// connection count is checked, so the fourth connection is followed by one too.
TEST_F(StreamTest, BrokenStreamsReconnectFourTimesInAll) {
  server.on("GET", "/api/runs/5/stream", stream({"event: run_live\ndata: {\"a\":1}\n\n"}));
  read();
  EXPECT_EQ(server.count("GET", "/api/runs/5/stream"), 4u);
  EXPECT_EQ(live.size(), 4u);
  EXPECT_EQ(pauses, 4);
}

// A status other than 200 uses up a connection just as a broken body does, but its body is not
// given to the event reader.
TEST_F(StreamTest, RefusedStreamNeverCallsBack) {
  server.on("GET", "/api/runs/5/stream", testing_support::error_answer(503, "잠시 후"));
  read();
  EXPECT_EQ(server.count("GET", "/api/runs/5/stream"), 4u);
  EXPECT_TRUE(live.empty());
}

TEST_F(StreamTest, StopFlag) {
  // A flag set beforehand returns before the first connection is opened.
  stop = true;
  read();
  EXPECT_EQ(server.count("GET", "/api/runs/5/stream"), 0u);

  stop = false;
  server.on("GET", "/api/runs/5/stream", stream({"event: run_live\ndata: {\"a\":1}\n\n"}));
  // The callback sets the flag while its event is being handled. The reader looks at the flag
  // after that same line and ends as Stopped, which does not reconnect, so one request is all the
  // server sees.
  stream_run_events(
      c, 5, stop, [&](Value) { stop = true; }, Pacing{.sleep = [](std::chrono::milliseconds) {}});
  EXPECT_EQ(server.count("GET", "/api/runs/5/stream"), 1u);
}

// One connection's body handed out a byte at a time.
class ByteBody final : public client::BodyStream {
 public:
  explicit ByteBody(std::string bytes) : bytes_(std::move(bytes)) {}
  Result<size_t> read(char* buffer, size_t size) override {
    // Zero bytes mean the end of the body to the line reader.
    if (at_ == bytes_.size() || size == 0) return size_t{0};
    *buffer = bytes_[at_++];
    return size_t{1};
  }

 private:
  std::string bytes_;
  size_t at_ = 0;
};

// The event before the bad line has already been delivered when the reading breaks, and the
// finishing event after it is not reached. The second body holds that finishing event alone and
// ends as Finished, so the bad line is what made the difference.
TEST(ReadRunEvents, ALineThatIsNotUtf8BreaksTheConnection) {
  ByteBody body("event: run_live\ndata: {}\n\n\xff\nevent: run_live\ndata: {\"done\":true}\n\n");
  const std::atomic<bool> stop = false;
  std::vector<std::string> live;
  EXPECT_EQ(read_run_events(body, stop,
                            [&](Value v) { live.push_back(remote::json::to_compact_text(v)); }),
            StreamEnd::Broken);
  EXPECT_EQ(live, std::vector<std::string>{"{}"});

  ByteBody whole("event: run_live\ndata: {\"done\":true}\n\n");
  EXPECT_EQ(read_run_events(whole, stop, [](Value) {}), StreamEnd::Finished);
}

// A body made on the fly: a head, a unit repeated `count` times, a tail.
// It counts what it handed out: the reader can hold no more than that.
class RepeatBody final : public client::BodyStream {
 public:
  RepeatBody(std::string head, std::string unit, size_t count, std::string tail)
      : head_(std::move(head)), unit_(std::move(unit)), tail_(std::move(tail)), count_(count) {}
  Result<size_t> read(char* buffer, size_t size) override {
    // Step 0 is the head, steps 1 to count_ are the unit and step count_ + 1 is the tail; with a
    // count of 3 the tail is step 4. A used-up or empty part moves on to the next one inside the
    // loop, because returning 0 early would end the body.
    while (step_ <= count_ + 1) {
      const std::string& part = step_ == 0 ? head_ : step_ <= count_ ? unit_ : tail_;
      if (at_ < part.size()) {
        const size_t n = std::min(size, part.size() - at_);
        std::copy_n(part.data() + at_, n, buffer);
        at_ += n;
        handed_ += n;
        return n;
      }
      ++step_;
      at_ = 0;
    }
    return size_t{0};
  }
  size_t handed() const { return handed_; }

 private:
  std::string head_, unit_, tail_;
  size_t count_, step_ = 0, at_ = 0, handed_ = 0;
};

// A server that never ends a line, or piles data lines into one event, has
// the connection dropped once a line or an event passes 4 MiB, and the
// reader takes (so holds) little more than that; a 3 MiB event still passes.
TEST(ReadRunEvents, LinesAndEventsAreCapped) {
  constexpr size_t kMiB = 1024 * 1024;
  const std::string first = "event: run_live\ndata: {\"a\":1}\n\n";
  const std::string done = "event: run_live\ndata: {\"done\":true}\n\n";
  const struct {
    const char* what;
    std::string head, unit;
    size_t count;
    std::string tail;
    StreamEnd end;
    std::vector<std::string> live;
    // The first case breaks within one buffer of 4 MiB on a single line. In the second, three
    // lines make 3 MiB + 2 bytes of data with their joining newlines, and the fourth would pass 4
    // MiB, so about 4 MiB is taken. SIZE_MAX sets no bound for the event that must pass.
    size_t at_most;  // bytes taken from the body
  } cases[] = {
      {"64 MiB without a line end",
       first,
       std::string(64 * 1024, 'x'),
       1024,
       "\n" + done,
       StreamEnd::Broken,
       {R"({"a":1})"},
       5 * kMiB},
      {"64 data lines of 1 MiB",
       first + "event: run_live\n",
       "data: " + std::string(kMiB, 'x') + "\n",
       64,
       "\n" + done,
       StreamEnd::Broken,
       {R"({"a":1})"},
       6 * kMiB},
      {"a 3 MiB event",
       "event: run_live\ndata: {\"s\":\"",
       std::string(kMiB, 'x'),
       3,
       "\"}\n\n" + done,
       StreamEnd::Finished,
       {"3 MiB", R"({"done":true})"},
       SIZE_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RepeatBody body(c.head, c.unit, c.count, c.tail);
    const std::atomic<bool> stop = false;
    std::vector<std::string> live;
    const auto on_live = [&](Value v) {
      const Value* text = v.find("s");
      // The big value is recorded as a short label, so a failed comparison does not print 3 MiB of
      // text. Events without "s" are recorded as they are.
      live.push_back(text && text->as_string().size() == 3 * kMiB
                         ? "3 MiB"
                         : remote::json::to_compact_text(v));
    };
    EXPECT_EQ(read_run_events(body, stop, on_live), c.end);
    EXPECT_EQ(live, c.live);
    EXPECT_LE(body.handed(), c.at_most);
  }
}

}  // namespace
}  // namespace orvo::chat
