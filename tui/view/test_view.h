// Test support of the transcript view: fixed themes, a view context, and
// lines read back as plain text or as text with their styles written out.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.h"
#include "tui/state/run_state.h"
#include "tui/term/text.h"
#include "tui/theme.h"
#include "tui/view/context.h"
#include "tui/view/lines.h"

namespace tui::view::testing {

// 24-bit colour on a dark background, Unicode glyphs.
inline Theme colour_theme() {
  const std::map<std::string, std::string> env = {{"COLORTERM", "truecolor"}, {"LANG", "C.UTF-8"}};
  return detect_theme([&](std::string_view n) -> std::optional<std::string> {
    const auto it = env.find(std::string(n));
    if (it == env.end()) return std::nullopt;
    return it->second;
  });
}

// Colours off (NO_COLOR), Unicode glyphs.
inline Theme plain_theme() {
  return detect_theme([](std::string_view n) -> std::optional<std::string> {
    if (n == "NO_COLOR") return "";
    if (n == "LANG") return "C.UTF-8";
    return std::nullopt;
  });
}

// A context with the given width and theme; the rest as a test wants it.
struct Ctx {
  Theme theme = colour_theme();
  RunStates runs{};
  std::string spinner = "⠋";
  std::string user = "kim";
  size_t width = 80;
  uint64_t last_turn_id = 0;
  Instant now{};
  std::string model_prefix = "Label ";  // the model label is this and the id

  ViewContext get() const {
    return ViewContext{theme,
                       runs,
                       spinner,
                       user,
                       [p = model_prefix](std::string_view id) { return p + std::string(id); },
                       width,
                       last_turn_id,
                       now};
  }
};

// The lines' texts, styles left out.
inline std::vector<std::string> texts(const Lines& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(l.text());
  return out;
}

inline remote::json::Value parse(std::string_view text) {
  auto v = remote::json::parse(text);
  return v ? *v : remote::json::Value();
}

// A line with each styled span written as «style|text»: the style names the
// theme colour of its foreground (or the colour itself) and the modifiers
// it adds (+bold) and removes (-dim); the line style, when set, leads as
// «line:style».
inline std::string colour_name(const term::Color& c, const Theme& theme) {
  const std::pair<const char*, term::Color> named[] = {
      {"text", theme.text}, {"muted", theme.muted},  {"faint", theme.faint},
      {"red", theme.red},   {"amber", theme.amber},  {"green", theme.green},
      {"blue", theme.blue}, {"violet", theme.violet}};
  if (c.kind == term::Color::Kind::Reset) return "default";
  for (const auto& [name, colour] : named)
    if (colour == c) return name;
  return "colour" + std::to_string(c.value);
}

inline std::string style_name(const term::Style& s, const Theme& theme) {
  static const std::pair<term::Modifiers, const char*> mods[] = {
      {term::mod::kBold, "bold"},         {term::mod::kDim, "dim"},
      {term::mod::kItalic, "italic"},     {term::mod::kUnderlined, "underlined"},
      {term::mod::kReversed, "reversed"}, {term::mod::kCrossedOut, "crossed"}};
  std::string out;
  if (s.fg) out += colour_name(*s.fg, theme);
  if (s.bg) out += "/on-" + colour_name(*s.bg, theme);
  for (const auto& [bit, name] : mods) {
    if (s.add & bit) out += std::string("+") + name;
    if (s.sub & bit) out += std::string("-") + name;
  }
  return out;
}

inline std::string styled(const term::Line& line, const Theme& theme) {
  std::string out;
  if (line.style != term::Style()) out += "«line:" + style_name(line.style, theme) + "»";
  for (const auto& span : line.spans) {
    if (span.style == term::Style())
      out += span.content;
    else
      out += "«" + style_name(span.style, theme) + "|" + span.content + "»";
  }
  return out;
}

inline std::string styled(const Lines& lines, const Theme& theme) {
  std::string out;
  for (const auto& l : lines) out += styled(l, theme) + "\n";
  return out;
}

}  // namespace tui::view::testing
