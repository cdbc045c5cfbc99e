// Fuzz target: text masking, whole and in pieces. Text with nothing masked
// comes back byte for byte when it is UTF-8. The window masker, fed the text
// in pieces with small windows, holds no more than its limit and changes
// nothing in a text without secrets; the stream masker, fed the same pieces
// with small windows, reports updates that rebuild its output, covers no more
// than it was given and ends with the text masked as a whole. Masked stretch
// by stretch where a secret may run across lines and line by line elsewhere,
// the text is masked as a whole; its last line, read alone, is the last line
// of the text masked as a whole when no line was taken in by another. The
// trace of a short text's masking holds stretches in order and apart, and
// the text with each stretch's output in its place is the masked text.
// Pieces end after each 0x01 byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/utf8.h"
#include "mask/line.h"
#include "mask/stream.h"
#include "mask/text.h"
#include "mask/trace.h"
#include "mask/window.h"
#include "mask/zones.h"

namespace {

constexpr mask::WindowSizes kSmall{.window = 64, .lookahead = 48, .hold_limit = 4096};

// The end of the piece that starts at `start`.
size_t piece_end(std::string_view text, size_t start) {
  const size_t cut = text.find('\x01', start);
  return cut == std::string_view::npos ? text.size() : cut + 1;
}

void check_window(std::string_view text) {
  mask::WindowMasker window(kSmall);
  std::string out;
  for (size_t start = 0; start < text.size();) {
    const size_t end = piece_end(text, start);
    window.push(text.substr(start, end - start), out);
    if (window.held() > kSmall.hold_limit + (end - start)) __builtin_trap();
    start = end;
  }
  window.finish(out);
  if (!window.changed() && out != text) __builtin_trap();
}

void check_stream(std::string_view text, const mask::Masked& whole) {
  mask::StreamMasker stream(kSmall);
  std::string shown;
  const auto apply = [&](const mask::StreamMasker::Update& u) {
    if (u.kind == mask::StreamMasker::Update::Kind::None) return;
    if (u.keep > shown.size()) __builtin_trap();
    if (u.kind == mask::StreamMasker::Update::Kind::Append && u.keep != shown.size())
      __builtin_trap();
    shown.resize(u.keep);
    shown += u.text;
  };
  for (size_t start = 0; start < text.size();) {
    const size_t end = piece_end(text, start);
    const mask::StreamMasker::Update u = stream.push(text.substr(start, end - start));
    apply(u);
    // What the update changed; the whole is compared at the end.
    const std::string_view output = stream.output();
    const size_t from = u.kind == mask::StreamMasker::Update::Kind::None ? output.size() : u.keep;
    if (output.size() != shown.size() || output.substr(from) != shown.substr(from))
      __builtin_trap();
    if (stream.committed() > end) __builtin_trap();
    start = end;
  }
  apply(stream.finish());
  if (shown != stream.output() || shown != whole.text) __builtin_trap();
}

// The start of the last line of a text and the number of its lines, as a
// reader that splits after each "\n" counts them.
std::pair<size_t, size_t> last_line(std::string_view text) {
  size_t start = 0, lines = 0;
  for (size_t at = 0; at < text.size();) {
    start = at;
    ++lines;
    const size_t nl = text.find('\n', at);
    at = nl == std::string_view::npos ? text.size() : nl + 1;
  }
  return {start, lines};
}

void check_last_line(std::string_view text, std::string_view whole) {
  const auto [begin, lines] = last_line(text);
  const auto [whole_begin, whole_lines] = last_line(whole);
  if (lines == 0 || lines != whole_lines) return;
  std::string_view want = whole.substr(whole_begin);
  if (want.ends_with('\n')) {
    want.remove_suffix(1);
    if (want.ends_with('\r')) want.remove_suffix(1);
  }
  if (mask::masked_line(text, begin) != want) __builtin_trap();
}

void check_trace(std::string_view text, std::string_view masked) {
  const mask::Traced t = mask::mask_traced(text);
  if (t.masked.text != masked) __builtin_trap();
  std::string rebuilt;
  size_t at = 0, out = 0;
  for (const mask::Trace::Span& s : t.trace.spans()) {
    if (s.from < at || s.to <= s.from || s.out_from < out || s.out_to < s.out_from ||
        s.out_to > masked.size())
      __builtin_trap();
    rebuilt += text.substr(at, s.from - at);
    rebuilt += masked.substr(s.out_from, s.out_to - s.out_from);
    at = s.to;
    out = s.out_to;
  }
  if (at > text.size()) __builtin_trap();
  rebuilt += text.substr(at);
  if (rebuilt != masked) __builtin_trap();
  // A line end kept is a line end of both texts, in order, and a masked
  // line is placed at a line the input has.
  const mask::Trace::LineEnd* before = nullptr;
  for (const mask::Trace::LineEnd& l : t.trace.line_ends()) {
    if ((before && (l.in <= before->in || l.out <= before->out)) || l.in >= text.size() ||
        l.out >= masked.size() || text[l.in] != '\n' || masked[l.out] != '\n')
      __builtin_trap();
    before = &l;
  }
  for (const mask::MaskedLine& line : mask::masked_lines(text))
    if (line.from >= text.size() || (line.from > 0 && text[line.from - 1] != '\n'))
      __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const mask::Masked whole = mask::mask_text(input);
  if (whole.count == 0 && utf8::is_valid(input) && whole.text != input) __builtin_trap();
  if (whole.count > 0 && whole.kinds.empty()) __builtin_trap();
  (void)mask::is_placeholder_value(input);
  check_stream(input, whole);

  // The window masker takes UTF-8 in whole characters (0x01 cuts none).
  const std::string text = utf8::make_valid(input);
  check_window(text);
  // Masked stretch by stretch and line by line, the text is masked as a whole.
  const std::string masked = mask::mask_text(text).text;
  if (mask::mask_in_parts(text) != masked) __builtin_trap();
  check_last_line(text, masked);
  // Up to the fuzzer's own input size only: the growth checks' long inputs
  // time the masking, and this would only add one more of it.
  if (text.size() <= 4096) check_trace(text, masked);
  return 0;
}
