/*
 * Turns one line of JSON into an IdeSession: the text is trimmed, parsed and then matched against
 * a constant field table, and the first step that fails ends the read with its error.
 */
#include "client/device/ide_session.h"

#include <unistd.h>

#include "base/json/record.h"
#include "base/utf8.h"
#include "os/first_line.h"

namespace orvo::device {

namespace json = remote::json;

namespace {

// Order matters: the array form is matched by position, so server, cookie, insecure and user must
// keep this sequence.
constexpr json::Field kIdeSessionFields[] = {
    json::field<&IdeSession::server, json::Text>("server"),
    json::field<&IdeSession::cookie, json::Text>("cookie"),
    json::field<&IdeSession::insecure, json::Flag>("insecure", json::Presence::Defaulted),
    json::field<&IdeSession::user, json::Opt<json::Text>>("user", json::Presence::Defaulted),
};
constexpr json::RecordShape kIdeSession{"struct IdeSession", kIdeSessionFields};

}  // namespace

Result<IdeSession> read_ide_session(std::string_view line) {
  const json::Value v = ORVO_TRY(json::parse(utf8::trim(line), {.note_repeats = true}));
  return json::read_record<IdeSession>(v, kIdeSession);
}

Result<IdeSession> read_ide_session_from_stdin() {
  const std::string line = ORVO_TRY(os::read_first_line(STDIN_FILENO));
  return read_ide_session(line);
}

}  // namespace orvo::device
