// The line-mode chat's state and its console helpers.
//
//   ChatState state{.client = client, .color = text::enable_color(), ...};
//   chat::print_line(state, text::mark_bold("orvo chat"));
//   std::optional<std::string> answer = chat::read_answer_line(state, "> ");
//
// Every chat line of every thread goes through print_line under the print
// lock; with -p (progress_to_stderr) lines go to standard error without
// styles. The console streams are the process's unless a test gives others.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/json.h"
#include "chat/memo.h"
#include "chat/options.h"
#include "chat/pacing.h"
#include "client/client.h"
#include "runner/connect/link.h"

namespace orvo::chat {

// Shared with the Ctrl-C thread; each member changes atomically.
struct StopRecord {
  std::atomic<uint64_t> last_press_ms{0};  // ms since 1970 of the last Ctrl-C, 0 for none
  std::atomic<bool> busy{false};           // a turn is being followed
  std::atomic<bool> stop_requested{false};
};

// A value one thread leaves for another; copies share it.
template <class T>
class Slot {
 public:
  void put(T value) {
    std::lock_guard lock(inner_->mu);
    inner_->value = std::move(value);
  }
  std::optional<T> take() {
    std::lock_guard lock(inner_->mu);
    return std::exchange(inner_->value, std::nullopt);
  }

 private:
  struct Inner {
    std::mutex mu;
    std::optional<T> value;
  };
  std::shared_ptr<Inner> inner_ = std::make_shared<Inner>();
};

struct ChatIo {
  std::istream* in = &std::cin;
  std::ostream* out = &std::cout;
  std::ostream* err = &std::cerr;
};

struct AnswerFile {
  int64_t id = 0;
  std::string name;
};

struct ChatState {
  std::optional<int64_t> conversation;  // none: the next message starts one
  std::string project;                  // as the namespace answer named it
  std::string namespace_name;
  Memo memo;
  std::vector<AnswerFile> answer_files;  // offered by the last answer
  std::string last_run_state;            // "done" for a finished turn
  std::optional<std::string> model;
  std::shared_ptr<client::Client> client;
  std::shared_ptr<StopRecord> stop = std::make_shared<StopRecord>();
  std::shared_ptr<std::mutex> print_lock = std::make_shared<std::mutex>();
  int64_t namespace_id = 0;
  std::shared_ptr<connect::RunnerLink> runner;
  Slot<std::string> next_instruction;  // sent by the line loop as the next message
  Slot<int64_t> followup_turn;         // a turn a question card's answer started
  bool vm = false;                     // work goes to the server's environment
  bool color = false;
  bool interactive = false;
  bool progress_to_stderr = false;  // -p
  bool json = false;                // -p --format json
  bool project_pick = false;
  bool goal = false;
  bool allow_external = false;
  ChatIo io;
  Pacing pacing;  // the follow's pauses and the cards' early-answer clock
  // Discards keys typed ahead of a card; true when some were waiting. Empty:
  // the console's (os::flush_console_input).
  std::function<bool()> flush_input;
};

// One line (style marks expanded by the colour flag, or removed on standard
// error with -p) and a line feed.
void print_line(const ChatState& state, std::string_view text);
// Writes the prompt without a line end, then reads one line; none at the end
// of input or on a read error. The line is decoded like command output and
// loses its trailing "\r" and "\n"; other blanks stay.
std::optional<std::string> read_answer_line(const ChatState& state, std::string_view prompt);
// Discards typed-ahead console input; true when some was waiting.
bool flush_pending_input(const ChatState& state);
// The local runner's key when a runner is linked and registered.
std::optional<std::string> runner_key_of(const ChatState& state);
// The value as compact JSON and a line feed, flushed; write errors ignored.
// Characters a terminal acts on (controls, direction marks, invisible ones)
// are written as \u escapes, so a line shown as it is changes nothing on
// the screen and still reads back to the same value.
void print_json_line(const remote::json::Value& value, std::ostream& out = std::cout);

// The work folder's memo key: none with --vm or for a folder the runner
// would refuse; else the checked folder with '/' separators.
std::optional<std::string> folder_key(const ChatOptions& options);

// Where the work runs, for the banner and the place commands.
std::string runner_place_text(const ChatState& state);

inline constexpr std::string_view kServerPlaceText =
    "서버 내 가상 실행 환경(격리된 Linux, 네트워크 차단, 원본 읽기 전용)";

}  // namespace orvo::chat
