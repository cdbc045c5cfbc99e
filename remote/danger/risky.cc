/*
 * Judges a shell command from its text alone and returns a short Korean reason when a rule
 * matches, or nullopt when none does. command_risk_reason checks the redirect targets of the whole
 * text first, then passes the split commands one by one to entry_reason and stops at the first
 * reason. entry_reason applies rules that cut across programs, such as deletes outside the folder,
 * and hands the rest to risky_command_reason, which chooses rules by program name. Arguments
 * travel as a pair, words and lowered, and flags whose capital letter matters, such as git branch
 * -D, are looked up in words. Nothing is remembered between calls.
 */
#include "remote/danger/risky.h"

#include "base/utf8.h"
#include "remote/danger/detectors.h"
#include "remote/danger/hard_block.h"
#include "remote/shell/split_words.h"
#include "remote/shell/text_lists.h"
#include "remote/shell/word_match.h"
#include "remote/shell/word_tests.h"

namespace remote {
namespace {

using Reason = std::optional<std::string_view>;
using Words = std::vector<std::string>;

// Every reason returned from here is a view of one of these literals. They live as long as the
// program, so a caller may keep the view after the command text is gone.
constexpr std::string_view kEmptying = "파일 내용을 비우는 명령";
constexpr std::string_view kFolderPermissions = "폴더 안 전체의 권한 바꾸기";
constexpr std::string_view kFindDelete = "찾은 파일을 모두 지우는 명령";
constexpr std::string_view kWholeFolder = "폴더 안 전체를 지우는 명령";
constexpr std::string_view kRemoteHistory = "원격 이력을 바꾸거나 지우는 명령";
constexpr std::string_view kUncommitted = "커밋하지 않은 작업이나 브랜치를 지우는 명령";
constexpr std::string_view kDatabase = "데이터베이스를 지우는 명령";
constexpr std::string_view kSqlFile = "파일의 SQL 을 데이터베이스에 돌리는 명령";
constexpr std::string_view kContainers = "컨테이너·볼륨·이미지를 지우는 명령";
constexpr std::string_view kOutsideSystems = "바깥 시스템의 자원을 지우는 명령";
constexpr std::string_view kPublishing = "패키지를 밖으로 내보내는 명령";
constexpr std::string_view kRemoteExec = "다른 컴퓨터에서 명령을 실행하는 명령";
constexpr std::string_view kSending = "다른 컴퓨터로 보내는 명령";
constexpr std::string_view kSendingFiles = "파일을 다른 컴퓨터로 보내는 명령";
constexpr std::string_view kInstallScript = "설치 스크립트 실행";
constexpr std::string_view kCodeAsText = "코드를 글로 넘겨 실행하는 명령";
constexpr std::string_view kGlobalGit = "전역 git 설정 바꾸기";
constexpr std::string_view kDeleteOutside = "폴더 밖이나 홈을 통째로 지우는 명령";
constexpr std::string_view kHomeWrite = "홈 설정 파일이나 시스템 폴더에 쓰는 명령";
constexpr std::string_view kRuntimeProgram = "실행할 프로그램 이름을 실행할 때 정하는 명령";

// A single dash followed by at least one more character, so "-rf" passes while "-" and "--force"
// do not. The size test comes first because w[1] is read after it.
bool is_cluster(std::string_view w) {
  return w.size() >= 2 && w[0] == '-' && w[1] != '-';
}

// The letter is matched against words rather than lowered because several callers depend on
// capitals: 'D' for git branch and 'R' for chmod mean something different from their small forms.
bool cluster_with(const Words& words, char letter) {
  return danger::short_flag_with(words, letter).has_value();
}

Words non_flag(const Words& words) {
  return collect_non_flag_args(words);
}

// Options that take the next word as their value. positional_words needs them to count properly:
// without "-p" here, "ssh -p 22 host" would give the two words "22" and "host" and look like a
// remote command.
const std::vector<std::string_view> kSshValues = {"-b", "-c", "-D", "-E", "-e", "-F", "-I",
                                                  "-i", "-J", "-L", "-l", "-m", "-O", "-o",
                                                  "-p", "-Q", "-R", "-S", "-W", "-w", "-B"};
// The first positional word is taken as the host, so an option value left off this list would be
// judged in the host's place.
const std::vector<std::string_view> kNcValues = {"-p", "-s", "-w", "-x", "-X", "-i",
                                                 "-q", "-O", "-I", "-T", "-e", "-c"};
// Only the spelling with a separate value matters here. A word such as "--timeout=5" starts with a
// dash and is dropped whole, with no following word to skip.
const std::vector<std::string_view> kWgetValues = {"-O",
                                                   "--output-document",
                                                   "-o",
                                                   "--output-file",
                                                   "-a",
                                                   "-P",
                                                   "--directory-prefix",
                                                   "-U",
                                                   "--user-agent",
                                                   "--header",
                                                   "--post-file",
                                                   "--post-data",
                                                   "--body-file",
                                                   "--body-data",
                                                   "--method",
                                                   "-t",
                                                   "--tries",
                                                   "-T",
                                                   "--timeout",
                                                   "--user",
                                                   "--password",
                                                   "--referer",
                                                   "-e",
                                                   "--execute",
                                                   "-i",
                                                   "--input-file",
                                                   "--load-cookies",
                                                   "--save-cookies"};
// Matching is exact and case-sensitive, which keeps "-o" (takes a file name) apart from "-O"
// (takes nothing). "--url" is left out on purpose of this list, since its value is an address to
// keep and curl_reason passes it separately.
const std::vector<std::string_view> kCurlValues = {"-d",
                                                   "--data",
                                                   "--data-binary",
                                                   "--data-raw",
                                                   "--data-urlencode",
                                                   "--data-ascii",
                                                   "--json",
                                                   "-H",
                                                   "--header",
                                                   "-e",
                                                   "--referer",
                                                   "-o",
                                                   "--output",
                                                   "-A",
                                                   "--user-agent",
                                                   "-b",
                                                   "--cookie",
                                                   "-c",
                                                   "--cookie-jar",
                                                   "-u",
                                                   "--user",
                                                   "-X",
                                                   "--request",
                                                   "-T",
                                                   "--upload-file",
                                                   "-F",
                                                   "--form",
                                                   "--form-string",
                                                   "-x",
                                                   "--proxy",
                                                   "-m",
                                                   "--max-time",
                                                   "--connect-timeout",
                                                   "-w",
                                                   "--write-out",
                                                   "-K",
                                                   "--config",
                                                   "--cacert",
                                                   "--capath",
                                                   "--cert",
                                                   "--key",
                                                   "-E",
                                                   "-r",
                                                   "--range",
                                                   "-C",
                                                   "--continue-at",
                                                   "--resolve",
                                                   "--connect-to",
                                                   "--retry",
                                                   "--retry-delay",
                                                   "-U",
                                                   "--proxy-user",
                                                   "-z",
                                                   "--time-cond",
                                                   "-Y",
                                                   "--speed-limit",
                                                   "-y",
                                                   "--speed-time",
                                                   "--limit-rate",
                                                   "--max-filesize",
                                                   "-D",
                                                   "--dump-header",
                                                   "--trace",
                                                   "--trace-ascii",
                                                   "--interface",
                                                   "--dns-servers",
                                                   "-Q",
                                                   "--quote",
                                                   "--oauth2-bearer",
                                                   "--unix-socket",
                                                   "--abstract-unix-socket",
                                                   "--noproxy",
                                                   "--max-redirs",
                                                   "--stderr",
                                                   "-P",
                                                   "--ftp-port"};

// Recognises the "host:path" form. "host:/srv" passes, but "dir/a:b" fails because a slash before
// the colon means a local file name, and ":x" fails because the host part is empty.
bool is_remote_target(std::string_view w) {
  // Words that start like a path are local even if a colon appears later, as in "./a:b".
  if (w.empty() || w[0] == '.' || w[0] == '/' || w[0] == '~') return false;
  const size_t p = w.find(':');
  if (p == std::string_view::npos || p == 0) return false;
  if (w.substr(0, p).find('/') != std::string_view::npos) return false;
  // One letter before the colon is read as a Windows drive, so "C:\data" is not a host. The cost
  // is that a host with a one-letter name is treated as a drive too.
  if (p == 1 && ((w[0] >= 'a' && w[0] <= 'z') || (w[0] >= 'A' && w[0] <= 'Z'))) return false;
  return !is_local_host(w);
}

// The first non-flag word is taken as the subcommand and selects the rule. Branch names and paths
// are then looked for only from the second non-flag word on.
Reason git_reason(const Words& words, const Words& lowered) {
  const Words plain = non_flag(words);
  if (plain.empty()) return std::nullopt;
  const std::string& sub = plain[0];
  auto later_plain = [&](auto pred) {
    for (size_t i = 1; i < plain.size(); ++i)
      if (pred(plain[i])) return true;
    return false;
  };
  if (sub == "push") {
    // Both forcing and deleting rewrite what the remote holds, so they share one reason.
    if (any_word_in(lowered, {"--force", "-d", "--delete"}) || cluster_with(words, 'f'))
      return kRemoteHistory;
    // A prefix test, because this option may carry a value, as in "--force-with-lease=main".
    for (const std::string& w : lowered)
      if (w.starts_with("--force-with-lease")) return kRemoteHistory;
    // Refspecs can do the same without any flag: "+main" forces the update of main and ":old"
    // deletes the remote branch old.
    if (later_plain([](const std::string& w) { return w.starts_with('+') || w.starts_with(':'); }))
      return kRemoteHistory;
  } else if (sub == "clean") {
    // By default git clean refuses to delete unless it is forced, so the force flag is what marks
    // a real deletion.
    if (cluster_with(words, 'f') || any_word_in(lowered, {"--force"})) return kUncommitted;
  } else if (sub == "reset") {
    if (any_word_in(lowered, {"--hard"})) return kUncommitted;
  } else if (sub == "stash") {
    if (plain.size() >= 2 && (plain[1] == "clear" || plain[1] == "drop")) return kUncommitted;
  } else if (sub == "branch") {
    // Capital D is short for --delete together with --force, which is why the long spelling needs
    // both words. A plain -d makes git refuse to drop an unmerged branch and gives no reason here.
    if (cluster_with(words, 'D') ||
        (any_word_in(lowered, {"--delete"}) && any_word_in(lowered, {"--force"})))
      return kUncommitted;
  } else if (sub == "restore" || sub == "checkout") {
    const bool dot = later_plain([](const std::string& w) { return w == "."; });
    // With --staged, restore resets the index and leaves the edited files alone, so that form
    // passes.
    if (sub == "restore" && dot && !any_word_in(lowered, {"--staged"})) return kUncommitted;
    if (sub == "checkout" && dot && any_word_in(lowered, {"--", "-f"})) return kUncommitted;
  }
  return std::nullopt;
}

// Looks for destructive SQL in the arguments first, and then for signs that the SQL comes from a
// file, whose content cannot be judged from the command line.
Reason sql_reason(const Words& words, const Words& lowered) {
  std::string line;
  // Joining the words lets a phrase match whether it was quoted as one argument or typed as
  // several: "DELETE" and "FROM" as separate words become "delete from" once joined and lowered.
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) line += ' ';
    line += words[i];
  }
  line = utf8::ascii_lower(line);
  // The space after "drop" and "truncate" keeps longer words out, so "dropped" does not match.
  for (std::string_view drop : {"drop ", "truncate ", "delete from"})
    if (line.find(drop) != std::string::npos) return kDatabase;
  if (any_word_in(lowered, {"-f", "--file"})) return kSqlFile;
  for (const std::string& w : lowered)
    if (w.starts_with('<') || w.starts_with("--file=")) return kSqlFile;
  // In sqlplus, "@name" runs the script of that name.
  for (const std::string& w : words)
    if (w.starts_with('@')) return kSqlFile;
  return std::nullopt;
}

