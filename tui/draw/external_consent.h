// Whether a message may go to a model at an outside provider, and the
// model row that decides it: the line chat's operations
// (chat/model_consent.h), which the full screen shares.
//   fetch_model_entry: GET "/api/models?ns={namespace}" (retried while the
//     server restarts, the notice called once), then the first row of
//     "models" whose "id" is exactly the model id; none when no row has it.
//   external_consent_check: Confirmed (with the export flag), NeedsConsent
//     (the record to show) or Refused (the message naming the option that
//     allows it).
//   is_yes_answer: "yes", "예", "ㅛ", "y", "Y" after trimming; "1" too on a
//     plain terminal.
#pragma once

#include "chat/model_consent.h"
#include "tui/state/consent.h"

namespace tui::draw {

using orvo::chat::Confirmed;
using orvo::chat::ConsentCheck;
using orvo::chat::external_consent_check;
using orvo::chat::fetch_model_entry;
using orvo::chat::is_yes_answer;
using orvo::chat::NeedsConsent;
using orvo::chat::provider_name;
using orvo::chat::Refused;

}  // namespace tui::draw
