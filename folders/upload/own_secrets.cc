#include "folders/upload/own_secrets.h"

#include <algorithm>

#include "base/utf8.h"
#include "mask/literal.h"

namespace orvo::upload {
OwnSecrets::OwnSecrets(const std::vector<std::string>& values) {
  for (const std::string& v : values) {
    if (v.size() < mask::kMinHeldValue) continue;
    values_.push_back(v);
    longest_ = std::max(longest_, v.size());
  }
}

bool OwnSecrets::mask_into(std::string_view text, std::string& out) const {
  std::optional<std::string> masked = mask::mask_values_if_held(text, values_);
  out += masked ? std::string_view(*masked) : text;
  return masked.has_value();
}

bool OwnSecrets::mask(std::string& text) const {
  std::optional<std::string> masked = mask::mask_values_if_held(text, values_);
  if (!masked) return false;
  text = *std::move(masked);
  return true;
}

void OwnSecrets::push(std::string_view piece, std::string& out) {
  if (values_.empty()) {
    out += piece;
    return;
  }
  held_ += piece;
  if (held_.size() < longest_) return;
  // A value that starts before the cut and ends after it moves the cut back
  // to its start; every value is looked for again from there.
  size_t cut = held_.size() - (longest_ - 1);
  for (bool moved = true; moved && cut > 0;) {
    moved = false;
    for (const std::string& v : values_) {
      const size_t from = cut >= v.size() ? cut - v.size() + 1 : 0;
      const size_t at = mask::find_held(held_, v, from);
      if (at != std::string_view::npos && at < cut) {
        cut = at;
        moved = true;
      }
    }
  }
  cut = utf8::char_start(held_, cut);
  if (cut == 0) return;
  changed_ |= mask_into(std::string_view(held_).substr(0, cut), out);
  held_.erase(0, cut);
}

void OwnSecrets::finish(std::string& out) {
  changed_ |= mask_into(held_, out);
  held_.clear();
}

}  // namespace orvo::upload
