// What a key asks of the rest of the screen once the key handler has
// changed the state: the work that reaches the server, a worker or another
// part of the controller. The screen loop carries out each effect in order
// right after the key (tui/keys/perform.h).
//   SubmitMessage: send the text as a message (the input keeps the text
//     until the send path clears it).
//   RunSlashCommand: run the line as a slash command.
//   AnswerCard: answer the front card.
//   SetMode, SetModel: change the execution mode or the model (a model of
//     none is the server's default).
//   OpenConversation, OpenProject: open a conversation by id, or a project by
//     id or name.
//   DownloadFile: download a generated file to the work folder.
//   SaveMemo: store the remembered choices (its outcome is not shown).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "remote/wire/mode.h"
#include "tui/gate/keys.h"

namespace tui {

// A decision on the front card: an approval card's allow once, allow and
// save, or reject; a question card's chosen row; or a typed text (on an
// approval card a rejection with the text as the next instruction).
using CardAnswer =
    std::variant<gate::AllowOnce, gate::AllowAndSave, gate::Reject, gate::Chosen, gate::Text>;

namespace effect {

struct SubmitMessage {
  std::string text;
  bool operator==(const SubmitMessage&) const = default;
};
struct RunSlashCommand {
  std::string line;
  bool operator==(const RunSlashCommand&) const = default;
};
struct AnswerCard {
  CardAnswer answer;
  bool operator==(const AnswerCard&) const = default;
};
struct SetMode {
  remote::Mode mode = remote::Mode::Ask;
  bool operator==(const SetMode&) const = default;
};
struct SetModel {
  std::optional<std::string> model;
  bool operator==(const SetModel&) const = default;
};
struct OpenConversation {
  int64_t id = 0;
  bool operator==(const OpenConversation&) const = default;
};
struct OpenProject {
  std::string project;
  bool operator==(const OpenProject&) const = default;
};
struct DownloadFile {
  int64_t id = 0;
  std::string name;
  bool operator==(const DownloadFile&) const = default;
};
struct SaveMemo {
  bool operator==(const SaveMemo&) const = default;
};

}  // namespace effect

using KeyEffect = std::variant<effect::SubmitMessage, effect::RunSlashCommand, effect::AnswerCard,
                               effect::SetMode, effect::SetModel, effect::OpenConversation,
                               effect::OpenProject, effect::DownloadFile, effect::SaveMemo>;

using KeyEffects = std::vector<KeyEffect>;

}  // namespace tui
