/*
 * Picks, filters and names the models the server lists. Rows come from "/api/models";
 * apply_model_policy drops those the environment may not use, and the remaining functions look
 * models up or word them for display. Names come from model_label, which uses the row's label or
 * builds one from the model name through name_from_model and model_word_case; model_display_name
 * can do the same from a bare id. run_model_command joins these steps for /model and is the one
 * function here that changes the chat's state and memo.
 */
#include "chat/models.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "base/utf8.h"
#include "chat/json_read.h"
#include "chat/memo.h"
#include "remote/shell/unicode_text.h"

namespace orvo::chat {
namespace json = remote::json;

std::string model_id(const json::Value& model) {
  return json_str_field(model, "id");
}

// Only an explicit false in available rules a model out; a row without that member counts as
// usable.
bool model_usable_by_default(const json::Value& model) {
  return json_str_field(model, "tier") != "commercial" &&
         json_bool_field(model, "available") != std::optional<bool>(false);
}

// Gives the id of a starting model, not the list. A failed connection, an error status and a list
// without a usable model all end as nullopt, so a caller cannot tell them apart.
std::optional<std::string> fetch_models(const client::Client& c) {
  client::Sent sent = client::get(c, "/api/models");
  if (!sent) return std::nullopt;
  const Result<json::Value> answer = client::check_status(std::move(*sent));
  if (!answer) return std::nullopt;
  const json::Array& models = json_array_field(*answer, "models");
  // A server default counts only if the list contains it and it is usable, so a selected
  // commercial model is passed over.
  const auto usable_id = [&](const json::Value* candidate) {
    return candidate && candidate->is_string() &&
           std::ranges::any_of(models, [&](const json::Value& m) {
             return model_usable_by_default(m) && model_id(m) == candidate->as_string();
           });
  };
  // Tried in this order, and the first that passes wins; after them comes the first usable model
  // in list order.
  for (const json::Value* candidate : {answer->find("selected"), answer->find("default_model"),
                                       json_at(*answer, "/default_by_tier/medium")}) {
    if (usable_id(candidate)) return candidate->as_string();
  }
  const auto first = std::ranges::find_if(models, model_usable_by_default);
  if (first != models.end()) return model_id(*first);
  return std::nullopt;
}

// A commercial row stays if either flag is true. With commercial_on_local every object row is
// marked local_ok, commercial or not, and no_such_model_text later reads that mark from whichever
// row has it.
void apply_model_policy(json::Array& models, bool commercial_allowed, bool commercial_on_local) {
  std::erase_if(models, [&](const json::Value& m) {
    return json_str_field(m, "tier") == "commercial" && !commercial_allowed && !commercial_on_local;
  });
  if (!commercial_on_local) return;
  for (json::Value& m : models) {
    if (m.is_object()) m.as_object().put("local_ok", true);
  }
}

Result<json::Array> fetch_model_policy(const client::Client& c, bool vm) {
  client::Sent sent = client::get(c, "/api/models");
  if (!sent) return fail(client::connect_error(c, sent.error()));
  const json::Value answer = ORVO_TRY(client::check_status(std::move(*sent)));
  // A copy, because the policy erases and edits rows while answer is const.
  json::Array models = json_array_field(answer, "models");
  apply_model_policy(models, vm, json_bool_field(answer, "commercial_on_local").value_or(false));
  return models;
}

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// True for "8b", "70B" or "1.5b": a digit first, b last, digits or dots between. In "8b" the
// middle is empty, which all_of accepts; "8x7b" fails on the x.
bool is_size_token(std::string_view w) {
  if (w.size() < 2 || !is_digit(w.front()) || (w.back() != 'b' && w.back() != 'B')) return false;
  return std::ranges::all_of(w.substr(1, w.size() - 2),
                             [](char c) { return is_digit(c) || c == '.'; });
}

// The separator is part of the text so that callers can append it directly, and an unknown tier
// adds nothing. The views point at literals and stay valid.
std::string_view tier_suffix(std::string_view tier) {
  if (tier == "commercial") return " · 상용 모델";
  if (tier == "medium") return " · 사내 중간 모델";
  if (tier == "small") return " · 사내 작은 모델";
  return "";
}

// The base name made from a model name such as "org/Llama-3.1-8B-Instruct".
std::string name_from_model(std::string_view model) {
  if (const size_t slash = model.rfind('/'); slash != std::string_view::npos) {
    model.remove_prefix(slash + 1);
  }
  std::string t = utf8::ascii_lower(model);
  // Reports whether it cut, so that at most one ending is removed from a name.
  const auto cut = [&](std::string_view suffix) {
    if (!t.ends_with(suffix)) return false;
    t.resize(t.size() - suffix.size());
    return true;
  };
  // "-instruct" has nine characters, so it is tried only above eight; a name of five to eight
  // characters can still end in "-chat".
  if (!cut("-it")) {
    if (t.size() > 8) {
      if (!cut("-instruct")) cut("-chat");
    } else if (t.size() >= 5) {
      cut("-chat");
    }
  }
  std::vector<std::string> words;
  std::vector<bool> joined;
  // Splits at dashes and joins two neighbouring single digits with a dot: "abc-3-5-large" gives
  // the words "abc", "3.5", "large". A third digit starts a new word, so "1-2-3" becomes "1.2" and
  // "3".
  for (size_t start = 0;;) {
    const size_t dash = t.find('-', start);
    std::string word =
        t.substr(start, dash == std::string::npos ? std::string::npos : dash - start);
    const auto single_digit = [](const std::string& w) { return w.size() == 1 && is_digit(w[0]); };
    if (single_digit(word) && !words.empty() && !joined.back() && single_digit(words.back())) {
      words.back() += "." + word;
      joined.back() = true;
    } else {
      words.push_back(std::move(word));
      joined.push_back(false);
    }
    // Tested after the word is stored, so the last piece is kept. An empty name yields one empty
    // word and thus an empty result, which model_label relies on.
    if (dash == std::string::npos) break;
    start = dash + 1;
  }
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += ' ';
    out += model_word_case(words[i], i);
  }
  return out;
}

}  // namespace

