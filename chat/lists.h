// Small list and text helpers over the server's JSON answers, shared by the
// line chat and the full screen: texts of arrays, change and undo lines,
// active turns, choice numbers, visible white space of a command.
//
// Every operation keeps the order of its input; a filter only removes. Where
// several arrays are given they are read one after the other. Texts from the
// server pass remote::clean_display_text where a line is made for display.
// Item texts and bold markers follow chat/answer_text.h; the plain texts of a
// list are chat/list_texts.h.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.h"
#include "client/device/number_tokens.h"

namespace orvo::chat {

using ArrayList = std::initializer_list<const remote::json::Array*>;

// A string as it is, any other value in compact JSON; cleaned for display.
std::string display_text_of(const remote::json::Value& v);
// A string cleaned; any other value "{file} ({why})", both cleaned.
std::string change_detail_line(const remote::json::Value& v);
// Trailing spaces shown as "␣" (one each), tabs as "⇥".
std::string visible_whitespace_line(std::string_view line);

std::vector<std::string> collect_json_strings(const remote::json::Array& values);
std::vector<std::string> collect_clean_json_strings(const remote::json::Array& values);
std::vector<std::string> collect_value_texts(const remote::json::Array& values);
std::vector<std::string> collect_unbolded_texts(const std::vector<std::string>& texts);
std::vector<std::string> collect_display_texts(const remote::json::Array& values);
std::vector<std::string> collect_change_details(ArrayList arrays);
// The "file" of each row, "" where it is no string (one output per row).
std::vector<std::string> collect_change_files(ArrayList arrays);
// The texts ending with the suffix (bytes compared).
std::vector<const std::string*> select_by_suffix(const std::vector<std::string>& texts,
                                                 std::string_view suffix);
// "  {path}" of each path, cleaned; the list's storage is reused.
std::vector<std::string> format_change_lines(std::vector<std::string> paths);
std::vector<std::string> indent_clean_lines(const std::vector<std::string>& texts);
std::vector<std::string> collect_visible_lines(const std::vector<std::string>& lines);
// The ids of the turns whose "state" is exactly "queued" or "running" and
// whose "id" is a signed 64-bit integer.
std::vector<int64_t> collect_active_turn_ids(ArrayList arrays);
// For each value passing the test, its "id" string ("" when it has none).
std::vector<std::string> collect_ids_of_matching(
    const remote::json::Array& values, const std::function<bool(const remote::json::Value&)>& test);
remote::json::Array collect_matching_values(
    const remote::json::Array& values, const std::function<bool(const remote::json::Value&)>& test);
// References to the rows that pass the caller's test.
template <class Row, class Test>
std::vector<const Row*> select_rows_by_test(const std::vector<Row>& rows, Test test) {
  std::vector<const Row*> out;
  for (const Row& r : rows) {
    if (test(r)) out.push_back(&r);
  }
  return out;
}
// Every number device::next_number_token yields.
std::vector<uint64_t> collect_choice_numbers(device::NumberTokens tokens);
// Appends the characters other than ':'.
void push_without_colons(std::string& out, std::string_view chars);

}  // namespace orvo::chat
