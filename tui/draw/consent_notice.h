// The three lines shown before a message goes to a model at an outside
// provider: the model, where the data goes, and what is sent (from the
// local folder, or from the server's virtual environment); the line chat's
// (chat/model_consent.h).
#pragma once

#include "chat/model_consent.h"
#include "tui/state/consent.h"

namespace tui::draw {

using orvo::chat::consent_notice_lines;

}  // namespace tui::draw
