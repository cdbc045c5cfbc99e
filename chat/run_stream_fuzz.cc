// Fuzz target: the event-stream reader of a run's live events. The input is
// the body the server sends; it is handed out in pieces of a size its first
// byte picks, so every line meets every cut. The reading ends at the event
// that says the run is done, and nothing follows it.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json/json.h"
#include "chat/run_stream.h"
#include "client/http.h"

namespace {

class Body final : public orvo::client::BodyStream {
 public:
  Body(std::string_view bytes, size_t piece) : bytes_(bytes), piece_(piece) {}
  Result<size_t> read(char* buffer, size_t size) override {
    const size_t n = std::min({size, piece_, bytes_.size()});
    std::copy_n(bytes_.data(), n, buffer);
    bytes_.remove_prefix(n);
    return n;
  }

 private:
  std::string_view bytes_;
  size_t piece_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = data[0] % 16 == 0 ? 65536 : data[0] % 16;
  Body body(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), piece);
  const std::atomic<bool> stop = false;
  size_t events = 0;
  bool after_last = false;
  const orvo::chat::StreamEnd end =
      orvo::chat::read_run_events(body, stop, [&](remote::json::Value live) {
        if (after_last) __builtin_trap();
        ++events;
        const remote::json::Value* done = live.find("done");
        after_last = done && done->is_bool() && done->as_bool();
      });
  if (after_last && end != orvo::chat::StreamEnd::Finished) __builtin_trap();
  if (end == orvo::chat::StreamEnd::Stopped) __builtin_trap();
  return 0;
}