// Gives a reason only when two things hold: at least one address is not this computer, and some
// option sends a file's content. Posting literal text, or sending a file to localhost only, gives
// none.
Reason curl_reason(const Words& words, const Words& lowered) {
  const Words addresses = positional_words(words, kCurlValues, "--url");
  bool elsewhere = false;
  for (const std::string& a : addresses)
    if (!is_local_host(a)) elsewhere = true;
  // This also covers a command with no address at all, since elsewhere then stays false.
  if (!elsewhere) return std::nullopt;
  for (size_t i = 0; i < lowered.size(); ++i) {
    const std::string& w = lowered[i];
    const bool next = i + 1 < lowered.size();
    // curl reads the data from a file when the value starts with '@'. "-d @body.json" therefore
    // counts, while "-d name=x" does not. The next flag keeps lowered[i + 1] inside the vector on
    // the last word.
    if (next &&
        word_in(w, {"-d", "--data", "--json", "--data-raw", "--data-binary", "--data-urlencode"}) &&
        lowered[i + 1].starts_with('@'))
      return kSendingFiles;
    if (w.starts_with("-d@") || w.starts_with("--data=@") || w.starts_with("--data-binary=@"))
      return kSendingFiles;
    if (w == "--upload-file" || w == "-t") return kSendingFiles;
    // Form fields name the file after the field, as in "photo=@a.png", so "=@" is searched for
    // anywhere in the value.
    if (next && (w == "-f" || w == "--form") && lowered[i + 1].find("=@") != std::string::npos)
      return kSendingFiles;
  }
  return std::nullopt;
}

