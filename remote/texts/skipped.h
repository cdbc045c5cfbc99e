// Notes about files an operation passed over, so that a silent gap is not
// read as "no such file".
//   SkippedFiles: what one content search passed over (binary files, files
//     over 2 MiB) and the shown path of the first of them.
//   search_note(record): the Korean note, or none when nothing was skipped.
//   note_present / note_past(summary): the upload summary note (members big,
//     not_utf8, large, euckr, each counted when a whole number above zero);
//     empty or beginning with a blank.
//   over_note(folder, count), has_over(summary): the note for an upload that
//     an older app could not send whole.
//   is_binary_extension(name): known binary extensions, ASCII case ignored.
//   group_thousands(n): "18,446,744,073,709,551,615".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace remote::json {
class Value;
}  // namespace remote::json

namespace remote::skipped {

struct SkippedFiles {
  std::optional<std::string> first_path;
  uint64_t binary = 0;
  uint64_t large = 0;

  void add_binary(std::string_view shown);
  void add_large(std::string_view shown);
};

std::optional<std::string> search_note(const SkippedFiles& record);
std::string note_present(const json::Value& summary);
std::string note_past(const json::Value& summary);
std::string over_note(std::string_view folder, uint64_t count);
bool has_over(const json::Value& summary);
bool is_binary_extension(std::string_view name);
std::string group_thousands(uint64_t n);

}  // namespace remote::skipped
