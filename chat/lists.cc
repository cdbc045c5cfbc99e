/*
 * Turns arrays of the server's JSON into lists of texts, ids or values, and makes some of those
 * texts fit for display. Two file-local templates carry the one-output-per-input functions,
 * map_values for one array and map_arrays for several read in turn; the filters have their own
 * loops. No state is kept between calls. Some results are raw server text and others are cleaned,
 * so a caller has to pick the function that matches where the text goes.
 */
#include "chat/lists.h"

#include "chat/answer_text.h"
#include "chat/json_read.h"
#include "remote/texts/display.h"

namespace orvo::chat {
namespace json = remote::json;

std::string display_text_of(const json::Value& v) {
  // Taking as_string for a string keeps the JSON quotes out; null becomes the word "null" and
  // [1,true] stays "[1,true]".
  return remote::clean_display_text(v.is_string() ? v.as_string() : json::to_compact_text(v));
}

std::string change_detail_line(const json::Value& v) {
  if (v.is_string()) return remote::clean_display_text(v.as_string());
  // The parentheses stay when a field is missing: {"file":"a.txt"} gives "a.txt ()" and
  // {"why":"x"} gives " (x)".
  return remote::clean_display_text(json_str_field(v, "file")) + " (" +
         remote::clean_display_text(json_str_field(v, "why")) + ")";
}

std::string visible_whitespace_line(std::string_view line) {
  size_t spaces = 0;
  while (spaces < line.size() && line[line.size() - 1 - spaces] == ' ') ++spaces;
  // The trailing spaces are cut off before the copy and added back as marks after it, so inner
  // spaces stay plain. "x\t " becomes "x⇥␣", while in "y \t" the tab ends the count at 0 and the
  // result is "y ⇥".
  line.remove_suffix(spaces);
  std::string out;
  // Going byte by byte is sound for UTF-8, where a tab byte is never part of a longer character.
  for (const char c : line) {
    if (c == '\t') {
      out += "⇥";
    } else {
      out += c;
    }
  }
  for (size_t i = 0; i < spaces; ++i) out += "␣";
  return out;
}

namespace {
template <class F>
std::vector<std::string> map_values(const json::Array& values, F f) {
  std::vector<std::string> out;
  out.reserve(values.size());
  for (const json::Value& v : values) out.push_back(f(v));
  return out;
}
template <class F>
std::vector<std::string> map_arrays(ArrayList arrays, F f) {
  std::vector<std::string> out;
  for (const json::Array* a : arrays) {
    // The pointers are followed without a test, so a caller passes only arrays that exist.
    for (const json::Value& v : *a) out.push_back(f(v));
  }
  return out;
}
}  // namespace

std::vector<std::string> collect_json_strings(const json::Array& values) {
  std::vector<std::string> out;
  for (const json::Value& v : values) {
    // Other values are dropped without a placeholder, so positions in the result need not match
    // those in the input.
    if (v.is_string()) out.push_back(v.as_string());
  }
  return out;
}

std::vector<std::string> collect_clean_json_strings(const json::Array& values) {
  std::vector<std::string> out = collect_json_strings(values);
  for (std::string& s : out) s = remote::clean_display_text(s);
  return out;
}

std::vector<std::string> collect_value_texts(const json::Array& values) {
  // Differs from collect_display_texts on null, which gives "" here and "null" there.
  return map_values(values, json_value_text);
}

std::vector<std::string> collect_unbolded_texts(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (const std::string& t : texts) out.push_back(strip_bold_markers(t));
  return out;
}

std::vector<std::string> collect_display_texts(const json::Array& values) {
  return map_values(values, display_text_of);
}

std::vector<std::string> collect_change_details(ArrayList arrays) {
  return map_arrays(arrays, change_detail_line);
}

std::vector<std::string> collect_change_files(ArrayList arrays) {
  // The names come out uncleaned; format_change_lines cleans them when lines are made for display.
  return map_arrays(arrays, [](const json::Value& v) { return json_str_field(v, "file"); });
}

std::vector<const std::string*> select_by_suffix(const std::vector<std::string>& texts,
                                                 std::string_view suffix) {
  // The pointers lead into the caller's vector and hold only while it lives and is not resized.
  return select_rows_by_test(texts, [&](const std::string& t) { return t.ends_with(suffix); });
}

std::vector<std::string> format_change_lines(std::vector<std::string> paths) {
  for (std::string& p : paths) p = "  " + remote::clean_display_text(p);
  return paths;
}

std::vector<std::string> indent_clean_lines(const std::vector<std::string>& texts) {
  // Passing by value copies the list, so the caller's texts stay as they were.
  return format_change_lines(texts);
}

std::vector<std::string> collect_visible_lines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (const std::string& l : lines) out.push_back(visible_whitespace_line(l));
  return out;
}

std::vector<int64_t> collect_active_turn_ids(ArrayList arrays) {
  std::vector<int64_t> out;
  for (const json::Array* a : arrays) {
    for (const json::Value& turn : *a) {
      const std::string state = json_str_field(turn, "state");
      const std::optional<int64_t> id = json_i64(turn.find("id"));
      // The state is compared with its case, so "Running" is left out. An id given as a string or
      // too large for int64_t is left out as well.
      if ((state == "queued" || state == "running") && id) out.push_back(*id);
    }
  }
  return out;
}

std::vector<std::string> collect_ids_of_matching(
    const json::Array& values, const std::function<bool(const json::Value&)>& test) {
  std::vector<std::string> out;
  for (const json::Value& v : values) {
    // A match without an id still adds "", which keeps one entry per matching value.
    if (test(v)) out.push_back(json_str_field(v, "id"));
  }
  return out;
}

json::Array collect_matching_values(const json::Array& values,
                                    const std::function<bool(const json::Value&)>& test) {
  json::Array out;
  for (const json::Value& v : values) {
    // The values are copied, so the result can outlive the input array.
    if (test(v)) out.push_back(v);
  }
  return out;
}

std::vector<uint64_t> collect_choice_numbers(device::NumberTokens tokens) {
  // next_number_token moves forward in this function's own copy of the tokens. Duplicates are
  // kept: "+2,,x 0 4 2" with max 3 gives 2 and 2, as "x", 0 and 4 yield nothing.
  std::vector<uint64_t> out;
  while (const std::optional<uint64_t> n = device::next_number_token(tokens)) out.push_back(*n);
  return out;
}

void push_without_colons(std::string& out, std::string_view chars) {
  for (const char c : chars) {
    if (c != ':') out += c;
  }
}

}  // namespace orvo::chat
