/*
 * Splits buffered terminal input into events. Decoder::feed appends bytes; take then continues a
 * paste, drops the rest of an overlong sequence, or hands the unread bytes to parse, which picks
 * the plain, CSI or SS3 parser by the first two bytes. The parsers keep nothing between calls:
 * their result says how many bytes to consume, and only Decoder moves the read position. An
 * unfinished sequence is therefore parsed again from its start once more bytes have come.
 */
#include "tui/term/decoder.h"

#include <charconv>
#include <vector>

#include "base/utf8.h"

namespace tui::term {
namespace {

constexpr char kEsc = '\x1b';
constexpr std::string_view kPasteEnd = "\x1b[201~";
// A control sequence longer than this is no key: it is dropped whole, through
// its final byte, however it arrives.
constexpr size_t kMaxSequence = 64;

struct Parsed {
  // Overlong: `used` bytes of a control sequence too long for a key whose
  // rest (parameter, intermediate and final bytes) is still to come.
  enum Kind { Done, Incomplete, Skip, PasteStart, Overlong } kind = Skip;
  // Counted from the start of the view given to the parser; 0 when Incomplete, so the bytes stay
  // unread.
  size_t used = 0;
  Event event;
  bool in_intermediates = false;  // Overlong: past its parameter bytes
};

Parsed done(Event e, size_t used) {
  return {Parsed::Done, used, std::move(e)};
}
Parsed incomplete() {
  return {Parsed::Incomplete, 0, {}};
}
Parsed skip(size_t used) {
  return {Parsed::Skip, used, {}};
}

KeyEvent key(KeyCode code, KeyMods mods = keymod::kNone, char32_t ch = 0) {
  return KeyEvent{code, ch, mods, KeyKind::Press};
}

// Only key events take the modifier; other results pass through unchanged.
Parsed with_alt(Parsed p) {
  if (p.kind == Parsed::Done)
    if (auto* k = std::get_if<KeyEvent>(&p.event)) k->mods |= keymod::kAlt;
  return p;
}

// One character or control byte, not ESC.
Parsed parse_plain(std::string_view s, bool paused) {
  const auto b = static_cast<unsigned char>(s[0]);
  if (b < 0x80) {
    switch (b) {
      case '\r':
        return done(key(KeyCode::Enter), 1);
      case '\t':
        return done(key(KeyCode::Tab), 1);
      case '\n':
        return done(key(KeyCode::Char, keymod::kCtrl, 'j'), 1);
      case 0x7F:
      case 0x08:
        return done(key(KeyCode::Backspace), 1);
      case 0x00:
        return done(key(KeyCode::Char, keymod::kCtrl, ' '), 1);
      default:
        break;
    }
    // Must come after the switch, or Tab (0x09) would become Ctrl+i. 0x03 gives 'a' + 3 - 1 = 'c'.
    if (b >= 0x01 && b <= 0x1A) return done(key(KeyCode::Char, keymod::kCtrl, 'a' + b - 1), 1);
    if (b >= 0x1C && b <= 0x1F) return done(key(KeyCode::Char, keymod::kCtrl, '4' + b - 0x1C), 1);
    return done(key(KeyCode::Char, keymod::kNone, b), 1);
  }
  // The start of a character whose other bytes are still to come.
  if (!paused && utf8::unfinished_tail(s) == s.size()) return incomplete();
  // After a pause a cut-off character is decoded as it stands; i ends as the number of bytes it
  // took.
  size_t i = 0;
  const char32_t c = utf8::next(s, i);
  return done(key(KeyCode::Char, keymod::kNone, c), i);
}

// "m" or "m:e" of the xterm and kitty forms: modifiers plus one, and the kind.
void read_mods(std::string_view param, KeyEvent& k) {
  // from_chars leaves its target alone when there are no digits, so an empty parameter means no
  // modifiers and a press.
  unsigned m = 1, e = 1;
  const size_t colon = param.find(':');
  std::from_chars(param.data(), param.data() + std::min(colon, param.size()), m);
  if (colon != param.npos)
    std::from_chars(param.data() + colon + 1, param.data() + param.size(), e);
  // "5" gives bits 4, Ctrl; "8" gives bits 7, Shift, Alt and Ctrl. A parameter of 0 must not wrap
  // around and set every modifier.
  const unsigned bits = m > 0 ? m - 1 : 0;
  if (bits & 1) k.mods |= keymod::kShift;
  if (bits & 2) k.mods |= keymod::kAlt;
  if (bits & 4) k.mods |= keymod::kCtrl;
  if (bits & 8) k.mods |= keymod::kSuper;
  k.kind = e == 2 ? KeyKind::Repeat : e == 3 ? KeyKind::Release : KeyKind::Press;
}

// Returns at least one element, an empty one for empty input, so callers may read p[0] without a
// check.
std::vector<std::string_view> split_params(std::string_view p) {
  std::vector<std::string_view> out;
  for (size_t start = 0;;) {
    const size_t at = p.find(';', start);
    out.push_back(p.substr(start, at == p.npos ? p.npos : at - start));
    if (at == p.npos) return out;
    start = at + 1;
  }
}

// Reads up to the first non-digit, so "97:65" is 97; no digits or a value too large gives 0.
unsigned number(std::string_view s) {
  unsigned n = 0;
  std::from_chars(s.data(), s.data() + s.size(), n);
  return n;
}

// A key reported by its code point ("CSI u", "CSI 27;m;c~").
std::optional<KeyEvent> key_from_code(unsigned code) {
  switch (code) {
    case 13:
      return key(KeyCode::Enter);
    case 9:
      return key(KeyCode::Tab);
    case 27:
      return key(KeyCode::Esc);
    case 8:
    case 127:
      return key(KeyCode::Backspace);
    default:
      break;
  }
  // Control codes without a key of their own, surrogates and values past U+10FFFF are not
  // characters; parse_csi drops the sequence.
  if (code < 0x20 || (code >= 0x7F && code <= 0x9F) || code > 0x10FFFF ||
      (code >= 0xD800 && code <= 0xDFFF))
    return std::nullopt;
  return key(KeyCode::Char, keymod::kNone, code);
}

std::optional<KeyEvent> key_from_tilde(unsigned n) {
  switch (n) {
    case 1:
    case 7:
      return key(KeyCode::Home);
    case 2:
      return key(KeyCode::Insert);
    case 3:
      return key(KeyCode::Delete);
    case 4:
    case 8:
      return key(KeyCode::End);
    case 5:
      return key(KeyCode::PageUp);
    case 6:
      return key(KeyCode::PageDown);
    default:
      break;
  }
  // F1..F12 have gaps in their numbering.
  static constexpr unsigned kF[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
  // The place in the table gives the key: 15 is at index 4, so F5, and 24 at index 11, so F12.
  for (unsigned i = 0; i < std::size(kF); ++i)
    if (kF[i] == n) return key(KeyCode::F, keymod::kNone, i + 1);
  return std::nullopt;
}

std::optional<KeyEvent> key_from_letter(char final) {
  switch (final) {
    case 'A':
      return key(KeyCode::Up);
    case 'B':
      return key(KeyCode::Down);
    case 'C':
      return key(KeyCode::Right);
    case 'D':
      return key(KeyCode::Left);
    case 'H':
      return key(KeyCode::Home);
    case 'F':
      return key(KeyCode::End);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return key(KeyCode::F, keymod::kNone, final - 'P' + 1);
    default:
      return std::nullopt;
  }
}

// Shift+Tab is reported in two ways; both become BackTab with Shift.
KeyEvent normalise(KeyEvent k) {
  if (k.code == KeyCode::Tab && (k.mods & keymod::kShift)) k.code = KeyCode::BackTab;
  if (k.code == KeyCode::BackTab) k.mods |= keymod::kShift;
  return k;
}

// Expects s to begin with "ESC [". Walks over parameter bytes, then intermediate bytes, then one
// final byte that selects the key. Each key found goes through normalise; a well-formed sequence
// that names nothing is skipped with its final byte.
Parsed parse_csi(std::string_view s, bool paused, bool expect_cursor) {
  const auto unfinished = [&] {
    // A pause after "ESC [": the user typed Alt+[.
    return paused ? done(key(KeyCode::Char, keymod::kAlt, '['), 2) : incomplete();
  };
  size_t i = 2;
  // The old mouse report: three raw bytes follow "ESC [M".
  if (i < s.size() && s[i] == 'M') return s.size() >= 6 ? done(MouseEvent{}, 6) : unfinished();
  while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3F) ++i;
  const size_t params_end = i;
  while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F) ++i;
  // i counts the bytes before the final one, "ESC [" included. This test precedes the one for
  // unfinished input so that a long sequence is dropped whether or not its end has arrived.
  if (i > kMaxSequence) {
    if (i >= s.size()) return {Parsed::Overlong, i, {}, i > params_end};
    return skip(s[i] >= 0x40 && s[i] <= 0x7E ? i + 1 : i);
  }
  if (i >= s.size()) return unfinished();
  const char final = s[i];
  // The stray byte is not consumed, because it may be a key itself or the ESC of the next
  // sequence.
  if (final < 0x40 || final > 0x7E) return skip(i);
  const size_t used = i + 1;
  const std::string_view params = s.substr(2, i - 2);
  if (params.starts_with('<'))
    return (final == 'M' || final == 'm') ? done(MouseEvent{}, used) : skip(used);
  const auto p = split_params(params);

