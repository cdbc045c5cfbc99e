// What the consent overlay shows before a message goes to a model at an
// outside provider: the key the agreement is remembered under ("{model}@
// {folder}", or "{model}@ns:{namespace id}" in the server's virtual
// environment), the model's label, where the data goes, and the local work
// folder (absent in the virtual environment). Texts are already cleaned for
// the screen.
#pragma once

#include <optional>
#include <string>

namespace tui {

struct ConsentRecord {
  std::string key;
  std::string model_label;
  std::string destination;
  std::optional<std::string> folder;
  bool operator==(const ConsentRecord&) const = default;
};

}  // namespace tui