// Words are looked for at any position, so both "rmi x" and "image prune" are found without
// working out which word is the subcommand. The order of the tests decides which reason is
// returned.
Reason container_reason(const Words& words, const Words& lowered) {
  if (any_word_in(lowered, {"prune"})) return kContainers;
  // Compose commands are settled entirely in this block and never reach the tests below. A plain
  // "down" removes containers but keeps named volumes, so only the form with the volumes flag
  // gives a reason.
  if (any_word_in(lowered, {"compose"})) {
    if (any_word_in(lowered, {"down"}) && any_word_in(lowered, {"-v", "--volumes"}))
      return kContainers;
    return std::nullopt;
  }
  // Pushing an image sends it to a registry outside this computer.
  if (any_word_in(lowered, {"push"})) return kPublishing;
  // Without force, docker refuses to remove a running container, so a plain "rm" gives no reason
  // at this step.
  if (any_word_in(lowered, {"rm"}) &&
      (cluster_with(words, 'f') || any_word_in(lowered, {"--force"})))
    return kContainers;
  if (any_word_in(lowered, {"volume"}) && any_word_in(lowered, {"rm", "remove"}))
    return kContainers;
  if (any_word_in(lowered, {"rmi"})) return kContainers;
  return std::nullopt;
}

// Tells whether a find command narrows its matches. risky_command_reason uses it to let a filtered
// delete in the current folder pass.
bool find_test_word(const Words& lowered) {
  return any_word_in(lowered, {"-name", "-iname", "-path", "-ipath", "-regex", "-newer", "-mtime",
                               "-mmin", "-type", "-size", "-empty"});
}

