#include "web/proxy/request_end.h"

#include <algorithm>
#include <charconv>

#include "base/strings.h"
#include "base/utf8.h"

namespace browser::proxy {
namespace {

// Far beyond what any client writes; a longer chunk-size line or trailer is
// taken for an attempt to hide something in it.
constexpr size_t kSizeLineLimit = 4096;
constexpr size_t kTrailerLimit = 65536;
// Sixteen hexadecimal digits overflow a 64-bit size; 18 decimal ones cannot.
constexpr size_t kMaxSizeDigits = 15;
constexpr size_t kMaxLengthDigits = 18;

constexpr std::string_view kUnclear = "요청 본문의 길이가 분명하지 않다";

std::string_view header_value(std::string_view line) {
  const size_t colon = line.find(':');
  return colon == std::string_view::npos ? std::string_view() : utf8::trim(line.substr(colon + 1));
}

// The comma-separated elements of header values, blanks around them gone.
std::vector<std::string> elements(const std::vector<std::string_view>& values) {
  std::vector<std::string> out;
  for (std::string_view v : values) {
    while (true) {
      const size_t comma = v.find(',');
      out.emplace_back(utf8::trim(v.substr(0, comma)));
      if (comma == std::string_view::npos) break;
      v.remove_prefix(comma + 1);
    }
  }
  return out;
}

}  // namespace

std::string header_name(std::string_view line) {
  return utf8::ascii_lower(utf8::trim(line.substr(0, line.find(':'))));
}

Result<Framing> request_framing(const std::vector<std::string>& header_lines) {
  std::vector<std::string_view> lengths, codings;
  for (const std::string& line : header_lines) {
    const std::string name = header_name(line);
    if (name == "content-length") lengths.push_back(header_value(line));
    if (name == "transfer-encoding") codings.push_back(header_value(line));
  }
  if (!codings.empty()) {
    if (!lengths.empty()) return fail(std::string(kUnclear));
    std::vector<std::string> list = elements(codings);
    std::erase(list, "");
    if (list.empty() || utf8::ascii_lower(list.back()) != "chunked")
      return fail(std::string(kUnclear));
    return Framing{Framing::Kind::Chunked, 0};
  }
  if (lengths.empty()) return Framing{};
  const std::vector<std::string> list = elements(lengths);
  for (const std::string& e : list) {
    if (e.empty() || e.size() > kMaxLengthDigits || e != list.front() ||
        e.find_first_not_of("0123456789") != std::string::npos)
      return fail(std::string(kUnclear));
  }
  Framing out{Framing::Kind::Length, 0};
  std::from_chars(list.front().data(), list.front().data() + list.front().size(), out.length);
  return out;
}

RequestEnd::RequestEnd(Framing framing) {
  switch (framing.kind) {
    case Framing::Kind::None:
      state_ = State::Done;
      break;
    case Framing::Kind::Length:
      remaining_ = framing.length;
      state_ = remaining_ == 0 ? State::Done : State::Length;
      break;
    case Framing::Kind::Chunked:
      state_ = State::Size;
      break;
  }
}

size_t RequestEnd::take(std::string_view bytes) {
  size_t at = 0;
  while (at < bytes.size() && state_ != State::Done && state_ != State::Broken) {
    if (state_ == State::Length || state_ == State::Data) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(remaining_, bytes.size() - at));
      at += n;
      remaining_ -= n;
      if (remaining_ == 0) state_ = state_ == State::Length ? State::Done : State::DataCr;
      continue;
    }
    const char c = bytes[at];
    State next = State::Broken;
    switch (state_) {
      case State::Size:
      case State::SizeSpace:
      case State::Extension:
        if (++line_bytes_ > kSizeLineLimit) break;
        if (state_ == State::Size && orvo::util::hex_digit_value(c) >= 0) {
          if (++size_digits_ > kMaxSizeDigits) break;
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
    if (next != State::Broken) ++at;
  }
  return at;
}

}  // namespace browser::proxy
