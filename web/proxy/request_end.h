// Where a request that the proxy sends on ends, so that nothing a client
// writes behind it goes along: the body its head declares (HTTP/1.1
// message framing).
//   header_name(line): the lower-cased name of a header line.
//   request_framing(header_lines): no body, a length (Content-Length) or
//     chunks (Transfer-Encoding whose last coding is chunked); an error for
//     a head that two readers could take two ways: both headers, lengths
//     that differ or are no number, a last coding other than chunked.
//   RequestEnd: fed what the client sends after the head, in pieces as they
//     come: take(bytes) gives how many of them belong to the request. Once
//     ended() nothing more does; once broken() (chunks out of shape, a
//     chunk line or trailer past its bound) nothing more is passed on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace browser::proxy {

struct Framing {
  enum class Kind { None, Length, Chunked };
  Kind kind = Kind::None;
  uint64_t length = 0;  // for Length
};

std::string header_name(std::string_view line);
Result<Framing> request_framing(const std::vector<std::string>& header_lines);

class RequestEnd {
 public:
  explicit RequestEnd(Framing framing);
  size_t take(std::string_view bytes);
  bool ended() const { return state_ == State::Done; }
  bool broken() const { return state_ == State::Broken; }

 private:
  enum class State {
    Length,     // counting down the declared length
    Size,       // the hexadecimal size of a chunk
    SizeSpace,  // blanks after it
    Extension,  // ";name=value" after it
    SizeLf,     // the line feed after the size line's carriage return
    Data,       // the chunk's bytes
    DataCr,     // the line end after them
    DataLf,
    TrailerStart,  // a trailer line, or the blank line that ends the body
    Trailer,
    TrailerLf,
    EndLf,  // the line feed of the blank line
    Done,
    Broken,
  };
  State state_;
  uint64_t remaining_ = 0;  // of the length or the chunk
  size_t size_digits_ = 0;
  size_t line_bytes_ = 0;     // of the chunk-size line so far
  size_t trailer_bytes_ = 0;  // of the trailer so far
};

}  // namespace browser::proxy