// Compared exactly and with case, so "$java_home" does not match. Adding a name here lets commands
// that start with that variable past the kRuntimeProgram rule.
constexpr std::string_view kToolVariables[] = {
    "JAVA_HOME",   "JDK_HOME",     "JRE_HOME",      "MAVEN_HOME",   "M2_HOME",
    "GRADLE_HOME", "ANT_HOME",     "CATALINA_HOME", "ANDROID_HOME", "ANDROID_SDK_ROOT",
    "GOROOT",      "GOPATH",       "CARGO_HOME",    "NVM_DIR",      "PYENV_ROOT",
    "VIRTUAL_ENV", "CONDA_PREFIX", "EDITOR",        "VISUAL",       "PAGER",
    "PYTHON",      "PYTHON3",      "NODE",          "NPM",          "MVN",
    "GRADLE",      "JAVA",         "CARGO",         "GO",           "PWD",
    "PROJECT_ROOT"};

// The command word names a well-known tool folder ("$JAVA_HOME/bin/java").
bool tool_variable_word(std::string_view written) {
  if (!written.starts_with('$')) return false;
  std::string_view rest = written.substr(1);
  if (rest.starts_with('{')) rest.remove_prefix(1);
  size_t n = 0;
  // Reads the whole variable name before comparing, so "$JAVA_HOME_OLD" does not pass as
  // JAVA_HOME. For "${GOPATH}/bin/x" the loop stops at '}' with n = 6 and compares "GOPATH".
  while (n < rest.size()) {
    const char c = rest[n];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
      break;
    ++n;
  }
  // No name follows the dollar sign, as in "$(which java)", so the program is decided by a
  // substitution and cannot be recognised.
  if (n == 0) return false;
  for (std::string_view v : kToolVariables)
    if (v == rest.substr(0, n)) return true;
  return false;
}

