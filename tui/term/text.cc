/*
 * Measures and joins the spans of a line; a line without spans has width 0 and empty text.
 */
#include "tui/term/text.h"

#include "tui/term/width.h"

namespace tui::term {

size_t Span::width() const {
  return text_width(content);
}

size_t Line::width() const {
  size_t w = 0;
  for (const Span& s : spans) w += s.width();
  return w;
}

std::string Line::text() const {
  std::string out;
  for (const Span& s : spans) out += s.content;
  return out;
}

}  // namespace tui::term
