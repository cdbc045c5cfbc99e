/*
 * Computes an edit purely on strings, in one of two ways. If old and new differ only in CRs, the
 * raw text is searched for the exact bytes; otherwise text and old are folded to LF, the ladder
 * finds the places, and these are moved back to positions in the raw text. Both ways then share
 * the check for several places, the splicing loop and the refusal of an unchanged result.
 */
#include "runner/files/edit/edit_text.h"

#include "base/fill.h"
#include "remote/shell/text_lists.h"
#include "runner/files/edit/hint.h"
#include "runner/files/edit/ladder.h"
#include "runner/files/edit/lines.h"
#include "runner/files/edit/replace.h"

namespace remote::edit {
namespace {

constexpr std::string_view kSame = "바꿀 것이 없습니다: old_string 과 new_string 이 같습니다";
constexpr std::string_view kEmptyOld =
    "old_string 이 비었습니다. 새 파일을 만들거나 통째로 덮어쓰려면 write_file 을 쓰세요";
constexpr std::string_view kNotFound =
    "old_string 을 파일에서 찾지 못했습니다. 공백과 들여쓰기까지 그대로 맞아야 합니다";
constexpr std::string_view kManyPlaces =
    "old_string 이 {}곳에 맞습니다. 한 곳이어야 합니다. 앞뒤 줄을 더 넣어 한 곳만 맞게 하거나, "
    "모두 바꾸려면 replace_all=true 로 부르세요";
constexpr std::string_view kEndsAlready = "바꿀 것이 없습니다: 파일의 줄 끝이 이미 그렇습니다";
constexpr std::string_view kUnchanged =
    "바꿀 것이 없습니다: 이 고치기로는 파일이 그대로입니다. 줄 끝은 파일을 따릅니다. "
    "줄 끝을 바꾸려면 old_string 이나 new_string 에 \\r 을 직접 쓰세요";

}  // namespace

std::expected<Edit, std::string> edit_text(std::string_view text, std::string_view old_text,
                                           std::string_view new_text, bool all) {
  if (old_text == new_text) return std::unexpected(std::string(kSame));
  if (old_text.empty()) return std::unexpected(std::string(kEmptyOld));

  const std::string text_lf = crlf_to_lf(text);
  const std::string old_lf = crlf_to_lf(old_text);
  auto not_found = [&] {
    std::string message(kNotFound);
    if (auto hint = not_found_hint(text_lf, old_lf, crlf_to_lf(new_text)))
      message += "\n\n" + *hint;
    return std::unexpected(std::move(message));
  };
  // Equal texts were refused above, so here equality means that only CRs differ. Folding to LF
  // could erase that very difference.
  const bool ends_only = strip_cr(old_text) == strip_cr(new_text);
  std::vector<Range> places;
  std::string how;
  if (ends_only) {
    places = find_all(text, old_text);
    how = kRungLineEndsOnly;
    // "Already so" only when the file holds the new form; text that is in
    // the file in neither form was not found.
    if (places.empty() && text.find(new_text) == std::string_view::npos) return not_found();
  } else {
    Found found = find_places(text_lf, old_lf);
    if (found.places.empty()) return not_found();
    // In "a\r\nb\r\n" the old text "b\n" is found at 2 to 4 of the folded "a\nb\n"; in the raw
    // text that is 3 to 6.
    places = shift_positions(found.places, crlf_positions(text));
    how = found.how;
  }
  if (places.size() > 1 && !all)
    return std::unexpected(remote::fill(kManyPlaces, {std::to_string(places.size())}));

  const std::string_view file_eol = dominant_eol(text, "\n");
  std::string out;
  out.reserve(text.size() + new_text.size());
  size_t copied = 0;
  // Relies on places being in order and apart: an overlap would make start - copied wrap round.
  for (const auto& [start, end] : places) {
    out.append(text, copied, start - copied);
    if (ends_only)
      out += new_text;
    else
      out += build_replacement(text.substr(start, end - start), file_eol, new_text);
    copied = end;
  }
  out.append(text, copied);
  // Also reached with no places at all, when only the new form of the line ends is in the file:
  // the loop copies nothing and the text comes out equal.
  if (out == text) return std::unexpected(std::string(ends_only ? kEndsAlready : kUnchanged));
  return Edit{std::move(out), std::move(how), places.size()};
}

}  // namespace remote::edit
