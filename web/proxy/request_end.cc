/*
 * Works out from a request's header lines how its body is delimited, then counts the bytes up to
 * the end of that body. check_head refuses heads of unclear shape and request_framing turns the
 * length and coding headers into a Framing; neither calls the other, so a caller that wants both
 * checks runs both. RequestEnd starts from that Framing and is a state machine fed through take.
 * Its state and counters live in the object, so a body may be cut into pieces at any byte. Done
 * and Broken are final: take accepts nothing more in either.
 */
#include "web/proxy/request_end.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "base/strings.h"
#include "base/utf8.h"

namespace browser::proxy {
namespace {

// Far beyond what any client writes; a longer chunk-size line or trailer is
// taken for an attempt to hide something in it.
constexpr size_t kSizeLineLimit = 4096;
// Bounds the whole trailer, not one line of it: its counter is never reset between trailer lines.
constexpr size_t kTrailerLimit = 65536;
// Sixteen hexadecimal digits overflow a 64-bit size; 18 decimal ones cannot.
constexpr size_t kMaxSizeDigits = 15;
// Eighteen nines are below 2^63, so a length that passes this bound fits its uint64_t.
constexpr size_t kMaxLengthDigits = 18;

constexpr std::string_view kUnclear = "요청 본문의 길이가 분명하지 않다";
constexpr std::string_view kUnclearHead = "요청 머리의 모양이 분명하지 않다";

// The blanks a header value may have around it and around its elements.
std::string_view trim_blanks(std::string_view s) {
  // Text of blanks alone leaves here, so the search from the back below always finds a character.
  // For "\t5 " both searches give 1, and the result is "5".
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") + 1 - first);
}

// A character of a token: a letter, a digit or one of !#$%&'*+-.^_`|~.
bool is_token_char(char c) {
  // Plain char may be signed; as unsigned, bytes from 0x80 up compare above 'z' and fall through
  // to the list, which holds none of them.
  const auto u = static_cast<unsigned char>(c);
  if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool clear_header_line(std::string_view line) {
  const size_t colon = line.find(':');
  // An empty name has to be refused here, since all_of is true for an empty range.
  if (colon == 0 || colon == std::string_view::npos) return false;
  return std::ranges::all_of(line.substr(0, colon), is_token_char);
}

bool holds_cr_or_nul(std::string_view s) {
  // The length 2 is needed: without it the literal would end at its NUL and only the carriage
  // return would be looked for.
  return s.find_first_of(std::string_view("\r\0", 2)) != std::string_view::npos;
}

}  // namespace

Result<void> check_head(std::string_view request_line,
                        const std::vector<std::string>& header_lines) {
  if (holds_cr_or_nul(request_line)) return fail(std::string(kUnclearHead));
  for (const std::string& line : header_lines) {
    if (holds_cr_or_nul(line) || !clear_header_line(line)) return fail(std::string(kUnclearHead));
  }
  return {};
}

std::string header_name(std::string_view line) {
  // Without a colon the whole line becomes the name. A blank before the colon stays in it, so
  // "Content-Length : 5" matches neither framing header; check_head is what refuses such a line.
  return utf8::ascii_lower(line.substr(0, line.find(':')));
}

// The result is a view into the line and is valid only as long as the line's text is.
std::string_view header_value(std::string_view line) {
  const size_t colon = line.find(':');
  return colon == std::string_view::npos ? std::string_view() : trim_blanks(line.substr(colon + 1));
}

// Gives at least one element: an empty value yields one empty string, and "a,,b" yields "a", ""
// and "b".
std::vector<std::string> value_elements(std::string_view value) {
  std::vector<std::string> out;
  while (true) {
    const size_t comma = value.find(',');
    out.emplace_back(trim_blanks(value.substr(0, comma)));
    if (comma == std::string_view::npos) return out;
    value.remove_prefix(comma + 1);
  }
}

Result<Framing> request_framing(const std::vector<std::string>& header_lines) {
  // Every element of every value of each header, in order.
  std::vector<std::string> lengths, codings;
  for (const std::string& line : header_lines) {
    const std::string name = header_name(line);
    std::vector<std::string>* into = name == "content-length"      ? &lengths
                                     : name == "transfer-encoding" ? &codings
                                                                   : nullptr;
    // An empty value still adds an element, so "Content-Length:" with nothing behind it reaches
    // the checks below instead of passing for a head without a body.
    if (into) std::ranges::move(value_elements(header_value(line)), std::back_inserter(*into));
  }
  if (!codings.empty()) {
    if (!lengths.empty()) return fail(std::string(kUnclear));
    // Empty elements don't count as codings: "chunked," still ends in chunked. If nothing else was
    // there the list is now empty, which must be tested before back() is used.
    std::erase(codings, "");
    if (codings.empty() || utf8::ascii_lower(codings.back()) != "chunked")
      return fail(std::string(kUnclear));
    return Framing{Framing::Kind::Chunked, 0};
  }
  if (lengths.empty()) return Framing{};
  for (const std::string& e : lengths) {
    // Repeated lengths are compared as text, so "7, 7" passes while "7, 07" is refused although
    // the numbers are equal.
    if (e.empty() || e.size() > kMaxLengthDigits || e != lengths.front() ||
        e.find_first_not_of("0123456789") != std::string::npos)
      return fail(std::string(kUnclear));
  }
  Framing out{Framing::Kind::Length, 0};
  // The result needs no check: the loop has left 1 to 18 decimal digits and nothing else.
  std::from_chars(lengths.front().data(), lengths.front().data() + lengths.front().size(),
                  out.length);
  return out;
}

RequestEnd::RequestEnd(Framing framing) {
  switch (framing.kind) {
    case Framing::Kind::None:
      state_ = State::Done;
      break;
    case Framing::Kind::Length:
      remaining_ = framing.length;
      // A zero length is done at once, so ended() holds even if no byte ever follows the head.
      state_ = remaining_ == 0 ? State::Done : State::Length;
      break;
    case Framing::Kind::Chunked:
      state_ = State::Size;
      break;
  }
}

// A count below bytes.size() means the request has ended or broken. A full count leaves it open or
// ended exactly there, which ended() tells.
size_t RequestEnd::take(std::string_view bytes) {
  size_t at = 0;
  while (at < bytes.size() && state_ != State::Done && state_ != State::Broken) {
    if (state_ == State::Length || state_ == State::Data) {
      // The minimum is taken in 64 bits, before the cast, so a large remainder isn't cut where
      // size_t is narrower. remaining_ is above zero in both states, so each pass moves on.
      const size_t n = static_cast<size_t>(std::min<uint64_t>(remaining_, bytes.size() - at));
      at += n;
      remaining_ -= n;
      if (remaining_ == 0) state_ = state_ == State::Length ? State::Done : State::DataCr;
      continue;
    }
    const char c = bytes[at];
    // Refusal is the default: a case that breaks out without setting next ends in Broken.
    State next = State::Broken;
    switch (state_) {
      case State::Size:
      case State::SizeSpace:
      case State::Extension:
        // Counts the digits, blanks, extension and carriage return of one size line together.
        if (++line_bytes_ > kSizeLineLimit) break;
        // Digits count only in Size, so in "4 4" the second 4, met in SizeSpace, is refused.
        if (state_ == State::Size && orvo::util::hex_digit_value(c) >= 0) {
          if (++size_digits_ > kMaxSizeDigits) break;
          // remaining_ is zero when a size line begins, as the chunk before was counted down to
          // it. "1A" gives 1, then 1 * 16 + 10 = 26.
          remaining_ = remaining_ * 16 + static_cast<uint64_t>(orvo::util::hex_digit_value(c));
          next = State::Size;
        } else if (size_digits_ == 0) {
          break;
        } else if (c == '\r') {
          next = State::SizeLf;
        } else if (state_ == State::Extension) {
          next = c == '\n' ? State::Broken : State::Extension;
        } else if (c == ';') {
          next = State::Extension;
        } else if (c == ' ' || c == '\t') {
          next = State::SizeSpace;
        }
        break;
      case State::SizeLf:
        if (c != '\n') break;
        // A chunk of size zero is the last one; what follows it is the trailer, not data.
        next = remaining_ == 0 ? State::TrailerStart : State::Data;
        size_digits_ = line_bytes_ = 0;
        break;
      case State::DataCr:
        if (c == '\r') next = State::DataLf;
        break;
      case State::DataLf:
        if (c == '\n') next = State::Size;
        break;
      case State::TrailerStart:
      case State::Trailer:
        if (++trailer_bytes_ > kTrailerLimit) break;
        // A carriage return at the start of a line opens the blank line that ends the body; later
        // in a line it only ends that trailer line.
        if (c == '\r')
          next = state_ == State::TrailerStart ? State::EndLf : State::TrailerLf;
        else if (c != '\n')
          next = State::Trailer;
        break;
      case State::TrailerLf:
        if (c == '\n') next = State::TrailerStart;
        break;
      case State::EndLf:
        if (c == '\n') next = State::Done;
        break;
      default:
        break;
    }
    state_ = next;
    // The byte that broke the form isn't counted, so the caller is told only of the bytes before
    // it.
    if (next != State::Broken) ++at;
  }
  return at;
}

}  // namespace browser::proxy
