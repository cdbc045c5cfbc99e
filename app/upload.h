// `orvo upload`: send a filtered, masked copy of a folder for analysis. It
// shows what would go and what is left out, lets the user choose the project
// (or name a new one), asks for confirmation, opens the namespace, sends the
// copy and reports the analysis run the server started. Everything it prints
// goes to standard output.
//
// The pieces below are the command's own decisions, separate for testing:
//   print_path_list(out, heading, paths, list)   one preview line
//   offers_folder_name(name, rows)                whether the menu offers the
//                                                 folder's name as a new project
//   pick_menu_answer(answer, choices)             the project text an answer picks
//   confirmation_accepted(answer, number_keys)    whether an answer confirms
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"
#include "base/error.h"
#include "chat/projects.h"

namespace orvo::upload {

Result<void> run_upload_command(const UploadOptions& options);

void print_path_list(std::ostream& out, std::string_view heading,
                     const std::vector<std::string>& paths, bool list);
bool offers_folder_name(std::string_view name, const std::vector<chat::ProjectRow>& rows);
Result<std::string> pick_menu_answer(std::string_view answer,
                                     const std::vector<std::string>& choices);
// `number_keys`: neither WT_SESSION nor TERM_PROGRAM is set, so "1" confirms.
bool confirmation_accepted(std::string_view answer, bool number_keys);

Error context_pick_in_list(size_t choices);
Error context_project_number(int64_t number);

}  // namespace orvo::upload
