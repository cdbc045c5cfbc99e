/*
 * Filters a picker's rows, applies keys to the picker and turns a chosen row into an effect. The
 * selection counts in the list from picker_matches, not in picker.rows; each match then carries
 * the row index or stands for the create entry. handle_picker_key owns its copy of the picker and
 * stores it in state.overlay only if it stays open, so closing relies on the caller having emptied
 * the overlay first.
 */
#include "tui/complete/picker.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "base/utf8.h"
#include "tui/complete/caseless.h"

namespace tui {

namespace {

using term::KeyCode;

// An optional sign and decimal digits only, within the signed 64-bit range.
std::optional<int64_t> parse_signed(std::string_view s) {
  const bool negative = s.starts_with('-');
  // Just one sign is removed, so "+-4" fails the digit check below.
  if (negative || s.starts_with('+')) s.remove_prefix(1);
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  uint64_t n = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  constexpr uint64_t kMax = static_cast<uint64_t>(INT64_MAX);
  if (negative) {
    // The negative side reaches one further: 9223372036854775808 is kMax + 1 and is accepted only
    // with a minus. It is returned as INT64_MIN directly, since its positive value does not fit
    // int64_t.
    if (n > kMax + 1) return std::nullopt;
    return n == kMax + 1 ? INT64_MIN : -static_cast<int64_t>(n);
  }
  if (n > kMax) return std::nullopt;
  return static_cast<int64_t>(n);
}

void pop_last_char(std::string& s) {
  // Erases from the first byte of the last character, so no half of a multi-byte character stays
  // behind.
  if (!s.empty()) s.erase(utf8::char_start(s, s.size() - 1));
}

// The rank project_row_less sorts by, lowest first. The empty label needs its own rank, as by
// bytes it would come first instead of last.
int label_class(const std::string& label) {
  if (label == "개인") return 0;
  if (label == "전체") return 1;
  return label.empty() ? 3 : 2;
}

}  // namespace

std::vector<PickerMatch> picker_matches(const Picker& picker) {
  std::vector<PickerMatch> out;
  const std::string filter = fold_case(picker.filter);
  for (size_t i = 0; i < picker.rows.size(); ++i) {
    const PickerRow& r = picker.rows[i];
    if (filter.empty() || fold_case(r.label).find(filter) != std::string::npos ||
        fold_case(r.detail).find(filter) != std::string::npos)
      out.emplace_back(i);
  }
  if (picker.kind == PickerKind::Project) {
    const std::string_view name = utf8::trim(picker.filter);
    // All rows are checked, not just the matches, so a project hidden by blanks in the filter
    // still prevents a create entry of the same name.
    if (!name.empty() && std::none_of(picker.rows.begin(), picker.rows.end(),
                                      [&](const PickerRow& r) { return r.label == name; }))
      out.emplace_back(CreateEntry{});
  }
  return out;
}

KeyEffects handle_picker_key(TuiState& state, Picker picker, const term::KeyEvent& key) {
  // These matches belong to the filter before the key, so a key that edits the filter sets the
  // selection back to 0.
  const std::vector<PickerMatch> matches = picker_matches(picker);
  const size_t last = matches.empty() ? 0 : matches.size() - 1;
  // Moves start from the clamped index. Enter tests the unclamped one, so a selection past the end
  // closes the picker without choosing a row.
  const size_t sel = std::min(picker.selected, last);
  switch (key.code) {
    case KeyCode::Backspace:
      pop_last_char(picker.filter);
      picker.selected = 0;
      break;
    case KeyCode::Enter:
      if (picker.selected < matches.size()) {
        if (std::optional<KeyEffect> e = choose_picker_row(picker, matches[picker.selected]))
          return {std::move(*e)};
      }
      return {};
    case KeyCode::Esc:
      return {};
    case KeyCode::Up:
      picker.selected = sel > 0 ? sel - 1 : 0;
      break;
    case KeyCode::Down:
      picker.selected = std::min(sel + 1, last);
      break;
    case KeyCode::PageUp:
      // The indexes are unsigned, so the comparison must come first: 4 - 10 would wrap to a huge
      // number.
      picker.selected = sel >= 10 ? sel - 10 : 0;
      break;
    case KeyCode::PageDown:
      picker.selected = std::min(sel + 10, last);
      break;
    case KeyCode::Char:
      if (!(key.mods & term::keymod::kCtrl)) {
        utf8::append(picker.filter, key.ch);
        picker.selected = 0;
      }
      break;
    default:
      break;
  }
  state.overlay = std::move(picker);
  return {};
}

std::optional<KeyEffect> choose_picker_row(const Picker& picker, const PickerMatch& match) {
  if (std::holds_alternative<CreateEntry>(match)) {
    if (picker.kind != PickerKind::Project) return std::nullopt;
    const std::string_view name = utf8::trim(picker.filter);
    if (name.empty()) return std::nullopt;
    return effect::OpenProject{std::string(name)};
  }
  const size_t index = std::get<size_t>(match);
  if (index >= picker.rows.size()) return std::nullopt;
  const std::string& key = picker.rows[index].key;
  switch (picker.kind) {
    case PickerKind::Conversation:
      if (std::optional<int64_t> id = parse_signed(key)) return effect::OpenConversation{*id};
      return std::nullopt;
    case PickerKind::Project:
      if (key.empty()) return std::nullopt;
      return effect::OpenProject{key};
    case PickerKind::Model:
      // An empty inner value is still an effect, unlike the nullopt returned elsewhere, which asks
      // for nothing.
      if (key.empty()) return effect::SetModel{std::nullopt};
      return effect::SetModel{key};
    case PickerKind::Mode:
      if (std::optional<remote::Mode> m = remote::parse_mode(key)) return effect::SetMode{*m};
      return std::nullopt;
    case PickerKind::File: {
      // The first NUL ends the id and later ones belong to the name: "7\0a\0b" gives 7 and "a\0b".
      const size_t nul = key.find('\0');
      if (nul == std::string::npos) return std::nullopt;
      const std::optional<int64_t> id = parse_signed(std::string_view(key).substr(0, nul));
      if (!id) return std::nullopt;
      return effect::DownloadFile{*id, key.substr(nul + 1)};
    }
  }
  return std::nullopt;
}

bool project_row_less(const ProjectRow& a, const ProjectRow& b) {
  const int ca = label_class(a.label), cb = label_class(b.label);
  if (ca != cb) return ca < cb;
  // Returns true only when a is the default, so two equal rows are not less than each other either
  // way, as sorting requires.
  if (a.is_default != b.is_default) return a.is_default;
  return a.label < b.label;
}

}  // namespace tui
