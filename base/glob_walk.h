// The walk that matches a glob pattern against a whole text when every
// element of the pattern takes one character except '*', which takes any
// run: on a mismatch the last '*' takes one more character and the walk goes
// on from there, so the time is bounded by the product of the two lengths.
//   glob_walk(elements, length, is_star, matches)
//       elements  how many elements the pattern has
//       length    how many characters the text has
//       is_star(e)     element e is a '*'
//       matches(e, i)  element e (not a '*') takes character i
#pragma once

#include <cstddef>

namespace orvo::util {

template <class IsStar, class Matches>
bool glob_walk(size_t elements, size_t length, IsStar is_star, Matches matches) {
  constexpr size_t kNone = static_cast<size_t>(-1);
  size_t e = 0;
  size_t i = 0;
  size_t star = kNone;
  size_t star_i = 0;
  while (i < length) {
    if (e < elements && is_star(e)) {
      star = e++;
      star_i = i;
    } else if (e < elements && matches(e, i)) {
      ++e;
      ++i;
    } else if (star != kNone) {
      e = star + 1;
      i = ++star_i;
    } else {
      return false;
    }
  }
  while (e < elements && is_star(e)) ++e;
  return e == elements;
}

}  // namespace orvo::util