// Deliberately loose: an 'r' anywhere in a single-dash word is enough, which takes in "-rf" and
// "-fr" alike. "/s" is the Windows form used by rd and del.
bool recursive_flag(const Words& lowered) {
  for (const std::string& w : lowered)
    if ((w.starts_with('-') && !w.starts_with("--") && w.find('r') != std::string::npos) ||
        w == "/s" || w == "-recurse" || w == "--recursive")
      return true;
  return false;
}

bool any_home_or_system(const Words& words) {
  for (const std::string& w : words)
    if (is_home_or_system_path(w)) return true;
  return false;
}

// How the paths are judged depends on the program. Those in the first group change whatever they
// name, so one matching argument is enough; sed and the copying programs need the narrower tests
// below.
bool writes_home_or_system(std::string_view name, const Words& words) {
  if (word_in(name, {"mv",       "ren",         "move",        "move-item",   "rm",    "rd",
                     "del",      "rmdir",       "erase",       "remove-item", "touch", "mkdir",
                     "chmod",    "chown",       "unlink",      "truncate",    "tee",   "out-file",
                     "new-item", "set-content", "add-content", "ssh-keygen"}))
    return any_home_or_system(words);
  // Without an in-place flag sed prints its result and leaves the file unchanged, so reading a
  // system file with it passes.
  if (name == "sed") {
    for (const std::string& w : words)
      if (w.starts_with("-i") || w == "--in-place" || w.starts_with("--in-place="))
        return any_home_or_system(words);
    return false;
  }
  if (word_in(name, {"cp", "ln", "copy", "rsync", "xcopy", "robocopy", "install", "mklink",
                     "copy-item"})) {
    // Only the last non-flag word is tested, as the destination. "cp /etc/hosts ./h" merely reads
    // the system file and passes, while "cp ./h /etc/hosts" is caught.
    const Words plain = non_flag(words);
    return !plain.empty() && is_home_or_system_path(plain.back());
  }
  return false;
}

// Each interpreter has its own flag for inline code. Case must be kept here, because perl accepts
// both -e and -E.
bool passes_code_as_text(std::string_view name, const Words& words) {
  if (is_python_name(name)) return any_word_in(words, {"-c"});
  if (word_in(name, {"lua", "ruby", "osascript"})) return any_word_in(words, {"-e"});
  if (name == "php") return any_word_in(words, {"-r"});
  if (name == "perl") return any_word_in(words, {"-e", "-E"});
  if (word_in(name, {"node", "deno", "bun"}))
    return any_word_in(words, {"-e", "--eval", "-p", "--print", "eval"});
  return false;
}

bool is_install_script(std::string_view candidate) {
  // Cuts at either kind of slash, so Unix and Windows paths are both reduced to the file name.
  // "scripts/install-deps.sh" leaves the stem "install-deps", which matches, while "reinstall.sh"
  // does not because the start of the stem must match.
  const size_t cut = candidate.find_last_of("/\\");
  if (cut != std::string_view::npos) candidate.remove_prefix(cut + 1);
  for (std::string_view ext : {".sh", ".ps1", ".bat", ".cmd"}) {
    if (!candidate.ends_with(ext)) continue;
    const std::string_view stem = candidate.substr(0, candidate.size() - ext.size());
    for (std::string_view start : {"install", "setup", "bootstrap", "get-", "get_"})
      if (stem.starts_with(start)) return true;
  }
  return false;
}

