// A loopback server that speaks bytes, for what an HTTP library hides: the
// request head exactly as sent (header order), and connections that are
// reset or never answered. One request per connection; the handler's bytes
// are written back as they are and the connection is closed.
//
//   RawServer raw([](const RawRequest&) {
//     return RawAnswer{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"};
//   });
//   ... request raw.url() + "/api/x" ...
//   raw.requests()[0].header_names()   // {"Host", "Accept", "Cookie", ...}
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

struct RawRequest {
  std::string head;  // request line and header lines, up to the blank line
  std::string body;  // as announced by Content-Length
  // The request line ("GET /api/x HTTP/1.1").
  std::string request_line() const;
  // Header names in the order sent, as spelled.
  std::vector<std::string> header_names() const;
  // The first value of a header (names without regard to case), "" when absent.
  std::string header(const std::string& name) const;
};

struct RawAnswer {
  // Write: then close; Keep: then read the next request on the connection.
  enum class Act { Write, Reset, Hang, Keep };
  std::string bytes;  // written first (also before a reset)
  Act act = Act::Write;
};

// "HTTP/1.1 {status} X" with Content-Length, Connection: close and the body.
std::string raw_http_answer(int status, const std::string& body);

class RawServer {
 public:
  using Handler = std::function<RawAnswer(const RawRequest&)>;
  explicit RawServer(Handler handler);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  int port() const;
  std::string url() const;  // "http://127.0.0.1:{port}"
  std::vector<RawRequest> requests() const;
  // Waits until this many connections have ended, for at most `limit`.
  bool wait_closed(size_t count, std::chrono::seconds limit) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace testing_support
