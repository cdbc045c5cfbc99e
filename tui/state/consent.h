// What the consent overlay shows before a message goes to a model at an
// outside provider: the key the agreement is remembered under ("{model}@
// {folder}", or "{model}@ns:{namespace id}" in the server's virtual
// environment), the model's label, where the data goes, and the local work
// folder (absent in the virtual environment). The line chat's record
// (chat/model_consent.h); texts are already cleaned for the screen.
#pragma once

#include "chat/model_consent.h"

namespace tui {

using ConsentRecord = orvo::chat::ConsentRecord;

}  // namespace tui
