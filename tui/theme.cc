/*
 * Builds a Theme from environment variables read through a lookup function, so the same rules work
 * on the real environment or on a given set of values. Colour depth and background are settled
 * first, because together they pick one of four values from each colour's table entry; the glyphs
 * are chosen independently. The style methods then turn a finished theme into styles that still
 * stand out without colour.
 */
#include "tui/theme.h"

#include <cstdlib>

#include "base/utf8.h"

namespace tui {
namespace {

using term::Color;
using term::Style;

struct Rgb {
  uint8_t r, g, b;
};
// One colour in four forms: RGB and palette index, each for a dark and a light background.
struct Entry {
  Rgb dark_rgb, light_rgb;
  uint8_t dark_index, light_index;
};
// text, muted, faint, red, amber, green, blue, violet
constexpr Entry kColours[] = {
    {{203, 213, 225}, {51, 65, 85}, 252, 238}, {{148, 163, 184}, {100, 116, 139}, 247, 243},
    {{51, 65, 85}, {203, 213, 225}, 238, 252}, {{255, 106, 97}, {224, 49, 38}, 203, 160},
    {{251, 191, 36}, {180, 83, 9}, 214, 130},  {{74, 222, 128}, {21, 128, 61}, 78, 29},
    {{147, 197, 253}, {29, 78, 216}, 117, 26}, {{196, 181, 253}, {109, 40, 217}, 183, 56},
};

Color colour(const Entry& e, ColourDepth depth, bool dark) {
  switch (depth) {
    case ColourDepth::none:
      return Color::reset();
    case ColourDepth::indexed256:
      return Color::indexed(dark ? e.dark_index : e.light_index);
    case ColourDepth::rgb: {
      const Rgb& c = dark ? e.dark_rgb : e.light_rgb;
      return Color::rgb(c.r, c.g, c.b);
    }
  }
  // Reached only if depth holds a value outside the enumerators.
  return Color::reset();
}

ColourDepth colour_depth(const EnvLookup& env) {
  // Tests only for presence, so an empty NO_COLOR counts. This and the TERM check come before
  // COLORTERM and override it.
  if (env("NO_COLOR")) return ColourDepth::none;
  if (env("TERM") == "dumb") return ColourDepth::none;
  if (const auto ct = env("COLORTERM")) {
    const std::string lower = utf8::ascii_lower(*ct);
    if (lower == "24bit" || lower == "truecolor") return ColourDepth::rgb;
  }
  return ColourDepth::indexed256;
}

// The background number at the end of COLORFGBG ("15;0" → 0), as an
// unsigned 8-bit decimal with an optional "+".
std::optional<unsigned> background_number(std::string_view v) {
  const size_t semi = v.rfind(';');
  // Without a semicolon the whole value is taken as the number, so "7" works like "0;7".
  std::string_view n = utf8::trim(semi == v.npos ? v : v.substr(semi + 1));
  if (n.starts_with('+')) n.remove_prefix(1);
  // Catches an empty last field as well as a lone "+".
  if (n.empty()) return std::nullopt;
  unsigned value = 0;
  for (const char ch : n) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(ch - '0');
    // Checked after each digit, so value never exceeds 255 * 10 + 9 = 2559 and a long run of
    // digits cannot overflow it.
    if (value > 255) return std::nullopt;
  }
  return value;
}

bool is_dark(const EnvLookup& env) {
  // The match is exact: "Dark" is not recognised and leaves the choice to COLORFGBG.
  const auto theme = env("ORVO_THEME");
  if (theme == "dark") return true;
  if (theme == "light") return false;
  // Clearing the bit worth 8 maps 15 to 7, so one comparison finds both light backgrounds; 0 and 8
  // both become 0 and count as dark. An unreadable number falls through to dark.
  if (const auto fgbg = env("COLORFGBG"))
    if (const auto n = background_number(*fgbg)) return (*n & ~8u) != 7;
  return true;
}

bool locale_is_utf8(const EnvLookup& env) {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const auto v = env(name);
    // An empty variable counts as unset. The first non-empty one decides alone, so LC_ALL=C hides
    // a UTF-8 LANG.
    if (!v || v->empty()) continue;
    const std::string lower = utf8::ascii_lower(*v);
    return lower.find("utf-8") != lower.npos || lower.find("utf8") != lower.npos;
  }
  return false;
}

bool unicode_glyphs(const EnvLookup& env) {
  if (env("ORVO_TUI_ASCII") == "1") return false;
  // The first two count when merely set, even to an empty value.
  return env("WT_SESSION") || env("TERM_PROGRAM") || locale_is_utf8(env);
}

// The modifier replaces the colour instead of joining it: a coloured theme gets no dim or bold
// from here.
Style fg_or(const Theme& t, Color c, term::Modifiers without) {
  Style s;
  if (t.has_colour())
    s.set_fg(c);
  else
    s.add_modifier(without);
  return s;
}

}  // namespace

Style Theme::muted_style() const {
  return fg_or(*this, muted, term::mod::kDim);
}
Style Theme::faint_style() const {
  return fg_or(*this, faint, term::mod::kDim);
}
Style Theme::warning_style() const {
  return fg_or(*this, amber, term::mod::kBold);
}
Style Theme::key_style() const {
  return fg_or(*this, red, term::mod::kBold);
}
Style Theme::command_style() const {
  // Unlike the other styles, commands are bold with colour too.
  Style s = Style().add_modifier(term::mod::kBold);
  if (has_colour()) s.set_fg(blue);
  return s;
}

Theme detect_theme(const EnvLookup& env) {
  Theme t;
  t.depth = colour_depth(env);
  t.dark = is_dark(env);
  // The order must match kColours, since the loop pairs the two by index.
  Color* fields[] = {&t.text, &t.muted, &t.faint, &t.red, &t.amber, &t.green, &t.blue, &t.violet};
  for (size_t i = 0; i < std::size(fields); ++i) *fields[i] = colour(kColours[i], t.depth, t.dark);
  if (unicode_glyphs(env)) {
    t.spinner_frames = {"⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏"};
    t.newline_mark = "⏎";
    t.tab_mark = "⇥";
    t.blank_mark = "␣";
    t.continuation_mark = "↪ ";
  } else {
    t.spinner_frames = {".", "o", "O", "o"};
    t.newline_mark = "\\n";
    t.tab_mark = "\\t";
    t.blank_mark = "·";
    t.continuation_mark = "> ";
  }
  return t;
}

Theme detect_theme() {
  return detect_theme([](std::string_view name) -> std::optional<std::string> {
    // getenv needs a terminated string, which a string_view does not promise, hence the copy.
    const char* v = std::getenv(std::string(name).c_str());
    // Keeps an unset variable apart from an empty one; the NO_COLOR check depends on the
    // difference.
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  });
}

}  // namespace tui
