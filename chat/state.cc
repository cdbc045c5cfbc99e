/*
 * Holds the chat's console input and output, and derives short keys and texts from the runner and
 * the options. Chat lines and prompts are written under the lock kept in the state, so threads
 * don't mix their output. JSON lines use a separate lock and are not ordered against chat lines.
 */
#include "chat/state.h"

#include <istream>
#include <ostream>

#include "os/console.h"
#include "os/decode.h"
#include "os/folders.h"
#include "remote/texts/text.h"
#include "runner/connect/attach.h"
#include "runner/exec/state.h"

namespace orvo::chat {

void print_line(const ChatState& state, std::string_view text) {
  std::lock_guard lock(*state.print_lock);
  if (state.progress_to_stderr) {
    *state.io.err << text::expand_style_marks(text, false) << '\n';
    state.io.err->flush();
  } else {
    *state.io.out << text::expand_style_marks(text, state.color) << '\n';
  }
}

std::optional<std::string> read_answer_line(const ChatState& state, std::string_view prompt) {
  {
    // Held for the prompt only; keeping it during the read would block every other thread's lines
    // until the user answers.
    std::lock_guard lock(*state.print_lock);
    *state.io.out << text::expand_style_marks(prompt, state.color);
    state.io.out->flush();
  }
  std::string bytes;
  // A last line without a line feed is still returned; none means that nothing could be read.
  if (!std::getline(*state.io.in, bytes)) return std::nullopt;
  std::string line = os::decode_output(bytes, true);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  return line;
}

bool flush_pending_input(const ChatState& state) {
  return state.flush_input ? state.flush_input() : os::flush_console_input();
}

std::optional<std::string> runner_key_of(const ChatState& state) {
  if (!state.runner) return std::nullopt;
  std::string key = connect::runner_key(*state.runner);
  if (key.empty()) return std::nullopt;
  return key;
}

void print_json_line(const remote::json::Value& value, std::ostream& out) {
  static std::mutex mu;
  std::lock_guard lock(mu);
  out << remote::json::to_compact_shown_text(value) << '\n';
  out.flush();
}

std::optional<std::string> folder_key(const ChatOptions& options) {
  if (options.vm) return std::nullopt;
  // No folder option means the current directory.
  Result<std::string> folder = connect::check_work_folder(options.folder.value_or("."));
  if (!folder) return std::nullopt;
  return os::display_path(*folder);
}

std::string runner_place_text(const ChatState& state) {
  if (!state.runner || state.vm || !state.runner->state) return std::string(kServerPlaceText);
  exec::RunnerState& runner = *state.runner->state;
  // Only the last part of the folder is shown: "/home/a/" gives "a", and "/" is stripped to
  // nothing and gives "folder".
  std::string_view folder = runner.info.folder;
  while (folder.ends_with('/')) folder.remove_suffix(1);
  const size_t slash = folder.rfind('/');
  std::string_view last = slash == std::string_view::npos ? folder : folder.substr(slash + 1);
  if (last.empty()) last = "folder";
  return "로컬(" + runner.info.host + " · " + std::string(last) + ") · 실행 권한 " +
         std::string(remote::mode_korean_name(exec::current_mode(runner)));
}

}  // namespace orvo::chat
