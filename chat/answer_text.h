// Small texts of a turn's result record that the line chat and the full
// screen share. Every text that leaves here is cleaned for the terminal
// (remote::clean_display_text).
//   json_value_text: an item's text: null gives "", a string itself, an
//     object its string member "text" (else ""), any other value its
//     compact JSON form.
//   strip_bold_markers: every "**" removed, escapes outside inline code
//     undone, backticks removed, links written out.
//   remove_bold_marks: every "**" removed, nothing else changed (and not
//     cleaned: for comparisons).
//   format_ref_label: "kind:name" as a Korean kind word and the name
//     ("endpoint:ANY /api/x" → "API /api/x", "method:Save(a)" → "서비스
//     Save"); another kind, or no ":", gives the whole text.
//   source_ref_label: an evidence reference: "문서 {title}" for kind "doc",
//     else "{path}:{line}" (line 0 when missing).
//   change_labels: the "changes" object as lines: its label, then one line
//     per changed file (at most ten, then one for the rest), two blanks in;
//     nothing when "changes" is no object.
//   lacks_normalized_text: true unless the value's item text equals one of
//     the texts, both with their white space runs reduced to one blank and
//     trimmed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.h"

namespace orvo::chat {

std::string json_value_text(const remote::json::Value& v);
std::string strip_bold_markers(std::string_view text);
std::string remove_bold_marks(std::string_view text);
std::string format_ref_label(std::string_view ref);
std::string source_ref_label(const remote::json::Value& ref);
std::vector<std::string> change_labels(const remote::json::Value& answer);
bool lacks_normalized_text(const std::vector<std::string>& texts, const remote::json::Value& v);

// The words of a text joined by single blanks.
std::string collapse_spaces(std::string_view text);

}  // namespace orvo::chat
