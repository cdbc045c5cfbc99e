/*
 * Writes a double in fixed notation; snprintf cuts it at 63 characters.
 */
#include "tui/view/fmt.h"

#include <cstdio>

namespace tui::view {

std::string decimal(double value, int places) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", places, value);
  return buf;
}

}  // namespace tui::view
