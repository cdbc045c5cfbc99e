/*
 * Walks the chain backwards, since the innermost message is stored first.
 */
#include "base/error.h"

std::string Error::render() const {
  std::string out;
  for (auto it = chain_.rbegin(); it != chain_.rend(); ++it) {
    if (it != chain_.rbegin()) out += ": ";
    out += *it;
  }
  return out;
}