// A size such as "8b" becomes "8B" at any position. Otherwise only the first letter changes: for
// the first word by full Unicode rules, for later words only if it is an ASCII letter.
std::string model_word_case(std::string_view word, size_t index) {
  if (is_size_token(word)) {
    std::string upper(word);
    // toupper is undefined for negative values, and a plain char may be negative, hence the cast.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
  }
  if (word.empty()) return std::string();
  if (index == 0) {
    size_t i = 0;
    // Moves i past the first whole character, so a multi-byte letter is not split.
    utf8::next(word, i);
    return remote::full_upper(word.substr(0, i)) + std::string(word.substr(i));
  }
  std::string out(word);
  if (out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

// The row's label is used only if a provider is given; otherwise the name is built from "model".
// So "org/abc-3.1-8b-it" with tier "small" gives "Abc 3.1 8B · 사내 작은 모델". No base name gives an
// empty text without the tier, so that callers can fall back to the id.
std::string model_label(const json::Value& model) {
  const std::string label = json_str_field(model, "label");
  const json::Value* provider = model.find("provider");
  const std::string base = !label.empty() && provider && !provider->is_null()
                               ? label
                               : name_from_model(json_str_field(model, "model"));
  if (base.empty()) return std::string();
  return base + std::string(tier_suffix(json_str_field(model, "tier")));
}

std::string model_display_name(const json::Array& models, std::string_view id) {
  const auto it = std::ranges::find_if(models, [&](const json::Value& m) {
    const json::Value* mid = m.find("id");
    // A row without a text id matches only an empty id.
    return mid && mid->is_string() ? mid->as_string() == id : id.empty();
  });
  // A row that is found but has no label falls through to the guess from the id below.
  if (it != models.end()) {
    if (std::string label = model_label(*it); !label.empty()) {
      return json_str_field(*it, "source") == "personal" ? label + " · 내 키" : label;
    }
  }
  std::string_view tier, rest = id;
  for (const std::string_view t : {"small", "medium", "commercial"}) {
    // The dash is required, so "smaller-x" has no tier, while "small-x" leaves "x" with tier
    // "small".
    if (rest.starts_with(t) && rest.substr(t.size()).starts_with('-')) {
      tier = t;
      rest.remove_prefix(t.size() + 1);
      break;
    }
  }
  if (rest.size() > 6 && rest.starts_with("vision-")) rest.remove_prefix(7);
  std::string name(rest);
  // Drops a leading word without digits when the next word has one. "medium-acme-x2-large" is by
  // now "acme-x2-large"; "acme" goes, and the label becomes "X2 Large · 사내 중간 모델".
  if (!tier.empty()) {
    const size_t first = rest.find('-');
    if (first != std::string_view::npos) {
      const std::string_view w0 = rest.substr(0, first);
      const std::string_view after = rest.substr(first + 1);
      const std::string_view w1 = after.substr(0, after.find('-'));
      const auto has_digit = [](std::string_view w) { return std::ranges::any_of(w, is_digit); };
      if (!has_digit(w0) && has_digit(w1)) name = std::string(after);
    }
  }
  // A made-up row with no provider sends model_label down its name-building path, so listed and
  // unlisted models are worded by the same rules.
  json::Object made;
  made.put("model", name);
  made.put("tier", tier);
  std::string label = model_label(json::Value(std::move(made)));
  return label.empty() ? std::string(id) : label;
}

// lower_text must already be in lower case, since only the row's side is lowered here. The whole
// text has to match one of the id, the model name with or without its path, the label, or the
// label as shown.
bool model_matches_text(const json::Value& model, std::string_view lower_text) {
  const std::string m = remote::full_lower(json_str_field(model, "model"));
  const size_t slash = m.rfind('/');
  const std::string candidates[] = {
      remote::full_lower(model_id(model)),
      m,
      slash == std::string::npos ? m : m.substr(slash + 1),
      remote::full_lower(json_str_field(model, "label")),
      remote::full_lower(model_label(model)),
  };
  return std::ranges::any_of(candidates,
                             [&](const std::string& c) { return !c.empty() && c == lower_text; });
}

std::string model_option_line(const json::Value& model) {
  return "  " + model_id(model) + "  (" + model_label(model) + ")";
}

std::vector<std::string> collect_model_option_lines(const json::Array& models) {
  std::vector<std::string> lines;
  lines.reserve(models.size());
  for (const json::Value& m : models) lines.push_back(model_option_line(m));
  return lines;
}

// Resolves --model to an id. An exact id wins at once, even if the same text is also another row's
// label. After that a looser match counts only if exactly one row has it.
Result<std::string> match_model_flag(const json::Array& models, std::string_view text) {
  const auto exact = std::ranges::find_if(models, [&](const json::Value& m) {
    const json::Value* id = m.find("id");
    return id && id->is_string() && id->as_string() == text;
  });
  if (exact != models.end()) return model_id(*exact);
  const std::string lower = remote::full_lower(text);
  std::vector<std::string> matched;
  for (const json::Value& m : models) {
    if (model_matches_text(m, lower)) matched.push_back(model_id(m));
  }
  if (matched.size() == 1) return matched.front();
  // Lists every model, not just the matching ones, whether the text matched none or several.
  std::string ids;
  for (const json::Value& m : models) ids += "\n" + model_id(m);
  return fail("--model " + std::string(text) + ": " +
              (matched.empty() ? "서버의 모델 목록에 없습니다" : "여러 모델에 맞습니다") +
              ". 아래 ID 가운데 하나를 지정하십시오. 대화 안에서는 /model 을 사용합니다." + ids);
}

std::string no_such_model_text(const json::Array& models, bool vm) {
  // Asks only whether the mark exists. Without it and outside the virtual environment commercial
  // rows were filtered out, so the message gives that as a possible reason.
  const bool local_ok =
      std::ranges::any_of(models, [](const json::Value& m) { return m.find("local_ok"); });
  return vm || local_ok ? "그런 모델이 없습니다. /model 로 목록을 확인하십시오"
                        : "그런 모델이 없습니다(로컬 환경에서는 상용 모델을 쓸 수 없습니다)";
}

namespace {
// Digits with one optional leading '+', from 1 to n.
std::optional<size_t> list_position(std::string_view s, size_t n) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty() || !std::ranges::all_of(s, is_digit)) return std::nullopt;
  uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Zero, a position past the list and a number too large for 64 bits are all refused. Leading
  // zeros pass, so "007" is 7, and an empty list accepts no number.
  if (ec != std::errc() || end != s.data() + s.size() || v < 1 || v > n) return std::nullopt;
  return static_cast<size_t>(v);
}
}  // namespace

