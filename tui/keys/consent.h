// The question whether a message may go to a model at an outside provider.
//   remember_consent: records the agreement under its key in the memo's
//     external-model agreements, with the time in whole seconds since 1970
//     (0 for a clock before 1970); a later agreement replaces an earlier one.
//     Saving the memo is the caller's task.
//   plain_terminal: neither WT_SESSION nor TERM_PROGRAM is set (set to an
//     empty value counts as set); there "1" and "2" also answer the question.
//   handle_consent_key: yes ("y", "Y", "예", "ㅛ", and "1" on a plain
//     terminal; ignored less than 500 ms after the question appeared) stores
//     the agreement and sends the held message again; no ("n", "N", "ㅜ",
//     "2" on a plain terminal, Enter, Esc) gives the message back to an empty
//     input and says it was not sent. Any other key leaves the question up.
#pragma once

#include <chrono>
#include <string>

#include "tui/keys/effect.h"
#include "tui/state/tui_state.h"
#include "tui/term/event.h"

namespace tui {

void remember_consent(const std::string& key, Memo& memo,
                      std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
bool plain_terminal();
KeyEffects handle_consent_key(TuiState& state, ConsentOverlay consent, const term::KeyEvent& key,
                              Instant now, bool plain_terminal);

}  // namespace tui