// Runs the rules for one simple command, and the first match wins. The order therefore fixes which
// reason is reported when several apply, so moving a block can change the answer for the same
// command.
Reason entry_reason(const SplitCommand& entry) {
  const std::string& name = entry.program;
  const Words& words = entry.args;
  const Words lowered = clone_strings(words);
  // Stands before writes_home_or_system, which also covers rm. A recursive delete of an outside
  // path thus gets the more serious kDeleteOutside instead of kHomeWrite.
  if (word_in(name, {"rm", "rd", "del", "rmdir", "erase", "remove-item"}) &&
      recursive_flag(lowered)) {
    for (const std::string& w : words)
      if (looks_outside_path(w)) return kDeleteOutside;
  }
  if (writes_home_or_system(name, words)) return kHomeWrite;
  // The rules below compare program names, so a name known only at run time could match none of
  // them. A known tool variable is let through here but still goes on to the remaining checks.
  if (entry.written.find('$') != std::string::npos || name.empty()) {
    if (!tool_variable_word(entry.written)) return kRuntimeProgram;
  }
  // Runs before risky_command_reason so that a start path outside the folder gives kDeleteOutside
  // rather than kFindDelete. Besides -delete, it counts rm placed directly after an exec option.
  if (name == "find" && !words.empty() && looks_outside_path(words[0])) {
    bool deletes = any_word_in(lowered, {"-delete"});
    for (size_t i = 0; i + 1 < lowered.size(); ++i)
      if (word_in(lowered[i], {"-exec", "-execdir", "-ok"}) && lowered[i + 1] == "rm")
        deletes = true;
    if (deletes) return kDeleteOutside;
  }
  if (name == "git" && any_word_in(lowered, {"config"}) &&
      any_word_in(lowered, {"--global", "--system"}))
    return kGlobalGit;
  if (Reason reason = risky_command_reason(name, words, lowered)) return reason;
  if (passes_code_as_text(name, words)) return kCodeAsText;
  if (is_install_script(name)) return kInstallScript;
  // Only the first word that is not a flag is tested, as the script handed to a shell. "bash -x
  // setup.sh" skips "-x" and matches "setup.sh"; in "bash run.sh install.sh" the loop stops at
  // "run.sh".
  for (const std::string& w : lowered) {
    if (w.empty() || !w.starts_with('-')) {
      if (is_install_script(w)) return kInstallScript;
      break;
    }
  }
  return std::nullopt;
}

}  // namespace

bool is_local_host(std::string_view word) {
  while (!word.empty() && (word.front() == '"' || word.front() == '\'')) word.remove_prefix(1);
  while (!word.empty() && (word.back() == '"' || word.back() == '\'')) word.remove_suffix(1);
  // Must stay a named variable, because text is a view into it until the end of the function.
  const std::string lower = utf8::ascii_lower(word);
  std::string_view text = lower;
  if (size_t at = text.find("://"); at != std::string_view::npos) text.remove_prefix(at + 3);
  // The path goes before the '@' search. Otherwise an '@' inside a path or query would be taken
  // for the end of the user name and the wrong text would be compared.
  if (size_t at = text.find_first_of("/?#"); at != std::string_view::npos)
    text = text.substr(0, at);
  if (size_t at = text.rfind('@'); at != std::string_view::npos) text.remove_prefix(at + 1);
  // An IPv6 address contains colons itself. Keeping everything up to ']' leaves "[::1]" from
  // "[::1]:80", where the port cut below would leave only "[".
  if (text.starts_with('[')) {
    if (size_t at = text.find(']'); at != std::string_view::npos) text = text.substr(0, at + 1);
  } else if (size_t at = text.find(':'); at != std::string_view::npos) {
    text = text.substr(0, at);
  }
  return text == "localhost" || text == "127.0.0.1" || text == "[::1]";
}

