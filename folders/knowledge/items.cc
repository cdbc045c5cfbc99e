/*
 * Translates between the server's JSON items and local files, in both directions. Reading goes
 * from a JSON value to an ItemRow and on to the files it stands for; writing turns one local file
 * into the change body for its item. Missing or mistyped members become empty values, so reading
 * has no error path, while building a body fails when a skill's file comes without its row.
 */
#include "folders/knowledge/items.h"

#include <limits>

#include "folders/knowledge/layout.h"

namespace orvo::filesync {
namespace {

namespace json = remote::json;
namespace fs = remote::filesync;

std::string text_member(const json::Value& v, std::string_view name) {
  const json::Value* m = v.find(name);
  const std::string* s = m ? m->if_string() : nullptr;
  return s ? *s : std::string();
}

}  // namespace

// A fraction is not converted: 1.0 reads as 0, and so does an unsigned value above the int64
// range.
int64_t integer_of(const json::Value* v) {
  if (!v) return 0;
  if (v->kind() == json::Kind::Negative) return v->as_negative();
  if (v->kind() == json::Kind::Unsigned &&
      v->as_unsigned() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return static_cast<int64_t>(v->as_unsigned());
  return 0;
}

int32_t rev_of(const json::Value* v) {
  // The unsigned steps cut the value modulo 2^32: 4294967298 becomes 2.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(integer_of(v))));
}

ItemRow read_item_row(const json::Value& v) {
  ItemRow row{
      .kind = text_member(v, "kind"),
      .name = text_member(v, "name"),
      .folder = text_member(v, "folder"),
      .description = text_member(v, "description"),
      .body = text_member(v, "body"),
      .files = {},
      .rev = rev_of(v.find("rev")),
  };
  if (const json::Value* files = v.find("files"); files && files->is_array()) {
    for (const json::Value& f : files->as_array()) {
      if (const std::string* bare = f.if_string()) {
        row.files.push_back(RowFile{.path = *bare, .text = ""});
        continue;
      }
      const json::Value* path = f.find("path");
      // An entry without a usable path could not be placed in the folder, so it is dropped while
      // the rest are kept.
      if (!path || !path->is_string()) continue;
      row.files.push_back(RowFile{.path = path->as_string(), .text = text_member(f, "text")});
    }
  }
  return row;
}

std::vector<ItemFile> item_files(const ItemRow& row) {
  std::vector<ItemFile> out;
  if (row.kind == "skill") {
    out.push_back(ItemFile{
        .path = fs::skill_path(row.folder, row.name, fs::kSkillMain),
        .part = std::string(fs::kSkillMain),
        .text = fs::compose_skill_file(row.name, row.description, row.body),
    });
    for (const RowFile& f : row.files)
      out.push_back(ItemFile{
          .path = fs::skill_path(row.folder, row.name, f.path), .part = f.path, .text = f.text});
    return out;
  }
  // Every kind other than "skill" ends up here, an empty one included.
  out.push_back(ItemFile{.path = fs::instruction_path(row.folder, row.name),
                         .part = "",
                         .text = fs::normalize_instruction_text(row.body)});
  return out;
}

json::Array row_files_except(const ItemRow& row, std::string_view except) {
  json::Array out;
  for (const RowFile& f : row.files) {
    if (f.path == except) continue;
    json::Object o;
    o.put("path", f.path);
    o.put("text", f.text);
    out.emplace_back(std::move(o));
  }
  return out;
}

Result<json::Object> upload_body(std::string_view part, std::string_view text, const ItemRow* row) {
  json::Object body;
  if (part == fs::kSkillMain) {
    fs::SkillText skill = fs::parse_skill_file(text);
    body.put("body", std::move(skill.body));
    if (skill.name) body.put("name", std::move(*skill.name));
    if (skill.description) body.put("description", std::move(*skill.description));
    return body;
  }
  if (part.empty()) {
    body.put("body", text);
    return body;
  }
  if (!row) return fail("스킬을 읽지 못했습니다");
  // The part is taken out and appended anew, so [A, B] with a new A is sent as [B, A]. A part the
  // row lacks is simply added, which is how a new file joins a skill.
  json::Array files = row_files_except(*row, part);
  json::Object mine;
  mine.put("path", part);
  mine.put("text", text);
  files.emplace_back(std::move(mine));
  body.put("files", std::move(files));
  return body;
}

}  // namespace orvo::filesync
