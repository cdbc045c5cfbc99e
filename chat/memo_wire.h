// The chat memo's file form.
//
//   std::string text = wire::memo_to_text(memo);              // the members in order
//   Result<chat::MemoRecord> r = wire::memo_from_text(text);  // the whole file
//
// Written: a two-space pretty object with "server", "project", "namespace",
// "model", "conv", "folders", "folders_at", "external" in that order (absent
// texts as null, map entries in key order, an empty map as {}), no final line
// break. Read: names matched exactly, unknown members skipped whatever they
// hold, a member given twice or a missing "server" refused, every value of
// its own type (maps of texts, of signed and of unsigned 64-bit integers; a
// fraction or exponent refused); also an array of the eight values in order.
// Only white space may follow the value. Any failure refuses the whole record.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json/json.h"
#include "chat/memo.h"

namespace orvo::wire {

enum class MemoField {
  Server,
  Project,
  Namespace,
  Model,
  Conv,
  Folders,
  FoldersAt,
  External,
  Unknown,
};
MemoField memo_field_from_str(std::string_view name);

Result<std::map<std::string, std::string>> read_text_map(const remote::json::Value& v);
Result<std::map<std::string, int64_t>> read_i64_map(const remote::json::Value& v);
Result<std::map<std::string, uint64_t>> read_u64_map(const remote::json::Value& v);

// A value parsed with repeated names noted (see remote::json::ParseOptions).
Result<chat::MemoRecord> read_memo(const remote::json::Value& v);
Result<chat::MemoRecord> memo_from_text(std::string_view text);
std::string memo_to_text(const chat::MemoRecord& memo);

}  // namespace orvo::wire
