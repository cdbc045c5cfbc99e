// Fuzz target: the terminal input decoder. The bytes are fed whole, then
// again in pieces of one to eight bytes (the first byte picks the length);
// without a pause between them the pieces give the same events as the
// whole. After a pause nothing but an unfinished paste waits, and every
// paste holds UTF-8.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "base/utf8.h"
#include "tui/term/decoder.h"

namespace term = tui::term;

namespace {

void take_all(term::Decoder& d, std::vector<term::Event>& out) {
  while (std::optional<term::Event> e = d.next()) out.push_back(*std::move(e));
}

void finish(term::Decoder& d, std::vector<term::Event>& out) {
  take_all(d, out);
  while (std::optional<term::Event> e = d.next_after_pause()) out.push_back(*std::move(e));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte: the piece length and whether a cursor report is awaited.
  const size_t piece = data[0] % 8 + 1;
  const bool cursor = data[0] & 0x80;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  term::Decoder whole;
  whole.expect_cursor_report(cursor);
  std::vector<term::Event> all;
  whole.feed(bytes);
  finish(whole, all);
  if (whole.waiting()) __builtin_trap();

  term::Decoder cut;
  cut.expect_cursor_report(cursor);
  std::vector<term::Event> pieces;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    cut.feed(bytes.substr(at, piece));
    take_all(cut, pieces);
  }
  finish(cut, pieces);
  if (pieces != all) __builtin_trap();

  for (const term::Event& e : all) {
    if (const auto* paste = std::get_if<term::PasteEvent>(&e);
        paste && !utf8::is_valid(paste->text))
      __builtin_trap();
  }
  return 0;
}
