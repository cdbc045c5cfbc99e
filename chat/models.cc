#include "chat/models.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <optional>

#include "base/utf8.h"

namespace orvo::chat {

namespace {

using remote::json::Value;

std::string_view str_member(const Value& v, std::string_view name) {
  const Value* m = v.find(name);
  return m && m->is_string() ? std::string_view(m->as_string()) : std::string_view();
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool single_digit(std::string_view w) {
  return w.size() == 1 && is_digit(w[0]);
}

// "8b", "0.5b", "70B" (already lower-cased here).
bool is_size_word(std::string_view w) {
  if (w.size() < 2 || !is_digit(w.front()) || w.back() != 'b') return false;
  return std::all_of(w.begin() + 1, w.end() - 1, [](char c) { return is_digit(c) || c == '.'; });
}

std::string upper_first_char(std::string_view w) {
  if (w.empty()) return "";
  size_t i = 0;
  const char32_t first = utf8::next(w, i);
  icu::UnicodeString s(static_cast<UChar32>(first));
  s.toUpper(icu::Locale::getRoot());
  std::string out;
  s.toUTF8String(out);
  out.append(w.substr(i));
  return out;
}

std::string word_case(std::string w, size_t index) {
  if (is_size_word(w)) {
    std::transform(w.begin(), w.end(), w.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    return w;
  }
  if (index == 0) return upper_first_char(w);
  if (!w.empty() && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 32);
  return w;
}

std::vector<std::string> split_dashes(std::string_view s) {
  std::vector<std::string> words;
  size_t start = 0;
  for (;;) {
    const size_t dash = s.find('-', start);
    words.emplace_back(s.substr(start, dash == std::string_view::npos ? dash : dash - start));
    if (dash == std::string_view::npos) return words;
    start = dash + 1;
  }
}

std::string name_from_model(std::string_view model) {
  if (const size_t slash = model.rfind('/'); slash != std::string_view::npos)
    model.remove_prefix(slash + 1);
  std::string name = utf8::ascii_lower(model);
  const auto drop = [&](std::string_view suffix) {
    if (!name.ends_with(suffix)) return false;
    name.resize(name.size() - suffix.size());
    return true;
  };
  if (!drop("-it")) {
    if (name.size() > 8) {
      if (!drop("-instruct")) drop("-chat");
    } else if (name.size() >= 5) {
      drop("-chat");
    }
  }

  std::vector<std::string> words;
  bool last_joined = false;
  for (std::string& w : split_dashes(name)) {
    if (!last_joined && single_digit(w) && !words.empty() && single_digit(words.back())) {
      words.back() += "." + w;
      last_joined = true;
      continue;
    }
    last_joined = false;
    words.push_back(std::move(w));
  }

  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += ' ';
    out += word_case(std::move(words[i]), i);
  }
  return out;
}

std::string_view tier_suffix(std::string_view tier) {
  if (tier == "commercial") return " · 상용 모델";
  if (tier == "medium") return " · 사내 중간 모델";
  if (tier == "small") return " · 사내 작은 모델";
  return "";
}

bool has_ascii_digit(std::string_view w) {
  return std::any_of(w.begin(), w.end(), is_digit);
}

}  // namespace

std::string model_label(const Value& model) {
  const std::string_view label = str_member(model, "label");
  const Value* provider = model.find("provider");
  std::string base = !label.empty() && provider && !provider->is_null()
                         ? std::string(label)
                         : name_from_model(str_member(model, "model"));
  if (base.empty()) return "";
  return base + std::string(tier_suffix(str_member(model, "tier")));
}

std::string model_display_name(const std::vector<Value>& models, std::string_view id) {
  const auto found = std::find_if(models.begin(), models.end(),
                                  [&](const Value& m) { return str_member(m, "id") == id; });
  if (found != models.end()) {
    std::string label = model_label(*found);
    if (!label.empty())
      return str_member(*found, "source") == "personal" ? label + " · 내 키" : label;
  }

  std::string_view rest = id;
  std::string_view tier;
  for (std::string_view t : {"small", "medium", "commercial"}) {
    if (rest.size() > t.size() && rest.starts_with(t) && rest[t.size()] == '-') {
      tier = t;
      rest.remove_prefix(t.size() + 1);
      break;
    }
  }
  if (rest.size() > 6 && rest.starts_with("vision-")) rest.remove_prefix(7);
  std::string model(rest);
  if (!tier.empty()) {
    const std::vector<std::string> words = split_dashes(rest);
    if (words.size() >= 2 && !has_ascii_digit(words[0]) && has_ascii_digit(words[1])) {
      model.clear();
      for (size_t i = 1; i < words.size(); ++i) model += (i > 1 ? "-" : "") + words[i];
    }
  }
  remote::json::Object derived;
  derived.put("model", model);
  derived.put("tier", std::string(tier));
  std::string label = model_label(Value(std::move(derived)));
  return label.empty() ? std::string(id) : label;
}

}  // namespace orvo::chat
