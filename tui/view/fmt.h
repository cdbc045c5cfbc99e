// Texts of the view made from a template: fmt("파일 {}개", 3) puts each
// argument, numbers in decimal, in place of the next "{}". decimal() writes
// a number with a fixed count of decimals, rounded to the nearest.
#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <utility>

#include "base/fill.h"

namespace tui::view {

namespace detail {
template <class T>
std::string as_text(const T& v) {
  if constexpr (std::integral<T>)
    return std::to_string(v);
  else
    return std::string(std::string_view(v));
}
}  // namespace detail

template <class... A>
requires(sizeof...(A) > 0) std::string fmt(std::string_view tmpl, const A&... args) {
  const std::string texts[] = {detail::as_text(args)...};
  return [&]<size_t... I>(std::index_sequence<I...>) {
    return remote::fill(tmpl, {std::string_view(texts[I])...});
  }
  (std::index_sequence_for<A...>{});
}

std::string decimal(double value, int places);

}  // namespace tui::view
