// "/diff [file]": what the latest request of a conversation changed. Without
// a file (or with one that names no changed file, or several), the list of
// changed files; with one, its diff as the server and the runner make it.
//
//   std::vector<std::string> lines = ORVO_TRY(chat::show_changes(c, ns, conv, link, "a.txt"));
//
// The turn is the latest one not taken back by an undo that has
// "/answer/changes"; a file argument matches a path exactly, else by a plain
// text suffix when exactly one path ends with it. The diff is GET
// ".../conversations/{id}/turns/{turn}/diff?file=...[&runner_id=...]" with
// X-Orvo-Runner-Key when a runner is linked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "client/client.h"
#include "runner/connect/link.h"

namespace orvo::chat {

Result<std::vector<std::string>> show_changes(const client::Client& c, int64_t namespace_id,
                                              int64_t conversation_id,
                                              const std::shared_ptr<connect::RunnerLink>& runner,
                                              std::string_view file);
void push_line(std::vector<std::string>& lines, std::string text);

}  // namespace orvo::chat
