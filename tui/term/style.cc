/*
 * Merges two styles field by field; a modifier the upper style adds or removes cancels the
 * opposite setting below it.
 */
#include "tui/term/style.h"

namespace tui::term {

Style Style::patch(const Style& over) const {
  Style out = *this;
  if (over.fg) out.fg = over.fg;
  if (over.bg) out.bg = over.bg;
  if (over.underline) out.underline = over.underline;
  out.add = static_cast<Modifiers>((add & ~over.sub) | over.add);
  out.sub = static_cast<Modifiers>((sub & ~over.add) | over.sub);
  return out;
}

}  // namespace tui::term
