// Message templates: fill("없는 경로입니다: {}", {path}) puts each argument in
// place of the next "{}", in order; extra "{}" stay as they are.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace remote {

inline std::string fill(std::string_view tmpl, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(tmpl.size() + 32);
  auto arg = args.begin();
  for (size_t i = 0; i < tmpl.size(); ++i) {
    if (arg != args.end() && tmpl[i] == '{' && i + 1 < tmpl.size() && tmpl[i + 1] == '}') {
      out += *arg++;
      ++i;
    } else {
      out += tmpl[i];
    }
  }
  return out;
}

}  // namespace remote
