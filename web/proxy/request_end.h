// How the proxy reads a request head, and where a request that it sends on
// ends, so that nothing a client writes behind it goes along (HTTP/1.1
// message framing). Header lines come without their line ends.
//   check_head(request_line, header_lines): an error for a head that a
//     reader further on could take another way than this one: a carriage
//     return or a NUL anywhere, a line that begins with a blank (a folded
//     value, or a blank line before the first header), a line without a
//     colon, or a name before the colon that is not a token (no blank
//     between name and colon, nothing trimmed away).
//   header_name(line): the lower-cased name of a header line.
//   header_value(line): its value without the spaces and tabs around it.
//   value_elements(value): the comma-separated elements of a value, each
//     without the spaces and tabs around it.
//   request_framing(header_lines): no body, a length (Content-Length) or
//     chunks (Transfer-Encoding whose last coding is chunked); an error for
//     a head that two readers could take two ways: both headers, lengths
//     that differ or are no number, a last coding other than chunked.
//     Values lose spaces and tabs around them and their elements, nothing
//     else.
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

Result<void> check_head(std::string_view request_line,
                        const std::vector<std::string>& header_lines);
std::string header_name(std::string_view line);
std::string_view header_value(std::string_view line);
std::vector<std::string> value_elements(std::string_view value);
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
