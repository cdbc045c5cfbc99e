// Styled text: a Span is a text with one style; a Line is a row of spans with
// a line style (laid under the spans across the whole row) and an optional
// alignment. Widths are display columns (tui/term/width.h).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tui/term/style.h"

namespace tui::term {

enum class Alignment : uint8_t { Left, Center, Right };

struct Span {
  std::string content;
  Style style;

  Span() = default;
  Span(std::string text, Style s = {}) : content(std::move(text)), style(s) {}
  Span(const char* text, Style s = {}) : content(text), style(s) {}
  size_t width() const;
  bool operator==(const Span&) const = default;
};

struct Line {
  std::vector<Span> spans;
  Style style;
  std::optional<Alignment> alignment;

  Line() = default;
  Line(std::vector<Span> s) : spans(std::move(s)) {}
  Line(std::initializer_list<Span> s) : spans(s) {}
  Line(Span s) : spans{std::move(s)} {}
  Line(std::string text, Style s = {}) : spans{Span(std::move(text), s)} {}
  Line(const char* text, Style s = {}) : spans{Span(text, s)} {}

  Line& aligned(Alignment a) {
    alignment = a;
    return *this;
  }
  Line& styled(Style s) {
    style = s;
    return *this;
  }
  size_t width() const;
  // The spans' texts joined, styles left out.
  std::string text() const;
  bool operator==(const Line&) const = default;
};

}  // namespace tui::term