  std::optional<KeyEvent> k;
  switch (final) {
    case '~': {
      const unsigned n = number(p[0]);
      if (n == 200) return {Parsed::PasteStart, used, {}};
      // In "27;5;13~" the third parameter is the key, 13 for Enter, and the second its modifiers,
      // read below as for the other "~" keys.
      if (n == 27 && p.size() >= 3) {
        k = key_from_code(number(p[2]));
      } else {
        k = key_from_tilde(n);
      }
      if (k && p.size() >= 2) read_mods(p[1], *k);
      break;
    }
    case 'u':
      k = key_from_code(number(p[0]));
      if (k && p.size() >= 2) read_mods(p[1], *k);
      break;
    case 'Z':
      k = key(KeyCode::BackTab);
      break;
    case 'I':
      return done(FocusEvent{true}, used);
    case 'O':
      return done(FocusEvent{false}, used);
    case 'R':
      // "1;5R" may be Ctrl+F3 or row 1, column 5, and expect_cursor decides. A row other than 1
      // cannot be F3 with modifiers, so it is a position even when none is awaited.
      if (p.size() == 2 && (expect_cursor || number(p[0]) != 1)) {
        const unsigned row = number(p[0]), col = number(p[1]);
        // Positions arrive counted from 1. Zero would wrap when 1 is subtracted, and 0x10000 is
        // the largest value whose result, 65535, still fits.
        if (row == 0 || col == 0 || row > 0x10000 || col > 0x10000) return skip(used);
        return done(
            CursorPositionEvent{static_cast<uint16_t>(col - 1), static_cast<uint16_t>(row - 1)},
            used);
      }
      [[fallthrough]];
    default:
      k = key_from_letter(final);
      if (k && p.size() >= 2) read_mods(p[1], *k);
      break;
  }
  if (!k) return skip(used);
  return done(normalise(*k), used);
}

Parsed parse_ss3(std::string_view s, bool paused) {
  if (s.size() < 3) return paused ? done(key(KeyCode::Char, keymod::kAlt, 'O'), 2) : incomplete();
  if (s[2] == 'M') return done(key(KeyCode::Enter), 3);  // keypad Enter
  if (const auto k = key_from_letter(s[2])) return done(*k, 3);
  return skip(3);
}

// Reads one item from the front of s, which must not be empty. With paused set, a lone ESC or a
// cut-off sequence becomes a key instead of Incomplete.
Parsed parse(std::string_view s, bool paused, bool expect_cursor) {
  if (s[0] != kEsc) return parse_plain(s, paused);
  if (s.size() == 1) return paused ? done(key(KeyCode::Esc), 1) : incomplete();
  switch (s[1]) {
    case '[':
      return parse_csi(s, paused, expect_cursor);
    case 'O':
      return parse_ss3(s, paused);
    case kEsc: {
      // ESC before a sequence: the sequence's key with Alt.
      Parsed inner = parse(s.substr(1), paused, expect_cursor);
      // Nothing is consumed yet, so the leading ESC waits together with the sequence after it.
      if (inner.kind == Parsed::Incomplete) return inner;
      if (inner.kind == Parsed::Done && std::holds_alternative<KeyEvent>(inner.event)) {
        inner.used += 1;
        return with_alt(std::move(inner));
      }
      // A paste start, a report or a dropped sequence cannot carry Alt. Only the first ESC is
      // used, as Esc, and the rest is parsed afresh on the next round.
      return done(key(KeyCode::Esc), 1);
    }
    default: {
      Parsed inner = parse_plain(s.substr(1), paused);
      if (inner.kind != Parsed::Done) return inner;
      inner.used += 1;
      return with_alt(std::move(inner));
    }
  }
}

}  // namespace