std::vector<std::string> positional_words(const std::vector<std::string>& words,
                                          const std::vector<std::string_view>& value_options,
                                          std::optional<std::string_view> url_option) {
  std::vector<std::string> out;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (url_option && w == *url_option) {
      // If the option is the last word there is no value to take, and the option is dropped
      // without reading past the end.
      if (i + 1 < words.size()) out.push_back(words[i + 1]);
      ++i;
      continue;
    }
    bool takes_value = false;
    for (std::string_view option : value_options)
      if (option == w) takes_value = true;
    if (takes_value) {
      // Skips the value as well. It need not start with a dash, so it would otherwise be returned
      // as a positional word.
      ++i;
    } else if (w.empty() || !w.starts_with('-') || w == "-") {
      out.push_back(w);
    }
  }
  return out;
}

// The word is lowered before comparing, so every prefix in this table has to be written in lower
// case or it can never match.
bool is_home_or_system_path(std::string_view word) {
  const std::string lower = utf8::ascii_lower(word);
  for (std::string_view prefix : {"~/.",
                                  "$home/.",
                                  "${home}/.",
                                  "/usr/",
                                  "/etc/",
                                  "/opt/",
                                  "/library/",
                                  "/system/",
                                  "/bin/",
                                  "/sbin/",
                                  "~/library/",
                                  "$home/library/",
                                  "$profile",
                                  "$env:userprofile",
                                  "$env:appdata",
                                  "%userprofile%",
                                  "%appdata%",
                                  "c:\\windows",
                                  "c:\\program files",
                                  "c:/windows",
                                  "c:/program files"}) {
    if (lower.starts_with(prefix)) return true;
    // Strips trailing dots and slashes so that the folder itself matches too: "/etc/" becomes
    // "/etc", and "~/." becomes "~". Equality is required here, so "/etcetera" does not match, nor
    // does an ordinary home file such as "~/notes.txt".
    std::string_view bare = prefix;
    while (!bare.empty() && (bare.back() == '.' || bare.back() == '/')) bare.remove_suffix(1);
    if (lower == bare) return true;
  }
  return false;
}

