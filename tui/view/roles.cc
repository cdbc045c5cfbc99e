/*
 * Builds the transcript's styles from a theme. Muted, faint, amber and red take the theme's own
 * styles; text, blue, green and violet get a foreground only when it has colour.
 */
#include "tui/view/roles.h"

namespace tui::view {
namespace {

term::Style colour(const Theme& theme, term::Color c) {
  term::Style s;
  if (theme.has_colour()) s.set_fg(c);
  return s;
}

}  // namespace

Roles roles_of(const Theme& theme) {
  Roles r;
  r.bold.add_modifier(term::mod::kBold);
  r.muted = theme.muted_style();
  r.faint = theme.faint_style();
  r.amber = theme.warning_style();
  r.red = theme.key_style();
  r.text = colour(theme, theme.text);
  r.blue = colour(theme, theme.blue);
  r.green = colour(theme, theme.green);
  r.violet = colour(theme, theme.violet);
  return r;
}

}  // namespace tui::view
