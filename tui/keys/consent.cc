/*
 * Turns a key press into an answer to the outside-model question. The handler gets the question by
 * value and moves it back into the state when it should stay up; a yes or a no leaves it out. A
 * yes records the agreement in the memo before asking for the save and the resend.
 */
#include "tui/keys/consent.h"

#include <cstdlib>

#include "tui/input/input.h"
#include "tui/state/notice.h"

namespace tui {

namespace {

using term::KeyCode;

// Ctrl with a letter is no answer; other modifiers do not matter.
bool is_char(const term::KeyEvent& key) {
  return key.code == KeyCode::Char && !(key.mods & term::keymod::kCtrl);
}

bool is_yes(const term::KeyEvent& key, bool plain) {
  if (!is_char(key)) return false;
  const char32_t c = key.ch;
  // The single letter ㅛ is what the y key gives on the common Korean layout, as ㅜ is for n, so
  // either input mode works.
  return c == U'y' || c == U'Y' || c == U'예' || c == U'ㅛ' || (plain && c == U'1');
}

bool is_no(const term::KeyEvent& key, bool plain) {
  if (key.code == KeyCode::Enter || key.code == KeyCode::Esc) return true;
  if (!is_char(key)) return false;
  const char32_t c = key.ch;
  return c == U'n' || c == U'N' || c == U'ㅜ' || (plain && c == U'2');
}

}  // namespace

void remember_consent(const std::string& key, Memo& memo,
                      std::chrono::system_clock::time_point now) {
  const auto since = now.time_since_epoch();
  const int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  memo.external[key] = seconds > 0 ? static_cast<uint64_t>(seconds) : 0;
}

bool plain_terminal() {
  return std::getenv("WT_SESSION") == nullptr && std::getenv("TERM_PROGRAM") == nullptr;
}

KeyEffects handle_consent_key(TuiState& state, ConsentOverlay consent, const term::KeyEvent& key,
                              Instant now, bool plain) {
  if (is_yes(key, plain)) {
    // A key pressed 499 ms after the question appeared changes nothing, one at 500 ms counts. This
    // keeps typing already under way from agreeing; a no has no such wait.
    if (now < consent.shown_at + std::chrono::milliseconds(500)) {
      state.overlay = std::move(consent);
      return {};
    }
    remember_consent(consent.record.key, state.memo);
    return {effect::SaveMemo{}, effect::SubmitMessage{std::move(consent.held_text)}};
  }
  if (is_no(key, plain)) {
    if (input::empty(state.input)) input::set_text(state.input, consent.held_text);
    flash(state, "외부 모델로 전송하지 않았습니다. 사내 모델은 /model 에서 선택합니다.",
          kNoticeError, now);
    return {};
  }
  state.overlay = std::move(consent);
  return {};
}

}  // namespace tui