// Holds the rules tied to one program or family. Each block returns on its own, so a program must
// be listed in one block only; a second block for the same name would never run.
std::optional<std::string_view> risky_command_reason(std::string_view program, const Words& words,
                                                     const Words& lowered) {
  const std::string_view name = program;
  auto plain_is = [&](std::initializer_list<std::string_view> list) {
    for (const std::string& w : non_flag(words))
      if (word_in(w, list)) return true;
    return false;
  };
  if (word_in(name, {"rm", "rmdir"})) {
    // The recursive flag alone is not enough. "rm -r build" passes, while "rm -rf *" gives
    // kWholeFolder because the target is everything in the current folder.
    bool recursive = any_word_in(lowered, {"--recursive"});
    for (const std::string& w : lowered)
      if (is_cluster(w) && w.find('r', 1) != std::string::npos) recursive = true;
    if (recursive && plain_is({"./*", "./", ".*", "*", "."})) return kWholeFolder;
    return std::nullopt;
  }
  if (word_in(name, {"chmod", "chown", "chgrp"})) {
    // Capital R is looked up in words because chmod uses a small "-r" to take away read
    // permission.
    if ((cluster_with(words, 'R') || any_word_in(lowered, {"--recursive"})) &&
        plain_is({"./", "."}))
      return kFolderPermissions;
    return std::nullopt;
  }
  if (name == "truncate") return kEmptying;
  if (name == "find") {
    if (!any_word_in(lowered, {"-delete"}) || words.empty()) return std::nullopt;
    // "find . -delete" empties the folder and is caught, while "find . -name x -delete" passes
    // because a test narrows it. entry_reason has already answered the outside case, so that half
    // serves direct calls.
    if (looks_outside_path(words[0]) ||
        ((words[0] == "." || words[0] == "./") && !find_test_word(lowered)))
      return kFindDelete;
    return std::nullopt;
  }
  if (name == "git") return git_reason(words, lowered);
  if (word_in(name, {"scp", "sftp", "rsync"})) {
    for (const std::string& w : words)
      if (is_remote_target(w)) return kSendingFiles;
    return std::nullopt;
  }
  if (name == "ssh") {
    // One positional word is just the host, which opens a session. A second one starts a command
    // to run there: "ssh -p 22 host ls" leaves "host" and "ls".
    if (positional_words(words, kSshValues, std::nullopt).size() >= 2) return kRemoteExec;
    return std::nullopt;
  }
  if (word_in(name, {"nc", "ncat", "netcat"})) {
    // Listening waits for an incoming connection and names no host to send to.
    if (any_word_in(lowered, {"-l"})) return std::nullopt;
    const Words hosts = positional_words(words, kNcValues, std::nullopt);
    if (!hosts.empty() && !is_local_host(hosts[0])) return kSending;
    return std::nullopt;
  }
  if (name == "curl") return curl_reason(words, lowered);
  if (name == "wget") {
    bool posts = false;
    // The prefix covers both "--post-file x" and "--post-file=x". Without it wget only downloads,
    // so the addresses need not be checked.
    for (const std::string& w : lowered)
      if (w.starts_with("--post-file")) posts = true;
    if (!posts) return std::nullopt;
    for (const std::string& w : positional_words(words, kWgetValues, std::nullopt))
      if (!is_local_host(w)) return kSendingFiles;
    return std::nullopt;
  }
  if (word_in(name, {"npm", "pnpm", "yarn", "flit", "cargo", "poetry"}))
    return any_word_in(lowered, {"publish"}) ? Reason(kPublishing) : std::nullopt;
  if (name == "twine")
    return any_word_in(lowered, {"publish", "upload"}) ? Reason(kPublishing) : std::nullopt;
  if (name == "gem")
    return any_word_in(lowered, {"publish", "push"}) ? Reason(kPublishing) : std::nullopt;
  if (word_in(name, {"mvn", "mvnw"}))
    return any_word_in(lowered, {"deploy"}) ? Reason(kPublishing) : std::nullopt;
  if (word_in(name, {"gradle", "gradlew"})) {
    // The local Maven repository is on the same computer, so publishing there is not sending a
    // package out. Other publishTo tasks count.
    for (const std::string& w : lowered)
      if (w == "publish" || (w.starts_with("publishto") && w != "publishtomavenlocal"))
        return kPublishing;
    return std::nullopt;
  }
  if (name == "kubectl")
    return any_word_in(lowered, {"delete", "drain"}) ? Reason(kOutsideSystems) : std::nullopt;
  if (name == "helm")
    return any_word_in(lowered, {"uninstall", "delete"}) ? Reason(kOutsideSystems) : std::nullopt;
  if (word_in(name, {"terraform", "tofu"}))
    return any_word_in(lowered, {"destroy", "-destroy"}) ? Reason(kOutsideSystems) : std::nullopt;
  if (name == "redis-cli")
    return any_word_in(lowered, {"flushall", "flushdb"}) ? Reason(kDatabase) : std::nullopt;
  if (word_in(name,
              {"psql", "mysql", "mariadb", "sqlplus", "sqlite3", "sqlcmd", "clickhouse-client"}))
    return sql_reason(words, lowered);
  if (word_in(name, {"docker", "podman"})) return container_reason(words, lowered);
  return std::nullopt;
}

// Convenience form that does the splitting itself. A caller that already holds the split commands
// can use the other overload and avoid splitting twice.
std::optional<std::string_view> command_risk_reason(std::string_view command) {
  return command_risk_reason(command, split_simple_commands(command));
}

// The entries must come from the same command text, since the redirect check reads command and the
// remaining rules read only entries.
std::optional<std::string_view> command_risk_reason(std::string_view command,
                                                    const std::vector<SplitCommand>& entries) {
  // Redirects are checked before any program, because even a harmless one can overwrite a file:
  // with a target of "~/.zshrc" the answer is kHomeWrite whatever the command runs.
  for (const std::string& target : output_redirect_targets(command))
    if (is_home_or_system_path(target)) return kHomeWrite;
  for (const SplitCommand& entry : entries)
    if (Reason reason = entry_reason(entry)) return reason;
  return std::nullopt;
}

}  // namespace remote
