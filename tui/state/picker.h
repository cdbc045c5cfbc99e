// A picker: the overlay that lists conversations, projects, models,
// execution modes or generated files to choose from, with the filter the
// user typed and the selection among the rows that match it. A marked row
// is the current choice; a row's `note` is the group it is listed under
// (empty for none).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tui {

enum class PickerKind : uint8_t { Conversation = 0, Project = 1, Model = 2, Mode = 3, File = 4 };

struct PickerRow {
  std::string label;
  std::string detail;
  std::string note;
  std::string key;  // what choosing the row acts on
  bool marked = false;
  bool operator==(const PickerRow&) const = default;
};

struct Picker {
  std::string title;
  std::vector<PickerRow> rows;
  std::string filter;
  size_t selected = 0;  // index into the rows that match the filter
  bool loading = false;
  PickerKind kind = PickerKind::Conversation;
};

}  // namespace tui
