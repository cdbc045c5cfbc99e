// The three lines shown before a message goes to a model at an outside
// provider: the model, where the data goes, and what is sent (from the
// local folder, or from the server's virtual environment). The record's
// texts are already cleaned for the screen.
#pragma once

#include <string>
#include <vector>

#include "tui/state/consent.h"

namespace tui::draw {

std::vector<std::string> consent_notice_lines(const ConsentRecord& record);

}  // namespace tui::draw
