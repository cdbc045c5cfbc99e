/*
 * Appends text to the transcript's list of lines and escapes control characters on the way. The
 * paragraph functions build the margins of the first and the later rows and pass them to
 * push_wrapped_rows, which escapes and wraps. Ready lines go through push_line, which escapes but
 * does not wrap. Text is tested with has_controls first and rewritten only when that finds
 * something.
 */
#include "tui/view/lines.h"

#include <cstdio>

#include "base/utf8.h"
#include "tui/wrap/wrap_spans.h"

namespace tui::view {
namespace {

// Judges decoded code points, while has_controls judges bytes. Both must agree on what a control
// is, or a text would be flagged and then left unescaped.
bool is_control(char32_t c, bool layout) {
  if (layout && (c == '\t' || c == '\n')) return false;
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Copies of the spans with their controls escaped; the spans themselves when
// none has any (the common case costs one scan and no copy).
const Spans& safe_spans(const Spans& spans, Spans& storage, bool layout) {
  // The result refers to either `spans` or `storage`, so both must outlive its use, and each call
  // needs a storage of its own.
  bool any = false;
  for (const auto& s : spans) any = any || has_controls(s.content, layout);
  if (!any) return spans;
  storage = spans;
  for (auto& s : storage)
    if (has_controls(s.content, layout)) s.content = escape_controls(s.content, layout);
  return storage;
}

}  // namespace

bool has_controls(std::string_view text, bool layout) {
  bool wide = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 && !(layout && (b == '\t' || b == '\n'))) return true;
    if (b == 0x7F) return true;
    // U+0080 to U+009F are the bytes C2 80 to C2 9F, so C2 alone decides nothing: C2 9B is a
    // control, C2 A0 a no-break space.
    if (b == 0xC2 && i + 1 < text.size()) {
      const auto n = static_cast<unsigned char>(text[i + 1]);
      if (n >= 0x80 && n <= 0x9F) return true;
    }
    // Pure ASCII is valid UTF-8, so only a byte of 0x80 or more calls for the validity check.
    wide = wide || b >= 0x80;
  }
  // A stray byte of a broken sequence is written as U+FFFD, never raw.
  return wide && !utf8::is_valid(text);
}

std::string escape_controls(std::string_view text, bool layout) {
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    // next() moves i past the character, which leaves its source bytes at [at, i).
    const char32_t c = utf8::next(text, i);
    if (is_control(c, layout)) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%04X}", static_cast<unsigned>(c));
      out += buf;
    } else if (c == utf8::kReplacement) {
      // A broken sequence decodes to U+FFFD; copying its source bytes instead would let them
      // through raw.
      utf8::append(out, c);
    } else {
      out.append(text.substr(at, i - at));
    }
  }
  return out;
}

void push_wrapped_rows(Lines& lines, const Spans& spans, size_t width, const Spans& first,
                       const Spans& continuation) {
  // Only the text keeps tab and line feed. In the two prefixes they are escaped, since they would
  // upset the margin.
  Spans a, b, c;
  for (auto& row : wrap::wrap_spans(safe_spans(spans, a, true), width, safe_spans(first, b, false),
                                    safe_spans(continuation, c, false)))
    lines.push_back(wrap::to_line(std::move(row)));
}

void push_wrapped_paragraph(Lines& lines, const Spans& spans, size_t width, const Spans& prefix,
                            const std::optional<term::Span>& continuation) {
  Spans first{term::Span(std::string(kIndent))};
  first.insert(first.end(), prefix.begin(), prefix.end());
  Spans cont{term::Span(std::string(kIndent))};
  if (continuation) cont.push_back(*continuation);
  push_wrapped_rows(lines, spans, width, first, cont);
}

void push_prefixed_paragraph(Lines& lines, const Spans& spans, size_t width, const Spans& prefix) {
  push_wrapped_rows(lines, spans, width, prefix, {term::Span(std::string(kIndent))});
}

// Tab and line feed are escaped too, because nothing wraps this line afterwards and it has to stay
// one row.
void push_line(Lines& lines, term::Line line) {
  for (auto& s : line.spans)
    if (has_controls(s.content, false)) s.content = escape_controls(s.content, false);
  lines.push_back(std::move(line));
}

void push_indented_block(Lines& lines, std::vector<term::Line> block) {
  for (auto& l : block) {
    l.spans.insert(l.spans.begin(), term::Span(std::string(kIndent)));
    push_line(lines, std::move(l));
  }
}

void push_blank(Lines& lines) {
  lines.emplace_back();
}

void push_unique_entry(std::vector<std::string>& seen, size_t width, Lines& lines, std::string text,
                       const term::Style& style, std::string_view prefix) {
  if (text.empty()) return;
  for (const auto& s : seen)
    if (s == text) return;
  // Copied into the list before the text is moved into its span below.
  seen.push_back(text);
  push_wrapped_paragraph(lines, {term::Span(std::move(text), style)}, width,
                         {term::Span(std::string(prefix), style)}, term::Span("  "));
}

}  // namespace tui::view
