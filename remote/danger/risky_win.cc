#include "remote/danger/risky_win.h"

#include "base/utf8.h"
#include "remote/shell/program_name.h"
#include "remote/shell/text_lists.h"
#include "remote/shell/word_match.h"
#include "remote/shell/word_tests.h"

namespace remote::win {
namespace {

constexpr std::string_view kAgentFile = "에이전트 지침 파일을 바꾸는 명령";

// The file targets of a content-writing cmdlet: the -path style values, then
// the first positional word.
std::vector<std::string> write_targets(const std::vector<std::string>& lowered) {
  std::vector<std::string> targets;
  for (size_t i = 0; i + 1 < lowered.size(); ++i) {
    if (!word_in(lowered[i], {"-path", "-literalpath", "-filepath"})) continue;
    for (std::string_view piece : collect_split(lowered[i + 1], ',')) {
      piece = utf8::trim(piece);
      if (!piece.empty()) targets.emplace_back(piece);
    }
  }
  for (size_t i = 0; i < lowered.size(); ++i) {
    const std::string& w = lowered[i];
    if (!w.starts_with('-')) {
      targets.push_back(w);
      break;
    }
    if (word_in(w, {"-value", "-itemtype", "-encoding", "-inputobject", "-destination", "-stream",
                    "-delimiter", "-width"}))
      ++i;
  }
  return targets;
}

bool any_agent_file(const std::vector<std::string>& words) {
  for (const std::string& w : words)
    if (is_agent_instruction_file(w)) return true;
  return false;
}

bool add_pid_list(std::string_view list, std::vector<uint32_t>& pids) {
  size_t start = 0;
  while (true) {
    const size_t comma = list.find(',', start);
    const auto pid = pid_word(list.substr(start, comma == list.npos ? list.npos : comma - start));
    if (!pid) return false;
    pids.push_back(*pid);
    if (comma == list.npos) return true;
    start = comma + 1;
  }
}

}  // namespace

bool is_agent_instruction_file(std::string_view word) {
  while (!word.empty() && (word.front() == '"' || word.front() == '\'')) word.remove_prefix(1);
  while (!word.empty() && (word.back() == '"' || word.back() == '\'')) word.remove_suffix(1);
  if (size_t cut = word.find_last_of("/\\"); cut != std::string_view::npos)
    word.remove_prefix(cut + 1);
  if (size_t colon = word.find(':'); colon != std::string_view::npos) word = word.substr(0, colon);
  while (!word.empty() && (word.back() == '.' || word.back() == ' ')) word.remove_suffix(1);
  if (word.empty()) return false;
  const std::string name = utf8::ascii_lower(word);
  return name == "agents.md" || name == "claude.md";
}

bool kills_only_pids(const std::vector<std::string>& lowered) {
  bool taken = false;
  for (size_t i = 0; i < lowered.size(); ++i) {
    const std::string& w = lowered[i];
    if (word_in(w, {"-f", "/f", "/t", "-force", "-passthru", "-confirm:$false"})) continue;
    if (w == "-confirm" && i + 1 < lowered.size() && lowered[i + 1] == "$false") {
      ++i;
      continue;
    }
    if (word_in(w, {"-id", "/pid", "-pid"})) {
      if (i + 1 >= lowered.size() || !is_pid_list(lowered[i + 1])) return false;
      ++i;
      taken = true;
      continue;
    }
    if (!is_pid_list(w)) return false;
    taken = true;
  }
  return taken;
}

std::optional<std::string_view> risk_reason_win(const SimpleCommand& command,
                                                const std::vector<std::string>& lowered) {
  const std::string& name = command.program;
  if (word_in(name, {"out-file", "new-item", "set-item", "set-content", "add-content"}))
    return any_agent_file(write_targets(lowered)) ? std::optional(kAgentFile) : std::nullopt;
  if (name == "rename-item") {
    for (const std::string& w : lowered)
      if (!w.starts_with('-') && is_agent_instruction_file(w)) return kAgentFile;
    return std::nullopt;
  }
  if (word_in(name, {"start-job", "invoke-command", "start-threadjob"}))
    return "내용을 알 수 없는 명령";
  if (word_in(name, {"clear-item", "clear-content"})) return "파일 내용을 비우는 명령";
  if (word_in(name, {"remove-service", "suspend-service", "restart-service"}))
    return "서비스를 멈추는 명령";
  if (name == "clear-recyclebin") return "휴지통을 비우는 명령";
  if (name == "remove-itemproperty") return "레지스트리 값을 지우는 명령";
  if (word_in(name, {"[io.file]::delete", "[io.directory]::delete"})) {
    if (!command.args.empty() && looks_outside_path(command.args[0]))
      return "폴더 밖의 파일을 지우는 명령";
    return std::nullopt;
  }
  if (word_in(name, {"[io.file]::writealltext", "[io.file]::writealllines",
                     "[io.file]::writeallbytes", "[io.file]::appendalltext"})) {
    if (!command.args.empty() && is_agent_instruction_file(command.args[0])) return kAgentFile;
  }
  return std::nullopt;
}

bool is_pid_list(std::string_view word) {
  if (word.empty() || word == "0") return false;
  for (std::string_view piece : collect_split(word, ',')) {
    if (piece.empty()) return false;
    for (char ch : piece)
      if (ch < '0' || ch > '9') return false;
  }
  return true;
}

std::optional<std::vector<uint32_t>> kill_command_pids_win(const std::vector<std::string>& words) {
  if (words.size() < 2) return std::nullopt;
  const std::string program = danger::program_name(words[0]);
  std::vector<uint32_t> pids;
  if (program == "stop-process" || program == "spps" || program == "kill") {
    for (size_t i = 1; i < words.size(); ++i) {
      const std::string w = utf8::ascii_lower(words[i]);
      if (w == "-id") {
        if (++i >= words.size() || !add_pid_list(words[i], pids)) return std::nullopt;
      } else if (w.starts_with("-id:")) {
        if (!add_pid_list(std::string_view(words[i]).substr(4), pids)) return std::nullopt;
      } else if (w == "-f" || w == "-force" || w == "-passthru") {
        continue;
      } else if (!add_pid_list(words[i], pids)) {
        return std::nullopt;
      }
    }
  } else if (program == "taskkill") {
    for (size_t i = 1; i < words.size(); ++i) {
      const std::string w = utf8::ascii_lower(words[i]);
      if (w == "/t" || w == "/f") continue;
      if (w != "/pid" || i + 1 >= words.size()) return std::nullopt;
      if (!add_pid_list(words[++i], pids)) return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  if (pids.empty()) return std::nullopt;
  return pids;
}

}  // namespace remote::win
