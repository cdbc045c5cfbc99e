/*
 * Builds control sequences as text and sends nothing itself. A style change is the difference of
 * two looks: change_look passes codes to Params, which opens the sequence at the first code, and
 * add_color supplies the codes for colours. The outcome is right only if the terminal really shows
 * the `from` look at that point.
 */
#include "tui/term/ansi.h"

#include <charconv>

#include "base/utf8.h"

namespace tui::term::ansi {
namespace {

// The buffer holds eight digits; the largest coordinate, 65535 + 1, needs five.
void put_number(std::string& out, unsigned n) {
  char buf[8];
  const auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
  out.append(buf, end);
}

// Parameters of one SGR sequence, separated by ';'.
class Params {
 public:
  explicit Params(std::string& out) : out_(out) {}
  void add(unsigned n) {
    out_ += first_ ? "\x1b[" : ";";
    first_ = false;
    put_number(out_, n);
  }
  // Without a code the opening was not written either, so no 'm' may follow.
  void end() {
    if (!first_) out_ += 'm';
  }

 private:
  std::string& out_;
  bool first_ = true;
};

// base 30 for the foreground, 40 for the background, 50 for the underline
// (which has no short forms and uses 58/59).
void add_color(Params& p, const Color& c, unsigned base) {
  switch (c.kind) {
    case Color::Kind::Reset:
      p.add(base + 9);
      return;
    case Color::Kind::Named:
      // Named colours have short codes: for the foreground, value 1 gives 31 and value 12 gives 30
      // + 60 + 4 = 94. The underline takes the indexed form instead, 58;5;n.
      if (base != 50) {
        p.add(c.value < 8 ? base + c.value : base + 60 + (c.value - 8));
        return;
      }
      [[fallthrough]];
    case Color::Kind::Indexed:
      p.add(base + 8);
      p.add(5);
      p.add(c.value);
      return;
    case Color::Kind::Rgb:
      p.add(base + 8);
      p.add(2);
      p.add(c.r);
      p.add(c.g);
      p.add(c.b);
      return;
  }
}

// Modifiers that share one "off" code: ending one ends them all, and the
// ones that stay are set again.
struct Group {
  Modifiers members;
  unsigned off;
};
constexpr Group kGroups[] = {
    {mod::kBold | mod::kDim, 22}, {mod::kItalic, 23},
    {mod::kUnderlined, 24},       {mod::kSlowBlink | mod::kRapidBlink, 25},
    {mod::kReversed, 27},         {mod::kHidden, 28},
    {mod::kCrossedOut, 29},
};
struct On {
  Modifiers mod;
  unsigned code;
};
constexpr On kOn[] = {
    {mod::kBold, 1},       {mod::kDim, 2},       {mod::kItalic, 3},
    {mod::kUnderlined, 4}, {mod::kSlowBlink, 5}, {mod::kRapidBlink, 6},
    {mod::kReversed, 7},   {mod::kHidden, 8},    {mod::kCrossedOut, 9},
};

}  // namespace

void move_to(std::string& out, uint16_t x, uint16_t y) {
  out += "\x1b[";
  put_number(out, unsigned{y} + 1);
  out += ';';
  put_number(out, unsigned{x} + 1);
  out += 'H';
}

void change_look(std::string& out, const Look& from, const Look& to) {
  if (from == to) return;
  Params p(out);
  const Modifiers removed = static_cast<Modifiers>(from.modifiers & ~to.modifiers);
  Modifiers added = static_cast<Modifiers>(to.modifiers & ~from.modifiers);
  // Off codes go out before the on codes, since 22 after 1 would end bold again. From bold and dim
  // to dim alone, bold is removed, 22 ends both, and dim joins `added`, which gives 22;2.
  for (const Group& g : kGroups) {
    if (!(removed & g.members)) continue;
    p.add(g.off);
    added |= to.modifiers & g.members;
  }
  for (const On& m : kOn)
    if (added & m.mod) p.add(m.code);
  if (!(from.fg == to.fg)) add_color(p, to.fg, 30);
  if (!(from.bg == to.bg)) add_color(p, to.bg, 40);
  if (!(from.underline == to.underline)) add_color(p, to.underline, 50);
  p.end();
}

std::string set_title(std::string_view title) {
  std::string out = "\x1b]0;";
  for (size_t i = 0; i < title.size();) {
    const char32_t c = utf8::next(title, i);
    // Tested on decoded characters, not bytes: U+009C arrives as c2 9c, and bytes from 0x80 to
    // 0x9F also occur inside ordinary characters.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) continue;
    utf8::append(out, c);
  }
  out += '\a';
  return out;
}

}  // namespace tui::term::ansi
