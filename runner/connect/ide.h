// The IDE hand-over of `orvo connect --ide`: the checks of the session the
// IDE passes on the first line of standard input, the JSON event lines
// written to standard output, and the reading of the IDE's later lines.
//
//   auto events = std::make_shared<EventWriter>();     // standard output
//   write_event(*events, say_event("  - 읽기 a.txt"));
//   // {"event":"say","text":"  - 읽기 a.txt"}
//   wait_for_detach(STDIN_FILENO);   // a {"detach": true} line or the end
//
// Events, members in alphabetical order, one compact line each:
//   attached  folder, host, mode, protocol, runner, server_version, user,
//             version, version_mismatch
//   rejoined  folder, host, protocol, runner, user, version
//   say       text: a line the runner shows
//   error     text: an error with its causes
//   stopped   text: "러너 연결을 해제했습니다."
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json/json.h"
#include "client/device/ide_session.h"
#include "remote/wire/mode.h"
#include "remote/wire/runner_info.h"

namespace orvo::connect {

inline constexpr std::string_view kStoppedText = "러너 연결을 해제했습니다.";

// Standard output (or another stream in tests) behind a mutex: every event
// is one whole line.
struct EventWriter {
  EventWriter();
  explicit EventWriter(std::ostream& out) : out(&out) {}
  std::mutex mu;
  std::ostream* out;
};

// Writes the value compactly and a line end, and flushes; failures are
// passed over.
void write_event(EventWriter& writer, const remote::json::Value& event);
void emit_say(EventWriter& writer, std::string_view text);

remote::json::Value say_event(std::string_view text);
remote::json::Value error_event(const Error& error);
remote::json::Value stopped_event();
// server_version and version_mismatch are copied from the registration
// answer whatever their type, null when absent.
remote::json::Value attached_event(const remote::wire::RunnerInfo& info, remote::Mode mode,
                                   std::string_view runner_id,
                                   const remote::json::Value& registration,
                                   const std::optional<std::string>& user);
remote::json::Value rejoined_event(std::string_view folder, std::string_view host,
                                   std::string_view runner_id,
                                   const std::optional<std::string>& user);
// The on-reconnect callback of the link: a rejoined event with the new id.
std::function<void(const std::string&)> emit_rejoined(std::shared_ptr<EventWriter> writer,
                                                      std::string folder, std::string host,
                                                      std::optional<std::string> user);

// The server must be https, plain http to this computer, or plain http the
// IDE accepted (a warning then goes to standard error); the cookie must be
// the session cookie alone.
Result<void> check_ide_session(const device::IdeSession& session);

// A JSON object whose "detach" is true (the line is trimmed first).
bool is_detach_line(std::string_view line);
// Reads lines until a detach line, the end of the input or a read error.
void wait_for_detach(int fd);

}  // namespace orvo::connect
