/*
 * Turns the runner's description of itself into the JSON object that is sent, and holds the fixed
 * tool and operation names. runner_info_to_value builds the whole object and calls
 * git_info_to_value and tool_check_to_value for the nested parts. Nothing here probes the
 * computer: the facts come in through the structs. position_of_name stands apart, as a lookup that
 * also accepts decomposed Hangul.
 */
#include "remote/wire/runner_info.h"

#include <algorithm>

#include "base/utf8.h"
#include "remote/texts/display.h"

namespace remote::wire {
namespace {

constexpr std::string_view kTools[] = {"git",  "python3", "jq",   "rg",  "grep",   "sed",  "awk",
                                       "find", "diff",    "java", "mvn", "gradle", "node", "npm"};
constexpr std::string_view kOps[] = {"write",     "append", "auto_all", "perm_rules", "bg",
                                     "files2",    "media",  "dotscan",  "fetch",      "snapshot",
                                     "snappatch", "undo",   "upload",   "upload_plan"};

}  // namespace

// The span views a constant array, so it stays valid for the whole run.
std::span<const std::string_view> probed_tools() {
  return kTools;
}
std::span<const std::string_view> supported_ops() {
  return kOps;
}

std::string runner_host(std::string_view label, std::string_view computer_name) {
  return std::string(utf8::trim(label).empty() ? computer_name : label);
}

std::string_view shell_value(Shell s) {
  return shell_wire_name(s);
}

// An empty branch or commit still gets its key, with null, while an empty origin or root gets no
// key at all.
json::Value git_info_to_value(const GitInfo& g) {
  json::Object o;
  o.put("branch", g.branch);
  o.put("commit", g.commit);
  o.put("dirty", g.dirty);
  if (g.origin) o.put("origin", *g.origin);
  if (g.root) o.put("root", *g.root);
  return o;
}

json::Value tool_check_to_value(const ToolCheck& t) {
  json::Object o;
  o.put("name", t.name);
  o.put("found", t.found);
  o.put("version", t.version);
  return o;
}

json::Value runner_info_to_value(const RunnerInfo& info) {
  json::Object o;
  o.put("host", info.host);
  o.put("os", info.os);
  o.put("arch", info.arch);
  o.put("shell", shell_value(info.shell));
  o.put("folder", info.folder);
  o.put("git", info.git ? git_info_to_value(*info.git) : json::Value());
  if (info.svn) o.put("svn", *info.svn);
  if (info.svn_root) o.put("svn_root", *info.svn_root);
  if (info.svn_uuid) o.put("svn_uuid", *info.svn_uuid);
  o.put("tools", json::array_of(info.tools, tool_check_to_value));
  o.put("version", info.version);
  o.put("protocol", info.protocol);
  o.put("client", info.client);
  o.put("ops", json::array_of(info.ops));
  return o;
}

std::optional<size_t> position_of_name(std::span<const std::string> entries,
                                       std::string_view name) {
  // ASCII text holds no jamo, so composing is skipped for it; an empty name counts as ASCII.
  const bool ascii = std::ranges::all_of(name, [](char c) { return (c & 0x80) == 0; });
  const std::string composed = ascii ? std::string() : compose_hangul(name);
  for (size_t i = 0; i < entries.size(); ++i) {
    // One pass tests both spellings, so an earlier composed entry wins over a later exact one.
    if (entries[i] == name || (!ascii && entries[i] == composed)) return i;
  }
  return std::nullopt;
}

}  // namespace remote::wire
