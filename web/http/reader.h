// Buffered reading of an answer: lines with a length limit (so a peer cannot
// grow one line without bound) and exact byte counts. Reads larger than the
// buffer bypass it once it is empty.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "web/http/stream.h"

namespace web::http {

class BufReader {
 public:
  static constexpr size_t kBufferSize = 8192;
  explicit BufReader(NetStream& stream) : stream_(stream) {}

  // Appends one line, up to and including '\n' (or what is left when the
  // stream ends), to `line`; nothing is appended at the end of the stream.
  // false when the line would grow beyond `limit` bytes; the rest of it is
  // then left unread.
  IoResult<bool> read_line(std::string& line, size_t limit);
  // Some bytes; 0 at the end of the stream.
  IoResult<size_t> read(char* buf, size_t size);
  // Exactly `size` bytes; an earlier end is an UnexpectedEof error.
  IoResult<void> read_exact(char* buf, size_t size);

 private:
  IoResult<bool> fill();
  NetStream& stream_;
  std::array<char, kBufferSize> buf_;
  size_t pos_ = 0;
  size_t end_ = 0;
};

}  // namespace web::http
