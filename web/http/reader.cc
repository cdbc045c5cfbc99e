/*
 * Serves reads out of one fixed buffer and refills it from the stream once the span between pos_
 * and end_ is used up. Bytes after a line may already wait in that span, so whatever follows the
 * line must be read through the same object.
 */
#include "web/http/reader.h"

#include <algorithm>
#include <cstring>

namespace web::http {

IoResult<bool> BufReader::fill() {
  pos_ = 0;
  end_ = ORVO_TRY(stream_.read(buf_.data(), buf_.size()));
  return end_ > 0;
}

IoResult<bool> BufReader::read_line(std::string& line, size_t limit) {
  size_t taken = 0;
  while (true) {
    if (pos_ == end_ && !ORVO_TRY(fill())) return true;
    const char* start = buf_.data() + pos_;
    const char* newline = static_cast<const char*>(std::memchr(start, '\n', end_ - pos_));
    const size_t n = newline ? static_cast<size_t>(newline - start) + 1 : end_ - pos_;
    // Checked before the append, so a refused line keeps its earlier pieces: with limit 10000 and
    // full 8192-byte fills, a 12000-byte line leaves 8192 bytes in `line`.
    if (taken + n > limit) return false;
    line.append(start, n);
    taken += n;
    pos_ += n;
    if (newline) return true;
  }
}

IoResult<size_t> BufReader::read(char* buf, size_t size) {
  if (pos_ == end_) {
    if (size >= buf_.size()) return stream_.read(buf, size);
    if (!ORVO_TRY(fill())) return 0;
  }
  const size_t n = std::min(size, end_ - pos_);
  std::memcpy(buf, buf_.data() + pos_, n);
  pos_ += n;
  return n;
}

IoResult<void> BufReader::read_exact(char* buf, size_t size) {
  while (size > 0) {
    const size_t n = ORVO_TRY(read(buf, size));
    if (n == 0)
      return std::unexpected(IoError{IoError::Kind::UnexpectedEof, "unexpected end of file"});
    buf += n;
    size -= n;
  }
  return {};
}

}  // namespace web::http
