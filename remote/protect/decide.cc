/*
 * Decides whether a command line may run by tracing what it would stop or remove back to the work
 * folder; no value means allowed, a string is the complete refusal shown to the user. The line is
 * parsed into targets, a block found by the parser refuses at once, and otherwise one Decision
 * visits the targets in order. Containers, volumes and compose projects are judged during the
 * visit, while process targets only collect PIDs that are judged together afterwards. Something
 * the host reports as not found passes, and something it cannot tell refuses.
 */
#include "remote/protect/decide.h"

#include <algorithm>
#include <vector>

#include "base/fill.h"
#include "base/utf8.h"
#include "remote/protect/targets.h"
#include "remote/shell/unicode_text.h"
#include "remote/shell/word_tests.h"

namespace remote::protect {
namespace {

constexpr std::string_view kOpening = "이 러너는 이 명령을 돌리지 않습니다";

// Reasons carry no closing punctuation because block_message adds either ": " and a detail or the
// closing bracket right after them.
constexpr std::string_view kR1 = "지우거나 멈출 컨테이너·볼륨을 미리 알 수 없어 막았습니다";
constexpr std::string_view kR2 = "이 폴더 밖의 멈춘 컨테이너·볼륨까지 지우는 명령이라 막았습니다";
constexpr std::string_view kR3 = "끌 프로세스를 미리 알 수 없어 막았습니다";
constexpr std::string_view kR4 = "끌 프로세스를 확인하지 못해 막았습니다";
constexpr std::string_view kR5 = "다른 작업의 프로세스라 막았습니다";
constexpr std::string_view kR6 = "프로세스가 이 폴더에서 띄운 것인지 확인하지 못해 막았습니다";
constexpr std::string_view kR7 = "컨테이너가 이 폴더에서 만든 것인지 확인하지 못해 막았습니다";
constexpr std::string_view kR8 = "볼륨이 이 폴더에서 만든 것인지 확인하지 못해 막았습니다";
constexpr std::string_view kR9 = "다른 작업의 컨테이너·볼륨이라 막았습니다";
constexpr std::string_view kR10 = "compose 프로젝트가 이 폴더의 것인지 확인하지 못해 막았습니다";
constexpr std::string_view kR11 = "다른 폴더가 같은 compose 프로젝트 이름을 쓰고 있어 막았습니다";
constexpr std::string_view kR12 = "이 러너 자신의 프로세스라 막았습니다";

// Advice follows the bracket as the last part of the message. The Sh and Win variants differ in
// the commands they suggest and are picked by a3 and a4.
constexpr std::string_view kA1 =
    "컨테이너·볼륨 이름을 명령에 직접 적으세요(이 폴더에서 만든 것만 됩니다)";
constexpr std::string_view kA2 = "이 폴더에서 만든 컨테이너·볼륨 이름을 직접 적어 지우세요";
constexpr std::string_view kA3Sh =
    "pgrep 이나 lsof -ti:<포트> 로 PID 를 확인한 뒤 이 폴더에서 띄운 것만 kill <PID> 로 끄세요";
constexpr std::string_view kA3Win =
    "Get-Process 나 Get-NetTCPConnection -LocalPort <포트> 로 PID 를 확인한 뒤 이 대화에서 띄운 "
    "것만 Stop-Process -Id <PID> 로 끄세요";
constexpr std::string_view kA4Sh =
    "이 폴더에서 띄운 프로세스의 PID 만 kill <PID> 로 끄고, 포트가 겹치면 이 앱의 포트를 다른 "
    "값으로 바꾸세요";
constexpr std::string_view kA4Win =
    "이 대화에서 띄운 프로세스의 PID 만 Stop-Process -Id <PID> 로 끄고, 포트가 겹치면 이 앱의 "
    "포트를 다른 값으로 바꾸세요";
constexpr std::string_view kA5 =
    "지우거나 멈추지 말고, 이 폴더의 compose 에서 container_name·볼륨 이름·포트를 다른 값으로 바꿔 "
    "새로 띄우세요(이 폴더에서 만든 것만 지우고 멈출 수 있습니다)";
constexpr std::string_view kA6 =
    "compose 파일의 name: 이나 -p 로 이 폴더만의 프로젝트 이름을 주고, container_name·볼륨 "
    "이름·포트도 겹치지 않게 바꾸세요";

constexpr std::string_view kOutsideComposeFile = "이 폴더 밖의 compose 파일";

std::string not_pid_file(std::string_view path) {
  return remote::fill("{} 는 이 폴더 안의 PID 파일이 아님", {path});
}
std::string pid_outside(uint32_t pid) {
  return remote::fill("PID {} 는 이 폴더 밖에서 띄운 것", {std::to_string(pid)});
}
std::string not_our_volume(std::string_view name) {
  return remote::fill("{} 은 이 폴더에서 만든 볼륨이 아님", {name});
}
std::string made_outside(std::string_view name) {
  return remote::fill("{} 은 이 폴더 밖에서 만든 것", {name});
}
std::string not_our_project(std::string_view name) {
  return remote::fill("{} 프로젝트는 이 폴더의 것이 아님", {name});
}

// Every shell other than Sh gets the Windows wording, so Cmd and PowerShell share it.
std::string_view a3(Shell shell) {
  return shell == Shell::Sh ? kA3Sh : kA3Win;
}
std::string_view a4(Shell shell) {
  return shell == Shell::Sh ? kA4Sh : kA4Win;
}

// Turns an empty name into no detail, so that block_message leaves out the ": " instead of
// printing it with nothing behind it.
std::optional<std::string> named(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

using Refusal = std::optional<std::string>;

// Visitor over the target variants that also carries state: the process overloads add to pids_, so
// one instance must see all targets of a command before check_processes runs. It holds the host by
// reference and reads the work folder once, on construction.
class Decision {
 public:
  Decision(Shell shell, HostServices& host)
      : shell_(shell), host_(host), folder_(host.work_folder()) {}

  Refusal operator()(const Container& t) {
    const auto found = host_.inspect_container(t.name);
    if (std::holds_alternative<NotFound>(found)) return std::nullopt;
    if (std::holds_alternative<Unknown>(found)) return block_message(kR7, t.name, kA5);
    const auto& info = std::get<ContainerInfo>(found);
    // A container started by compose from this folder or below it is ours even when its name was
    // not recorded as created here.
    if (info.compose_dir && is_within(*info.compose_dir, folder_)) return std::nullopt;
    std::string reported = info.name;
    // Drops leading slashes from the reported name, so "/mine" is looked up as "mine". If the name
    // is empty or only slashes, the search gives npos and the erase leaves an empty string.
    reported.erase(0, reported.find_first_not_of('/'));
    // The record may hold either an id or a name, and the command may use either one. A container
    // recorded only as "c2" is still recognised when the command calls it "byid".
    if (host_.created_here(info.id) || host_.created_here(reported) || host_.created_here(t.name)) {
      return std::nullopt;
    }
    return block_message(kR9, made_outside(t.name), kA5);
  }

  Refusal operator()(const Volume& t) {
    const auto found = host_.inspect_volume(t.name);
    if (std::holds_alternative<NotFound>(found)) return std::nullopt;
    if (std::holds_alternative<Unknown>(found)) return block_message(kR8, t.name, kA5);
    const auto& info = std::get<VolumeInfo>(found);
    // A project label outranks the record of created names. The strict test is used because a
    // volume can outlive its containers, so a project without containers proves nothing about who
    // owns the volume.
    if (info.project) return check_compose_project(*info.project, true, host_);
    if (host_.created_here(t.name)) return std::nullopt;
    return block_message(kR9, not_our_volume(t.name), kA5);
  }

  Refusal operator()(const Compose& t) {
    // Paths are judged by their spelling alone, before the host is asked anything; one outside
    // file or an outside directory is enough to refuse.
    const bool outside =
        std::ranges::any_of(t.files, [](const std::string& f) { return looks_outside_path(f); }) ||
        (t.directory && looks_outside_path(*t.directory));
    if (outside) return block_message(kR9, std::string(kOutsideComposeFile), kA5);
    std::optional<std::string> project = t.project;
    // The host works out the name only when the target brings none. If it reports none either,
    // there is no project to check and the command passes.
    if (!project) project = host_.compose_project_name(t.files, t.directory);
    if (!project) return std::nullopt;
    return check_compose_project(*project, false, host_);
  }

  Refusal operator()(const Pid& t) {
    pids_.push_back(t.pid);
    return std::nullopt;
  }

  Refusal operator()(const PidFile& t) {
    // The walk has already placed the path in the folder the command runs in.
    const auto pids = host_.pid_file_pids(t.path, {});
    // Only a missing answer refuses. An empty list adds nothing and passes, and the same holds for
    // process names and ports below.
    if (!pids) return block_message(kR3, not_pid_file(t.path), a4(shell_));
    return add(*pids);
  }

  Refusal operator()(const ProcessName& t) {
    const auto pids = host_.find_processes(t.pattern, t.full, t.exact);
    if (!pids) return block_message(kR4, t.pattern, a4(shell_));
    return add(*pids);
  }

  Refusal operator()(const Port& t) {
    const auto pids = host_.port_pids(t.text);
    if (!pids) return block_message(kR4, t.text, a4(shell_));
    return add(*pids);
  }

  // Judges the collected PIDs and returns the first refusal; call it once the last target has been
  // visited. Being started here wins over the other tests, and the runner test comes before the
  // folder test because the runner itself may run inside the folder and would pass there.
  Refusal check_processes() {
    // std::unique removes only neighbouring duplicates, so the sort must come first. It also means
    // that the lowest offending PID is the one reported.
    std::ranges::sort(pids_);
    pids_.erase(std::unique(pids_.begin(), pids_.end()), pids_.end());
    for (uint32_t pid : pids_) {
      if (host_.started_here(pid)) continue;
      if (host_.runner_itself(pid)) {
        return block_message(kR12, "PID " + std::to_string(pid), a4(shell_));
      }
      const auto found = host_.process_info(pid);
      if (std::holds_alternative<NotFound>(found)) continue;
      if (std::holds_alternative<Unknown>(found)) {
        return block_message(kR6, "PID " + std::to_string(pid), a4(shell_));
      }
      const auto& info = std::get<ProcessInfo>(found);
      // Either sign of ownership is enough: the process runs in the folder, or its description
      // names the folder.
      if (info.folder && is_within(*info.folder, folder_)) continue;
      if (info.description && mentions_folder(*info.description, folder_)) continue;
      return block_message(kR5, pid_outside(pid), a4(shell_));
    }
    return std::nullopt;
  }

 private:
  // Returns no refusal so that the overloads can end with "return add(...)".
  Refusal add(const std::vector<uint32_t>& pids) {
    pids_.insert(pids_.end(), pids.begin(), pids.end());
    return std::nullopt;
  }

  Shell shell_;
  HostServices& host_;
  std::string folder_;
  std::vector<uint32_t> pids_;
};

}  // namespace

// Builds "opening(reason: detail). advice"; without a detail the colon goes too. The tests compare
// this text in full, so spacing and punctuation count.
std::string block_message(std::string_view reason, const std::optional<std::string>& detail,
                          std::string_view advice) {
  std::string out(kOpening);
  out += "(";
  out += reason;
  if (detail) out += ": " + *detail;
  out += "). ";
  out += advice;
  return out;
}

std::optional<std::string> check_compose_project(const std::string& project, bool strict,
                                                 HostServices& host) {
  // No answer means ownership is unknown and refuses, whereas an empty list is a real answer: the
  // project has no containers.
  const auto dirs = host.compose_project_dirs(project);
  if (!dirs) return block_message(kR10, named(project), kA5);
  const std::string folder = host.work_folder();
  // One foreign directory refuses even when ours is listed too: with "/work/app" and "/srv/shop"
  // sharing a name, acting on the project would hit both.
  if (std::ranges::any_of(*dirs, [&](const std::string& d) { return !is_within(d, folder); })) {
    return block_message(kR11, named(project), kA6);
  }
  if (!dirs->empty() || !strict) return std::nullopt;
  // A volume whose project has no containers left: the project is ours when
  // this folder's own compose configuration names it.
  if (project == default_compose_project(folder)) return std::nullopt;
  // Empty arguments ask for the name that the folder's own configuration yields, with no options
  // from the command.
  if (host.compose_project_name({}, std::nullopt) == project) return std::nullopt;
  if (host.created_here(project)) return std::nullopt;
  return block_message(kR9, not_our_project(project), kA5);
}

std::optional<std::string> check_targets(std::string_view command, Shell shell,
                                         HostServices& host) {
  const ProtectTargets targets = parse_targets(command, shell);
  if (targets.empty()) return std::nullopt;
  if (targets.block) {
    // These refusals carry no detail, since the parser could not tie the command to particular
    // targets.
    switch (*targets.block) {
      case BlockKind::ContainersUndetermined:
        return block_message(kR1, std::nullopt, kA1);
      case BlockKind::PruneOutside:
        return block_message(kR2, std::nullopt, kA2);
      case BlockKind::ProcessesUndetermined:
        return block_message(kR3, std::nullopt, a3(shell));
    }
  }
  Decision decision(shell, host);
  // Passed as an lvalue, so the PIDs gathered here are still in the object when check_processes
  // reads them.
  for (const auto& target : targets.targets) {
    if (auto refusal = std::visit(decision, target)) return refusal;
  }
  return decision.check_processes();
}

std::string norm_path(std::string_view path) {
  std::string out(path);
  std::ranges::replace(out, '\\', '/');
  // The UNC form must be tested first because it also starts with "//?/". "\\?\UNC\srv\share"
  // becomes "//srv/share", and "\\?\C:\Work" becomes "C:/Work" before lower-casing.
  if (out.starts_with("//?/UNC/")) {
    out = "//" + out.substr(8);
  } else if (out.starts_with("//?/")) {
    out.erase(0, 4);
  }
  const bool drive = out.size() >= 2 &&
                     ((out[0] >= 'A' && out[0] <= 'Z') || (out[0] >= 'a' && out[0] <= 'z')) &&
                     out[1] == ':';
  // Only drive and network paths are lower-cased; POSIX paths keep their case, so "/Work" and
  // "/work" stay different folders.
  if (out.size() >= 2 && (drive || out.starts_with("//"))) out = full_lower(out);
  return out;
}

// Strips every trailing slash, which turns "/" into an empty string; is_within and mentions_folder
// then answer false for such a folder.
std::string norm_dir(std::string_view path) {
  std::string out = norm_path(path);
  while (out.ends_with('/')) out.pop_back();
  return out;
}

bool is_within(std::string_view path, std::string_view folder) {
  const std::string f = norm_dir(folder);
  if (f.empty()) return false;
  const std::string p = norm_dir(path);
  // The character after the prefix must be a slash, otherwise "/work/application" would count as
  // inside "/work/app".
  return p == f || (p.starts_with(f) && p.size() > f.size() && p[f.size()] == '/');
}

bool mentions_folder(std::string_view text, std::string_view folder) {
  const std::string f = norm_dir(folder);
  if (f.empty()) return false;
  std::string t(text);
  std::ranges::replace(t, '\\', '/');
  // The folder is already lower-cased here if it is a drive or network path, so the text has to be
  // folded under the same condition to match it.
  const bool folded = (f.size() >= 2 && f[1] == ':') || f.starts_with("//");
  if (folded) t = full_lower(t);
  // Resumes one byte after a failed hit, so in "/work/apps /work/app" the sibling does not hide
  // the real mention behind it.
  for (size_t at = t.find(f); at != std::string::npos; at = t.find(f, at + 1)) {
    const size_t end = at + f.size();
    if (end == t.size()) return true;
    size_t i = end;
    // Decodes a whole character, since Unicode white space can take several bytes. The path must
    // end here: "/work/app,x" counts and "/work/apps" does not.
    const char32_t c = utf8::next(t, i);
    if (c == U'/' || utf8::is_white_space(c) || (c >= 9 && c <= 13) || c == U'"' || c == U'\'' ||
        c == U':' || c == U';' || c == U'=' || c == U',') {
      return true;
    }
  }
  return false;
}

std::string default_compose_project(std::string_view folder) {
  std::string f(folder);
  std::ranges::replace(f, '\\', '/');
  while (f.ends_with('/')) f.pop_back();
  const size_t slash = f.rfind('/');
  const std::string last = slash == std::string::npos ? f : f.substr(slash + 1);
  std::string out;
  // Characters outside the kept set are dropped, not replaced: "C:\Work\My App.v2\" gives the last
  // part "My App.v2" and then "myappv2". A folder name with no such characters gives an empty
  // result.
  for (char c : utf8::ascii_lower(last)) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') out += c;
  }
  return out;
}

}  // namespace remote::protect