Result<void> run_model_command(ChatState& state, const std::optional<std::string>& argument) {
  // A failed fetch returns here, before the chosen model or the memo is touched.
  const json::Array models = ORVO_TRY(fetch_model_policy(*state.client, state.vm));
  if (!argument) {
    for (size_t i = 0; i < models.size(); ++i) {
      const std::string id = model_id(models[i]);
      const bool unavailable = json_bool_field(models[i], "available") == std::optional(false);
      // Numbers start at 1, the same count that list_position accepts. An unavailable model is
      // still listed and only marked as such.
      print_line(state, "  " + std::to_string(i + 1) + ") " + model_display_name(models, id) +
                            (unavailable ? " · 지금 쓸 수 없음" : "") +
                            (state.model == id ? " (지금)" : ""));
    }
    print_line(state, "  /model 번호로 선택합니다.");
    return {};
  }
  std::optional<std::string> chosen;
  // A position is tried before an id, so an id made only of digits within the range is taken as a
  // position. Labels are not matched here, unlike with --model.
  if (const std::optional<size_t> at = list_position(*argument, models.size())) {
    chosen = model_id(models[*at - 1]);
  } else if (const auto it = std::ranges::find_if(models,
                                                  [&](const json::Value& m) {
                                                    const json::Value* id = m.find("id");
                                                    return id && id->is_string() &&
                                                           id->as_string() == *argument;
                                                  });
             it != models.end()) {
    chosen = model_id(*it);
  }
  if (chosen) {
    // Printed before the next line moves chosen away.
    print_line(state, "모델: " + model_display_name(models, *chosen));
    state.model = std::move(chosen);
  } else {
    print_line(state, no_such_model_text(models, state.vm) + ".");
  }
  // Also reached when nothing matched; state.model is then unchanged and is stored as it stands.
  state.memo.model = state.model;
  save_memo(state.memo);
  return {};
}

}  // namespace orvo::chat
