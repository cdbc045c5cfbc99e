// Fuzz target: the answer side of one HTTP/1.1 exchange (status line, header
// lines, interim answers, chunked, counted and open-ended bodies). The input
// is what the server sends; the connection hands it out in pieces of a size
// its first byte picks, so every read of the answer meets every cut. An
// answer that reads has a body within the request's limit and headers that
// are text, whatever bytes came.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/utf8.h"
#include "web/http/connector.h"
#include "web/http/exchange.h"

namespace http = web::http;

namespace {

class Answer final : public http::NetStream {
 public:
  Answer(std::string_view bytes, size_t piece) : bytes_(bytes), piece_(piece) {}
  http::IoResult<size_t> read(char* buf, size_t size) override {
    const size_t n = std::min({size, piece_, bytes_.size()});
    std::copy_n(bytes_.data(), n, buf);
    bytes_.remove_prefix(n);
    return n;
  }
  http::IoResult<size_t> write(const char*, size_t size) override { return size; }
  http::IoResult<void> flush() override { return {}; }

 private:
  std::string_view bytes_;
  size_t piece_;
};

class Replay final : public http::Connector {
 public:
  Replay(std::string_view bytes, size_t piece) : bytes_(bytes), piece_(piece) {}
  Result<http::Connection> connect(std::string_view, std::string_view, uint16_t,
                                   http::Deadline) override {
    return http::Connection{std::make_unique<Answer>(bytes_, piece_), false};
  }

 private:
  std::string_view bytes_;
  size_t piece_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = data[0] % 16 == 0 ? 65536 : data[0] % 16;
  Replay server(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), piece);
  http::HttpRequest req;
  req.url = "http://a.test/page?q=1";
  req.max_body = 4096;
  req.deadline = http::Clock::now() + std::chrono::hours(1);
  req.timeout_s = 3600;
  const auto answer = http::request(server, req);
  if (answer) {
    if (answer->body.size() > req.max_body) __builtin_trap();
    if (answer->status >= 100 && answer->status <= 199) __builtin_trap();
    for (const auto& [name, value] : answer->headers)
      if (!utf8::is_valid(name) || !utf8::is_valid(value)) __builtin_trap();
    (void)http::find_header(*answer, "content-type");
  }
  return 0;
}
