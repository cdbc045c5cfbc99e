// Small tests about files and tools.
//   is_image_or_pdf        the first bytes are PNG, JPEG, GIF, WebP or PDF
//   is_config_file_name    .properties .yml .yaml .xml .json .conf .ini .toml .cfg
//   install_hint           one line of install advice for a missing tool on
//                          "windows", "macos" or "linux"
//   missing_command_name   the command a shell reported as not found in its output
//   browser_action_mutates a browser action that changes the page (key, type,
//                          click, select, click_xy)
//   missing_tools / tool_found / runner_supports_op   questions about a runner's
//                          self-description
//   rule_text              an allow rule as "npm test" or "npm test …" (prefix)
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace remote::json {
class Value;
}  // namespace remote::json

namespace remote::wire {
struct Rule;
struct RunnerInfo;
}  // namespace remote::wire

namespace remote {

bool is_image_or_pdf(std::string_view bytes);
bool is_config_file_name(std::string_view name);

std::optional<std::string> install_hint(std::string_view tool, std::string_view os);
// `exit_code` is none when it is not known. An empty name means "some command
// was not found" (exit code 127 without a recognisable line).
std::optional<std::string> missing_command_name(std::optional<int> exit_code,
                                                std::string_view output);

bool browser_action_mutates(const json::Value& action);

// Of git, python3, jq, rg, grep, sed, awk, find, diff: those probed and not found.
std::vector<std::string> missing_tools(const wire::RunnerInfo& info);
bool tool_found(const wire::RunnerInfo& info, std::string_view name);
// The runner announced this operation family ("append", "upload", "snapshot", ...).
bool runner_supports_op(const wire::RunnerInfo& info, std::string_view word);

std::string rule_text(const wire::Rule& rule);

}  // namespace remote
