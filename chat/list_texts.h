// Lists of texts made from a turn's result record.
//   collect_plain_texts: for each element of a list (follow-ups, notes, list
//     items), its item text with the bold and inline markers removed
//     (json_value_text, then strip_bold_markers, chat/answer_text.h).
//   is_model_view_handover: the view id of a "view" block that hands the
//     model view over ("handover" an object, "view_id" above 0).
//   collect_handover_files: (minus the view id, "인수인계-지도-{id}.md") for
//     each such block.
//   collect_file_labels: source_ref_label of each of the first `limit`
//     evidence items, "(분석 뒤 바뀜)" after one whose "drift" is true.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json/json.h"

namespace orvo::chat {

std::vector<std::string> collect_plain_texts(const remote::json::Array& values);
std::optional<int64_t> is_model_view_handover(const remote::json::Value& block);
std::vector<std::pair<int64_t, std::string>> collect_handover_files(
    const remote::json::Array& blocks);
std::vector<std::string> collect_file_labels(const remote::json::Array& evidence, size_t limit);

}  // namespace orvo::chat
