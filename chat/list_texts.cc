#include "chat/list_texts.h"

#include "chat/answer_text.h"

namespace orvo::chat {

std::vector<std::string> collect_plain_texts(const remote::json::Array& values) {
  std::vector<std::string> out;
  out.reserve(values.size());
  for (const remote::json::Value& v : values) out.push_back(strip_bold_markers(json_value_text(v)));
  return out;
}

}  // namespace orvo::chat
