// Files the chat downloads: an answer's offered files ("/save N" and the full
// screen) stored in the current folder under a checked name that never
// overwrites anything.
//
//   Saved s = ORVO_TRY(chat::download_answer_file(c, ns, 31, "report.xlsx"));
//   if (s.refused) ... else s.path    // "report.xlsx", or "2-report.xlsx" when taken
//
// A name is refused when it is empty, longer than 100 characters, starts with
// ".", ends with a blank or ".", holds a control character (tab and line
// feed included) or another character that display cleaning would escape or
// one of  " * / : < > ? \ |, or names a device (CON, PRN, AUX,
// NUL, COM0-9, LPT0-9, in any case, before its first "."). Tries "name",
// "2-name", ... "100-name"; the 100th taken name is the error. A file id
// below 0 stands for a view whose Markdown export is fetched.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "client/client.h"

namespace orvo::chat {

struct ChatState;

struct Saved {
  bool refused = false;  // the name was not usable; nothing was written
  std::string path;
};

bool has_forbidden_name_char(std::string_view name);
bool download_name_refused(std::string_view name);
Result<Saved> save_download(std::string_view name, std::string_view bytes);
// The same in the given folder.
Result<Saved> save_download_in(const std::string& folder, std::string_view name,
                               std::string_view bytes);
Result<Saved> download_answer_file(const client::Client& c, int64_t namespace_id, int64_t file_id,
                                   std::string_view name);
// "/save N": answer file N (from 1) of the last answer.
Result<void> save_command(ChatState& state, uint64_t number);
// The line that reports a stored download.
std::string saved_line(const Saved& saved);

}  // namespace orvo::chat
