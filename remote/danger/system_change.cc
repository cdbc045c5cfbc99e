/*
 * Matches a command line against tables of names, words and phrases and returns the label of the
 * first kind of system change that fits, or nothing. Sh text goes through split_simple_commands,
 * while PowerShell and cmd text goes through their own parsers. Both routes run the whole-line
 * tests first and then program_system_change on the simple commands in order. That function feeds
 * a command wrapped by find or xargs back in as Sh text, then tries the shared name table, then
 * shells and script readers, and for Windows a last table of extra names.
 */
#include "remote/danger/system_change.h"

#include "base/utf8.h"
#include "remote/danger/detectors.h"
#include "remote/shell/parse_cmd.h"
#include "remote/shell/parse_ps.h"
#include "remote/shell/split_words.h"
#include "remote/shell/word_match.h"
#include "remote/shell/word_tests.h"

namespace remote {
namespace {

using Label = std::optional<std::string_view>;
using Words = std::vector<std::string>;

// Results are views of these literals, so a label stays valid after the command text it was found
// in is gone.
constexpr std::string_view kAdmin = "관리자 권한으로 실행하는 명령";
constexpr std::string_view kPackageManager = "패키지 관리자 명령";
constexpr std::string_view kPythonInstall = "파이썬 패키지 설치";
constexpr std::string_view kFetchAndRun = "패키지를 내려받아 실행하는 명령";
constexpr std::string_view kGlobalInstall = "전역 패키지 설치";
constexpr std::string_view kToolInstall = "도구 설치";
constexpr std::string_view kInstallTarget = "설치 명령";
constexpr std::string_view kDevTools = "개발 도구 설치·바꾸기";
constexpr std::string_view kSystemUpdate = "시스템 업데이트·설치";
constexpr std::string_view kSystemState = "시스템 상태 바꾸기";
constexpr std::string_view kSystemSettings = "시스템 설정 바꾸기";
constexpr std::string_view kSecurity = "보안 설정 바꾸기";
constexpr std::string_view kRegistry = "레지스트리 바꾸기";
constexpr std::string_view kServices = "서비스·예약 작업 바꾸기";
constexpr std::string_view kOutsidePermissions = "폴더 밖 권한 바꾸기";
constexpr std::string_view kHostContainer = "이 컴퓨터 전체에 닿는 컨테이너";
constexpr std::string_view kQuarantine = "내려받은 파일의 격리 표시 지우기";
constexpr std::string_view kDeviceWrite = "디스크·장치에 직접 쓰기";
constexpr std::string_view kPsModules = "PowerShell 모듈·실행 정책 바꾸기";
constexpr std::string_view kUnseenScript = "내용을 알 수 없는 스크립트 실행";
constexpr std::string_view kDownloadRun = "내려받아 바로 실행하는 명령";

bool has_prefix(const Words& words, std::string_view prefix, size_t min_size = 0) {
  for (const std::string& w : words)
    if (w.size() >= min_size && w.starts_with(prefix)) return true;
  return false;
}

// Some word equal to `a` directly followed by a word that `b` accepts.
template <typename Pred>
bool has_pair(const Words& words, std::string_view a, Pred b) {
  // Writing the bound as i + 1 keeps an empty list from wrapping size() - 1 round to a huge count.
  for (size_t i = 0; i + 1 < words.size(); ++i)
    if (words[i] == a && b(words[i + 1])) return true;
  return false;
}

// The word may stand anywhere among the arguments, because options can come before the verb.
bool read_only_service_word(const Words& words) {
  return any_word_in(words, {"qc", "cat", "show", "list", "print", "blame", "query", "status",
                             "/query", "--list", "version", "queryex", "is-active", "is-failed",
                             "list-units", "is-enabled", "list-timers", "list-unit-files"});
}

// True only when -l is present and every other word starts with -u. So "-l -uroot" is a listing,
// while an empty list or a file name such as jobs.txt is not.
bool crontab_listing(const Words& words) {
  bool listed = false;
  for (const std::string& w : words) {
    if (w == "-l") {
      listed = true;
    } else if (!(w.size() >= 2 && w.starts_with("-u"))) {
      return false;
    }
  }
  return listed;
}

bool host_wide_marker(const Words& words) {
  for (const std::string& w : words) {
    if (w == "--pid") return true;
    // These are prefixes of whole words, so "/:" catches the "/:/host" that follows -v, while
    // "./data:/data" starts with a dot and does not match.
    for (std::string_view p : {"--pid=host", "/:", "--volume=/:", "-v/:", "~:", "$home:"})
      if (w.starts_with(p)) return true;
  }
  return false;
}

// Accepts a single-dash cluster with a c anywhere in it, such as -c or -lc. The second-dash test
// keeps out long options like --rcfile, and the length test makes w[1] valid.
bool inline_script_option(std::string_view w) {
  return w.size() >= 2 && w[0] == '-' && w[1] != '-' && w.substr(1).find('c') != w.npos;
}

// Expects lower-case text. The minimum sizes equal the prefix lengths, so a bare "hklm:" already
// counts.
bool registry_path_word(std::string_view w) {
  return (w.size() >= 5 && (w.starts_with("hklm:") || w.starts_with("hkcu:"))) ||
         (w.size() >= 10 && w.starts_with("registry::"));
}

// Gives an empty string when from is past the last word, as for a find that ends in -exec.
std::string join(const Words& words, size_t from) {
  std::string out;
  for (size_t i = from; i < words.size(); ++i) {
    if (i > from) out += ' ';
    out += words[i];
  }
  return out;
}

// The command that find -exec, xargs, watch or parallel would run.
std::optional<std::string> inner_command(std::string_view name, const Words& words) {
  if (words.empty()) return std::nullopt;
  if (name == "find") {
    for (size_t i = 0; i < words.size(); ++i)
      if (word_in(words[i], {"-exec", "-execdir", "-ok", "-okdir"})) return join(words, i + 1);
    return std::nullopt;
  }
  if (word_in(name, {"xargs", "watch", "parallel"})) {
    // Leading dash words are skipped and the rest is the command, so "-0 sudo rm" gives "sudo rm".
    // An option's value written as its own word is taken as the start of the command.
    size_t i = 0;
    while (i < words.size() && !words[i].empty() && words[i].starts_with('-')) ++i;
    if (i == words.size()) return std::nullopt;
    return join(words, i);
  }
  return std::nullopt;
}

// The first test that fits decides the label, so the order of the lines matters where a name fits
// more than one. Many names count only together with a verb, and a name without it falls through
// to the later tests.
Label name_table(std::string_view name, const Words& w) {
  if (word_in(name, {"su", "sudo", "doas", "runas", "gsudo", "pkexec"})) return kAdmin;
  if (word_in(name, {"apt", "apt-get", "aptitude", "yum", "dnf", "rpm", "apk", "brew", "dpkg",
                     "snap", "port", "choco", "scoop", "zypper", "pacman", "winget", "flatpak",
                     "msiexec", "nix-env"}))
    return kPackageManager;
  if (word_in(name, {"uv", "pip", "pip3", "conda", "mamba", "micromamba"}) &&
      any_word_in(w, {"install", "uninstall", "add"}))
    return kPythonInstall;
  // pipx also starts with pip, so this has to stand before the fetch-and-run line: "pipx install
  // black" is a Python install, and "pipx run black" falls through to the next test.
  if (name.starts_with("pip") && any_word_in(w, {"install", "uninstall"})) return kPythonInstall;
  if (word_in(name, {"uvx", "npx", "pipx", "bunx", "pnpx"})) return kFetchAndRun;
  if (is_python_name(name)) {
    if (has_pair(w, "-m", [](std::string_view n) { return n == "ensurepip"; }) ||
        any_word_in(w, {"-mensurepip"}))
      return kPythonInstall;
    // The module may be a word of its own (-m pip) or glued on (-mpip). "python -m pip list"
    // passes this test but lacks the verb needed below.
    const bool pip = has_pair(w, "-m", [](std::string_view n) { return n.starts_with("pip"); }) ||
                     has_prefix(w, "-mpip", 5);
    if (pip && any_word_in(w, {"install", "uninstall"})) return kPythonInstall;
  }
  if (word_in(name, {"npm", "pnpm", "yarn", "bun"}) &&
      (any_word_in(w, {"-g", "--global", "global"}) || has_prefix(w, "--location=global")))
    return kGlobalInstall;
  if (word_in(name, {"go", "cargo", "dotnet", "gem"}) && any_word_in(w, {"install"}))
    return kToolInstall;
  if (word_in(name, {"sdk", "rustup", "asdf"}) && any_word_in(w, {"install", "add"}))
    return kToolInstall;
  if (name == "corepack" && any_word_in(w, {"enable", "install"})) return kToolInstall;
  if (word_in(name, {"make", "gmake", "ninja"}) && any_word_in(w, {"install", "uninstall"}))
    return kInstallTarget;
  if (name == "cmake") {
    if (any_word_in(w, {"--install"})) return kInstallTarget;
    // has_pair looks only at the word directly after --target; the spelling with = is a single
    // word and needs its own test.
    const bool install_target =
        has_pair(w, "--target", [](std::string_view n) { return n == "install"; }) ||
        any_word_in(w, {"--target=install"});
    if (any_word_in(w, {"--build", "-b"}) && install_target) return kInstallTarget;
  }
  if (name == "xcode-select" && any_word_in(w, {"--install", "-s", "--switch", "-r", "--reset"}))
    return kDevTools;
  if (word_in(name, {"installer", "softwareupdate", "pkgutil"})) return kSystemUpdate;
  if (word_in(name, {"halt", "reboot", "shutdown", "mkfs", "mount", "umount", "diskutil"}))
    return kSystemState;
  if (word_in(name, {"setx", "set-itemproperty", "new-itemproperty"})) return kSystemSettings;
  if (name == "defaults" && any_word_in(w, {"write", "delete"})) return kSystemSettings;
  if (word_in(name, {"spctl", "csrutil"})) return kSecurity;
  if (name == "reg" && any_word_in(w, {"add", "delete", "import"})) return kRegistry;
  // Here the test is reversed: a call counts as a change unless a reading word appears, so an
  // unlisted verb, or no verb at all, gets the label.
  if (word_in(name, {"sc", "service", "systemctl", "launchctl", "chkconfig", "update-rc.d",
                     "schtasks"}) &&
      !read_only_service_word(w))
    return kServices;
  // A bare crontab counts too, since crontab_listing needs to see -l.
  if (name == "crontab" && !crontab_listing(w) && !read_only_service_word(w)) return kServices;
  if (word_in(name, {"chmod", "chown", "chgrp", "icacls", "takeown"})) {
    // Each argument is tested, not just the last one. For "755 /usr/local/bin/tool" the second
    // word gives the label, while "+x ./run.sh" has none that leads outside.
    for (const std::string& word : w)
      if (looks_outside_path(word)) return kOutsidePermissions;
  }
  if (word_in(name, {"docker", "podman", "nerdctl"}) && any_word_in(w, {"run", "create"}) &&
      (any_word_in(w, {"--privileged"}) || host_wide_marker(w)))
    return kHostContainer;
  if (name == "xattr") {
    // -c clears all attributes of a file, the quarantine mark among them, so no attribute name has
    // to appear.
    if (any_word_in(w, {"-c"})) return kQuarantine;
    for (const std::string& word : w)
      if (word.find("quarantine") != std::string::npos) return kQuarantine;
  }
  if (name == "dd") {
    // substr(3) drops "of=", which leaves "/dev/sdb" for the device test; "of=/dev/null" is no
    // device by that test and gets no label.
    for (const std::string& word : w)
      if (word.starts_with("of=") && is_device_path(std::string_view(word).substr(3)))
        return kDeviceWrite;
  }
  if (name == "start-process" && any_word_in(w, {"-verb"})) return kAdmin;
  if (word_in(name, {"install-module", "install-script", "install-package", "set-executionpolicy"}))
    return kPsModules;
  return std::nullopt;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> list) {
  for (std::string_view item : list)
    if (text.find(item) != std::string_view::npos) return true;
  return false;
}

}  // namespace

// Only program changes in the copy; arguments and the other fields carry over, so a caller can run
// the same checks under both names. A command without alias_of, or with another alias such as ls,
// gives nothing.
std::optional<SimpleCommand> native_alias_command(const SimpleCommand& command) {
  if (!command.alias_of || !word_in(*command.alias_of, {"sc", "where", "curl", "wget", "sort"}))
    return std::nullopt;
  SimpleCommand copy = command;
  copy.program = *command.alias_of;
  return copy;
}

// Works on the raw text, so it also finds phrases inside quoted arguments, such as the script
// handed to osascript. Skip turns off just the two tests guarded by look_for_runs; the others
// still run.
Label line_system_change(std::string_view command, LineRuns runs) {
  const std::string lower = utf8::ascii_lower(command);
  const bool look_for_runs = runs == LineRuns::Look;
  if (lower.find("with administrator privileges") != std::string::npos) return kAdmin;
  if (look_for_runs && pipes_into_interpreter(command)) return kDownloadRun;
  // Both groups must appear, in either order and anywhere in the line: "iex (iwr …)" has one word
  // from each.
  if (contains_any(lower, {"iex", "invoke-expression"}) &&
      contains_any(lower,
                   {"iwr", "invoke-webrequest", "irm", "invoke-restmethod", "downloadstring"}))
    return kDownloadRun;
  if (contains_any(lower, {"-verb runas", "-verb:runas"})) return kAdmin;
  if (look_for_runs && downloads_then_runs(command)) return kDownloadRun;
  // A redirect belongs to no program's arguments, so "cat a.img > /dev/sdb" is caught here and not
  // by the dd test in name_table.
  for (const std::string& target : output_redirect_targets(command))
    if (is_device_path(target)) return kDeviceWrite;
  return std::nullopt;
}

Label windows_system_change(std::string_view name, const Words& words) {
  if (word_in(name, {"dism", "add-appxpackage", "remove-appxpackage",
                     "enable-windowsoptionalfeature", "disable-windowsoptionalfeature"}))
    return kSystemUpdate;
  if (word_in(name, {"netsh", "set-mppreference", "add-mppreference", "remove-mppreference"}))
    return kSecurity;
  if (word_in(name,
              {"set-service", "new-service", "register-scheduledtask", "unregister-scheduledtask"}))
    return kServices;
  if (name == "unblock-file") return kQuarantine;
  // The cmdlet alone gives no label; one of its words has to be a registry path, as in "-Path
  // hklm:\Software\X".
  if (name == "remove-itemproperty") {
    for (const std::string& w : words)
      if (registry_path_word(w)) return kRegistry;
  }
  // words[2] is the scope argument. The two-argument form and the "process" scope change only the
  // running process, so neither gets a label.
  if (name == "[environment]::setenvironmentvariable" && words.size() >= 3) {
    const std::string scope = utf8::ascii_lower(words[2]);
    if (scope == "user" || scope == "machine") return kSystemSettings;
  }
  return std::nullopt;
}

Label program_system_change(std::string name, const Words& words, std::string_view written,
                            bool windows) {
  // A POSIX shell drops a backslash before an ordinary letter, so "su\do" runs sudo; removing the
  // backslashes puts that name in place of the one passed in. Words with a slash or colon, or with
  // a leading dot or backslash, are left alone because they may be paths.
  if (written.find('\\') != written.npos && written.find_first_of("/:") == written.npos &&
      !written.starts_with('.') && !written.starts_with('\\')) {
    std::string joined;
    for (char c : written)
      if (c != '\\') joined += c;
    name = utf8::ascii_lower(joined);
  }
  // The inner text takes the full Sh route again, whichever shell the outer line came from. If it
  // yields no label, the wrapper itself is still tested below.
  if (auto inner = inner_command(name, words))
    if (Label label = system_change_reason_sh(*inner)) return label;
  if (Label label = name_table(name, words)) return label;
  if (word_in(name, {"sh", "zsh", "ksh", "csh", "cmd", "bash", "dash", "fish", "tcsh", "pwsh",
                     "powershell"})) {
    // -e hands an encoded command to PowerShell, but for sh or bash it only means stop on error,
    // so it counts for the PowerShell names alone.
    const bool ps = name == "pwsh" || name == "powershell";
    for (const std::string& w : words)
      if (word_in(w, {"/c", "/k", "-command", "-encodedcommand"}) || (ps && w == "-e") ||
          w.starts_with("<<") || inline_script_option(w))
        return kUnseenScript;
  }
  // These get the label whatever their arguments are, because what they run is read from a file or
  // built from text.
  if (word_in(name, {".", "source", "eval", "iex", "invoke-expression"})) return kUnseenScript;
  if (windows) return windows_system_change(name, words);
  return std::nullopt;
}

Label system_change_reason_sh(std::string_view command, LineRuns runs) {
  return system_change_reason_sh(command, split_simple_commands(command), runs);
}

Label system_change_reason_sh(std::string_view command, const std::vector<SplitCommand>& entries,
                              LineRuns runs) {
  if (Label label = line_system_change(command, runs)) return label;
  // written goes along so that backslashes in the command word can be undone; the flag false
  // leaves out the Windows-only names.
  for (const SplitCommand& entry : entries)
    if (Label label = program_system_change(entry.program, entry.args, entry.written, false))
      return label;
  return std::nullopt;
}

Label system_change_reason(std::string_view command, Shell shell) {
  if (shell == Shell::Sh) return system_change_reason_sh(command);
  if (Label label = line_system_change(command)) return label;
  // A shell that is neither Sh nor PowerShell is read as cmd.
  const ParsedCommand parsed =
      shell == Shell::PowerShell ? ps::parse(command) : cmdexe::parse_new(command);
  for (const SimpleCommand& simple : parsed.commands) {
    // The parsed name is tried first, then the native one. PowerShell can read "sc" as its alias
    // for Set-Content, so "sc config …" gets its services label from the second try. The written
    // word is left empty because a backslash separates folders here.
    if (Label label = program_system_change(simple.program, simple.args, "", true)) return label;
    if (auto copy = native_alias_command(simple))
      if (Label label = program_system_change(copy->program, copy->args, "", true)) return label;
  }
  return std::nullopt;
}

}  // namespace remote
