#include "chat/run_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orvo::chat {
namespace {

// A body handed out `piece` bytes at a time.
class Body final : public client::BodyStream {
 public:
  Body(std::string bytes, size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
  Result<size_t> read(char* buffer, size_t size) override {
    const size_t n = std::min({size, piece_, bytes_.size() - at_});
    std::copy_n(bytes_.data() + at_, n, buffer);
    at_ += n;
    return n;
  }

 private:
  std::string bytes_;
  size_t piece_;
  size_t at_ = 0;
};

TEST(ReadRunEvents, LiveEventsUntilTheRunEnds) {
  struct Case {
    std::string name;
    std::string body;
    std::vector<std::string> live;  // compact JSON of each event handed on
    StreamEnd end;
  };
  const Case cases[] = {
      {"done ends the reading",
       "event: run_live\ndata: {\"a\":1}\n\nevent: run_live\ndata: {\"done\":true}\n\n"
       "event: run_live\ndata: {\"b\":2}\n\n",
       {R"({"a":1})", R"({"done":true})"},
       StreamEnd::Finished},
      {"data lines join; CRLF, comments and other events pass",
       ": hi\r\nevent:run_live\r\ndata:{\"a\":\r\ndata: 1}\r\n\r\nevent: other\ndata: {}\n\n"
       "event: run_state\ndata: {}\n\n",
       {"{\"a\":1}"},
       StreamEnd::Finished},
      {"JSON that does not parse is passed over",
       "event: run_live\ndata: {\n\n",
       {},
       StreamEnd::Broken},
      {"a line that is not UTF-8 breaks the stream",
       "event: run_live\ndata: {}\n\n\xff\nevent: run_live\ndata: {}\n\n",
       {"{}"},
       StreamEnd::Broken},
  };
  for (const Case& c : cases) {
    for (size_t piece : {1, 3, 8192}) {
      Body body(c.body, piece);
      const std::atomic<bool> stop = false;
      std::vector<std::string> live;
      const StreamEnd end = read_run_events(body, stop, [&](remote::json::Value v) {
        live.push_back(remote::json::to_compact_text(v));
      });
      EXPECT_EQ(live, c.live) << c.name << ", pieces of " << piece;
      EXPECT_EQ(end, c.end) << c.name << ", pieces of " << piece;
    }
  }
}

TEST(ReadRunEvents, TheStopFlagEndsTheReading) {
  Body body("event: run_live\ndata: {}\n\nevent: run_live\ndata: {}\n\n", 8192);
  const std::atomic<bool> stop = true;
  int calls = 0;
  EXPECT_EQ(read_run_events(body, stop, [&](remote::json::Value) { ++calls; }), StreamEnd::Stopped);
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace orvo::chat
