#include "chat/run_stream.h"

#include <algorithm>
#include <array>

#include "base/utf8.h"

namespace orvo::chat {
namespace {

using remote::json::Value;

constexpr size_t kBufferSize = 8192;
constexpr int kConnections = 4;
// Far above any real event: a line or an event's data past these is a
// broken stream, so a server that never ends a line cannot fill memory.
constexpr size_t kMaxLine = 4 << 20;
constexpr size_t kMaxEventData = 4 << 20;

// Lines of a body, read through a buffer of 8 KiB.
class LineReader {
 public:
  enum class Got { Line, End, TooLong };

  explicit LineReader(client::BodyStream& body) : body_(body) {}
  // The next line up to and including "\n" (the last piece may lack it);
  // End at the end of the body or on a read error, TooLong once a line has
  // grown past kMaxLine without its end.
  Got next(std::string& line) {
    line.clear();
    for (;;) {
      if (pos_ == len_) {
        Result<size_t> n = body_.read(buf_.data(), buf_.size());
        if (!n || *n == 0) return line.empty() ? Got::End : Got::Line;
        pos_ = 0;
        len_ = *n;
      }
      const char* start = buf_.data() + pos_;
      const char* end = buf_.data() + len_;
      const char* nl = std::find(start, end, '\n');
      const char* stop = nl != end ? nl + 1 : end;
      if (line.size() + static_cast<size_t>(stop - start) > kMaxLine) return Got::TooLong;
      line.append(start, stop);
      pos_ += static_cast<size_t>(stop - start);
      if (nl != end) return Got::Line;
    }
  }

 private:
  client::BodyStream& body_;
  std::array<char, kBufferSize> buf_{};
  size_t pos_ = 0, len_ = 0;
};

}  // namespace

StreamEnd read_run_events(client::BodyStream& body, const std::atomic<bool>& stop,
                          const LiveCallback& on_live) {
  LineReader reader(body);
  std::string raw, data, name;
  bool have_data = false;
  for (;;) {
    const LineReader::Got got = reader.next(raw);
    if (got == LineReader::Got::End) break;
    if (got == LineReader::Got::TooLong) return StreamEnd::Broken;
    std::string_view line = raw;
    if (!utf8::is_valid(line)) return StreamEnd::Broken;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty()) {
      if (name == "run_live") {
        if (Result<Value> v = remote::json::parse(data)) {
          const Value* done = v->find("done");
          const bool last = done && done->is_bool() && done->as_bool();
          on_live(std::move(*v));
          if (last) return StreamEnd::Finished;
        }
      } else if (name == "run_state") {
        return StreamEnd::Finished;
      }
      data.clear();
      name.clear();
      have_data = false;
    } else if (line.starts_with("event:")) {
      name = std::string(utf8::trim(line.substr(6)));
    } else if (line.starts_with("data:")) {
      std::string_view d = line.substr(5);
      if (d.starts_with(' ')) d.remove_prefix(1);
      if (data.size() + d.size() + 1 > kMaxEventData) return StreamEnd::Broken;
      if (have_data) data += '\n';
      data.append(d);
      have_data = true;
    }
    if (stop.load()) return StreamEnd::Stopped;
  }
  return StreamEnd::Broken;
}

void stream_run_events(const client::Client& c, uint64_t run_id, const std::atomic<bool>& stop,
                       const LiveCallback& on_live, const Pacing& pacing) {
  if (stop.load()) return;
  const std::string path = "/api/runs/" + std::to_string(run_id) + "/stream";
  for (int connection = 1;; ++connection) {
    Result<client::Stream> s = client::open_stream(c, path, "text/event-stream");
    if (s && s->status == 200 && s->body) {
      if (read_run_events(*s->body, stop, on_live) != StreamEnd::Broken) return;
    }
    s = fail("closed");  // the connection ends before the pause
    pacing.pause(std::chrono::seconds(1));
    if (stop.load() || connection == kConnections) return;
  }
}

}  // namespace orvo::chat
