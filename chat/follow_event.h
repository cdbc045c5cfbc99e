// What following a turn reports, one event at a time, and what a listener
// answers to an opened ask.
//   Queued (the wait text), Title (a new conversation title), StepStarted
//   (a tool call: its tool and screen text), ModelText, StepFailed (a tool
//   result that failed: screen text, refused at an approval), ApprovalAsk
//   and QuestionAsk (the open ask, first seen), AskEnded (a reported ask is
//   no longer open), CancelSent, Context (tokens used and the window),
//   ServerRestarting, Running (the run id, once).
//   AskVerdict: Keep (settled, not reported again), AskAgain (report it
//   again while it stays open), Stop (cancel the turn and end the follow).
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "base/json/json.h"

namespace orvo::chat {

namespace follow {
struct Queued {
  std::string wait_text;
};
struct Title {
  std::string title;
};
struct StepStarted {
  std::string tool;
  std::string screen;
};
struct ModelText {
  std::string text;
};
struct StepFailed {
  std::string screen;
  bool refused = false;
};
struct ApprovalAsk {
  remote::json::Value ask;
};
struct QuestionAsk {
  remote::json::Value ask;
};
struct AskEnded {
  int64_t ask_id = 0;
};
struct CancelSent {};
struct Context {
  uint64_t used = 0;
  uint64_t window = 0;
};
struct ServerRestarting {};
struct Running {
  uint64_t run_id = 0;
};
}  // namespace follow

using FollowEvent =
    std::variant<follow::Queued, follow::Title, follow::StepStarted, follow::ModelText,
                 follow::StepFailed, follow::ApprovalAsk, follow::QuestionAsk, follow::AskEnded,
                 follow::CancelSent, follow::Context, follow::ServerRestarting, follow::Running>;

enum class AskVerdict : uint8_t { Keep = 0, AskAgain = 1, Stop = 2 };

}  // namespace orvo::chat
