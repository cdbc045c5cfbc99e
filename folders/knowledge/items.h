// Knowledge items as the server describes them, and their local files.
//   read_item_row(v)          an item object read leniently (wrong types read
//                             as empty)
//   item_files(row)           the local files of an item: a skill's SKILL.md
//                             first, then its other files; an instruction's one
//   upload_body(part, text, row)  the change body that carries one local file
//   integer_of / rev_of       integers of the answers (0 when unusable) and
//                             their low 32 bits
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json/json.h"

namespace orvo::filesync {

struct RowFile {
  std::string path;  // inside the skill folder
  std::string text;
  friend bool operator==(const RowFile&, const RowFile&) = default;
};

struct ItemRow {
  std::string kind;  // "instruction" or "skill"
  std::string name;
  std::string folder;
  std::string description;
  std::string body;
  std::vector<RowFile> files;
  int32_t rev = 0;
  friend bool operator==(const ItemRow&, const ItemRow&) = default;
};

// One local file of an item. The part names it within the item: "" for an
// instruction, "SKILL.md" for a skill's main file, else its path in the skill.
struct ItemFile {
  std::string path;
  std::string part;
  std::string text;
  friend bool operator==(const ItemFile&, const ItemFile&) = default;
};

// A JSON integer within the signed 64-bit range, else 0 (also for none).
int64_t integer_of(const remote::json::Value* v);
// The low 32 bits of integer_of.
int32_t rev_of(const remote::json::Value* v);

// A "files" entry may also be a bare path text (the listing names files
// without their texts).
ItemRow read_item_row(const remote::json::Value& v);
std::vector<ItemFile> item_files(const ItemRow& row);

// "스킬을 읽지 못했습니다" for a file of a skill without the skill's row.
Result<remote::json::Object> upload_body(std::string_view part, std::string_view text,
                                         const ItemRow* row);
// The skill's files as {"path", "text"} objects, leaving out `except`.
remote::json::Array row_files_except(const ItemRow& row, std::string_view except);

}  // namespace orvo::filesync
