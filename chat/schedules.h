// The "/schedule" and "/artifacts" commands: a namespace's scheduled
// requests (list, run now, pause, resume) and its stored artifacts (list,
// download one by number). Both return the lines to print.
//
//   std::vector<std::string> lines = ORVO_TRY(chat::run_schedule_command(c, ns, {"run", "2"}));
//
// Paths: GET/POST "/api/namespaces/{ns}/schedules[/{id}/{run|pause|resume}]",
// GET "/api/namespaces/{ns}/artifacts?scope=mine", "/artifacts/{id}" and the
// export "/exports/artifact/{version id}". A refused action is a line, not an
// error; a refused listing is the error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json/json.h"
#include "client/client.h"

namespace orvo::chat {

Result<std::vector<std::string>> run_schedule_command(const client::Client& c, int64_t namespace_id,
                                                      const std::vector<std::string>& words);
Result<std::vector<std::string>> run_artifacts_command(const client::Client& c,
                                                       int64_t namespace_id,
                                                       const std::optional<std::string>& word);
// One listed schedule, numbered from 1.
std::string schedule_line(size_t number, const remote::json::Value& item);
// The file name an artifact is stored under.
std::string artifact_file_name(const remote::json::Value& item);

}  // namespace orvo::chat
