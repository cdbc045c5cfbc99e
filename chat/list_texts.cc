/*
 * Turns parts of a turn's result record into lists of texts and file names. The functions read
 * parsed JSON through the helpers of chat/json_read.h and build a new list in input order, leaving
 * the record unchanged.
 */
#include "chat/list_texts.h"

#include "chat/answer_text.h"
#include "chat/json_read.h"

namespace orvo::chat {

std::vector<std::string> collect_plain_texts(const remote::json::Array& values) {
  std::vector<std::string> out;
  out.reserve(values.size());
  for (const remote::json::Value& v : values) out.push_back(strip_bold_markers(json_value_text(v)));
  return out;
}

std::optional<int64_t> is_model_view_handover(const remote::json::Value& block) {
  if (json_str_field(block, "type") != "view") return std::nullopt;
  const remote::json::Value* handover = block.find("handover");
  if (!handover || !handover->is_object()) return std::nullopt;
  const std::optional<int64_t> id = json_i64(block.find("view_id"));
  // An id of 0 or below counts as no handover, so the negated ids made in collect_handover_files
  // are below 0.
  if (!id || *id <= 0) return std::nullopt;
  return id;
}

std::vector<std::pair<int64_t, std::string>> collect_handover_files(
    const remote::json::Array& blocks) {
  std::vector<std::pair<int64_t, std::string>> out;
  for (const remote::json::Value& b : blocks) {
    if (std::optional<int64_t> id = is_model_view_handover(b)) {
      // View id 12 gives the pair (-12, "인수인계-지도-12.md").
      out.emplace_back(-*id, "인수인계-지도-" + std::to_string(*id) + ".md");
    }
  }
  return out;
}

std::vector<std::string> collect_file_labels(const remote::json::Array& evidence, size_t limit) {
  std::vector<std::string> out;
  // The limit counts evidence items: five items with limit 2 give two labels, and limit 0 gives an
  // empty list.
  for (size_t i = 0; i < evidence.size() && i < limit; ++i) {
    std::string label = source_ref_label(evidence[i]);
    if (json_bool_field(evidence[i], "drift") == true) label += "(분석 뒤 바뀜)";
    out.push_back(std::move(label));
  }
  return out;
}

}  // namespace orvo::chat