void Decoder::feed(std::string_view bytes) {
  // Drop what was read once it is most of the buffer.
  if (pos_ > 4096 && pos_ * 2 > buf_.size()) {
    // Fewer bytes are moved here than have been read, which keeps the cost of erasing in
    // proportion to the input.
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  buf_.append(bytes);
}

std::optional<Event> Decoder::take_paste() {
  const std::string_view rest = std::string_view(buf_).substr(pos_);
  const size_t end = rest.find(kPasteEnd);
  if (end == rest.npos) {
    // Keep only what may be the start of the end marker.
    const size_t keep = std::min(rest.size(), kPasteEnd.size() - 1);
    paste_.append(rest.substr(0, rest.size() - keep));
    pos_ += rest.size() - keep;
    return std::nullopt;
  }
  paste_.append(rest.substr(0, end));
  pos_ += end + kPasteEnd.size();
  in_paste_ = false;
  // Made valid only once the paste is complete; done piece by piece, a character split between two
  // reads would be damaged.
  PasteEvent e{utf8::make_valid(paste_)};
  paste_.clear();
  return e;
}

// Carries on the walk of parse_csi over bytes fed later. dropping_ becomes No when the sequence
// ends; if the bytes run out first it stays set for the next call.
void Decoder::drop_overlong_rest() {
  while (pos_ < buf_.size()) {
    const auto b = static_cast<unsigned char>(buf_[pos_]);
    // Once an intermediate byte was seen, a parameter byte no longer belongs to the sequence: it
    // ends the drop and stays unread.
    if (dropping_ == Dropping::Params && b >= 0x30 && b <= 0x3F) {
      ++pos_;
      continue;
    }
    if (b >= 0x20 && b <= 0x2F) {
      dropping_ = Dropping::Intermediates;
      ++pos_;
      continue;
    }
    if (b >= 0x40 && b <= 0x7E) ++pos_;  // its final byte
    dropping_ = Dropping::No;
    return;
  }
}

// Loops until there is an event or nothing more can be read, since skipped sequences and the start
// of a paste yield no event. Every round that goes on has consumed bytes, so the loop ends.
std::optional<Event> Decoder::take(bool paused) {
  for (;;) {
    // Comes before all parsing, so key sequences inside a paste stay text, and a pause does not
    // end the paste.
    if (in_paste_) return take_paste();
    if (dropping_ != Dropping::No) {
      drop_overlong_rest();
      // A pause ends the sequence.
      if (dropping_ != Dropping::No && !paused) return std::nullopt;
      dropping_ = Dropping::No;
    }
    // parse reads the first byte unchecked, so an empty rest has to stop here.
    if (pos_ >= buf_.size()) return std::nullopt;
    const Parsed p = parse(std::string_view(buf_).substr(pos_), paused, expect_cursor_);
    switch (p.kind) {
      case Parsed::Incomplete:
        // pos_ stays put, so the next call sees the same bytes with whatever was fed since.
        return std::nullopt;
      case Parsed::Done:
        pos_ += p.used;
        return p.event;
      case Parsed::Skip:
        pos_ += p.used;
        break;
      case Parsed::PasteStart:
        pos_ += p.used;
        in_paste_ = true;
        break;
      case Parsed::Overlong:
        pos_ += p.used;
        dropping_ = p.in_intermediates ? Dropping::Intermediates : Dropping::Params;
        break;
    }
  }
}

std::optional<Event> Decoder::next() {
  return take(false);
}

std::optional<Event> Decoder::next_after_pause() {
  return take(true);
}

}  // namespace tui::term
