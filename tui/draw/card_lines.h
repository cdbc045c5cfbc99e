// The lines inside the card box, for one frame.
//
//   card_body_lines: what is asked.
//     question: the question in bold, then one wait line: the scope card's,
//       the several-question card's, none on a project choice, the
//       must-answer line, or the count-down "약 {}초 안에 응답이 없으면
//       '{default}' 로 계속합니다." ("timeout_s", 90 when it is no integer;
//       never below 0).
//     approval: warnings ("! ..."), the command, file or message itself in
//       rows ten columns in ("명령", "파일", "수정", "메일", "전송" before
//       the first; tabs, line ends and outer blanks shown as marks, except
//       in a mail or message), the notes of the change, "작업 위치" with home
//       as "~", a blank line, the header, the build-tool note and, when the
//       rule can be saved, what the rule would remember.
//   card_choice_lines: the note on the default ("! ..."), the numbered
//     options (the marked one with " › " once the card is ready, the
//     default with "  [기본]", the allow rows dimmed while the command has
//     not been seen to its end), the typed-text row while typing, and one
//     line of key hints for the card's state.
//   card_choice_height: the most lines the choice part takes in any state
//     of the view, so the box keeps one height while the user focuses,
//     types or is refused.
//   consent_box_lines: the external-model consent: where the work runs,
//     what is sent and to whom, that an agreed model is not asked again,
//     and the keys ("1" and "2" only on a plain terminal), wrapped at the
//     width less 4 (at least 8).
//   choice_view: the per-frame view of a card's choice state: its gate's
//     early-key notice, focus, readiness, whether the allow rows are locked
//     and whether typed text is being entered.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tui/state/card.h"
#include "tui/state/consent.h"
#include "tui/state/instant.h"
#include "tui/term/text.h"
#include "tui/theme.h"

namespace tui::draw {

struct ChoiceView {
  std::optional<std::string> notice;
  bool focused = false;
  bool ready = false;
  bool locked = false;
  bool typing = false;
};

ChoiceView choice_view(const Card& card, Instant now);

std::vector<term::Line> card_body_lines(const Card& card, const Theme& theme, size_t width,
                                        Instant now = Clock::now());
std::vector<term::Line> card_choice_lines(const Card& card, const Theme& theme, size_t width,
                                          const ChoiceView& view);
size_t card_choice_height(const Card& card, const Theme& theme, size_t width);
std::vector<term::Line> consent_box_lines(const ConsentRecord& consent, const Theme& theme,
                                          size_t width, bool plain_terminal);

}  // namespace tui::draw
