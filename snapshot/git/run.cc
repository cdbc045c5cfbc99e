/*
 * Builds git commands with a controlled environment, runs them under a time limit and turns their
 * output into strings and lists. scrub_env makes the base command and store_cmd adds the store's
 * folders; callers append the subcommand afterwards, because git takes its global options before
 * it. run_git merges the environment through child_environment and returns either standard output
 * or an error. run_together and run_git_together spread independent runs over threads, and the
 * jobs must not share state they change.
 */
#include "snapshot/git/run.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/thread.h"
#include "base/utf8.h"
#include "os/git.h"
#include "os/program.h"

extern char** environ;

namespace snapshot::git {

namespace {

// Atomic, so threads asking at the same time still get different numbers. The count restarts with
// the process.
std::atomic<uint64_t> temp_counter{0};

// Ignoring letter case means an inherited "git_dir" is treated as GIT_DIR.
bool same_name(std::string_view a, std::string_view b) {
  return utf8::ascii_lower(a) == utf8::ascii_lower(b);
}

Error os_cause(int err, std::string_view what) {
  return Error(std::strerror(err)).context(std::string(what));
}

std::string first_line(std::string_view err) {
  std::string text = utf8::make_valid(err);
  const size_t nl = text.find('\n');
  if (nl != std::string::npos) {
    text.resize(nl);
    // Only the '\r' of a CRLF ending is dropped here; a text without a newline is kept whole and
    // just trimmed.
    if (!text.empty() && text.back() == '\r') text.pop_back();
  }
  return std::string(utf8::trim(text));
}

// git sets up and drops a compression state of about 256 KiB for every object
// it writes. glibc hands that memory back to the system at once and git
// faults it in again for the next object; over thousands of new files those
// page faults cost several times the hashing and compressing itself. A high
// trim threshold keeps the freed memory in the short-lived git process.
// Settings the user has made come after ours and win.
std::string malloc_tunables() {
  std::string value = "glibc.malloc.trim_threshold=67108864";
  // Entries are joined by ':'; an unset or empty variable adds nothing, so no separator is left
  // dangling.
  if (const char* own = std::getenv("GLIBC_TUNABLES"); own != nullptr && *own != '\0') {
    value += ':';
    value += own;
  }
  return value;
}

}  // namespace

uint64_t next_temp_name() {
  return temp_counter.fetch_add(1);
}

// Empty text passes, so a caller that needs digits must check the length itself, as check_tree_id
// does.
bool is_hex_text(std::string_view text) {
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

Result<void> check_tree_id(std::string_view id) {
  // 40 and 64 are the hexadecimal lengths of SHA-1 and SHA-256 ids; lengths between them pass too.
  // An id made of hexadecimal digits cannot be read as an option when it is put on git's command
  // line.
  if (id.size() < 40 || id.size() > 64 || !is_hex_text(id)) return fail("tree 값이 이상하다");
  return {};
}

GitCommand scrub_env() {
  GitCommand cmd;
  // Inherited values of these, as git sets for its hooks, could point a command at another
  // repository, index or object folder than the one it names.
  cmd.env_remove = {"GIT_DIR",
                    "GIT_WORK_TREE",
                    "GIT_INDEX_FILE",
                    "GIT_OBJECT_DIRECTORY",
                    "GIT_ALTERNATE_OBJECT_DIRECTORIES",
                    "GIT_COMMON_DIR",
                    "GIT_CEILING_DIRECTORIES"};
  // With prompts off, git fails instead of waiting for credentials at a terminal.
  cmd.env_set = {{"GIT_TERMINAL_PROMPT", "0"}, {"GLIBC_TUNABLES", malloc_tunables()}};
  // A repository's own configuration must not start programs of its choosing
  // while a snapshot is taken.
  for (std::string& a : orvo::os::guarded_git_args({})) cmd.arg(std::move(a));
  return cmd;
}

GitCommand store_cmd(const GitStore& store, const std::optional<std::string>& index) {
  GitCommand cmd = scrub_env();
  cmd.arg(
      {"--git-dir", store.git_dir, "--work-tree", store.work_tree, "-c", "core.quotepath=false"});
  // Relative paths on standard input, such as those of hash_paths, are resolved from this folder.
  cmd.cwd = store.work_tree;
  // GIT_INDEX_FILE is also in env_remove, but child_environment applies removals to the inherited
  // entries before it adds env_set, so this value survives.
  if (index) cmd.env_set.emplace_back("GIT_INDEX_FILE", *index);
  return cmd;
}

// The base array ends with a null pointer; a null base leaves just the entries of env_set.
std::vector<std::string> child_environment(const GitCommand& cmd, char** base) {
  std::vector<std::string> out;
  for (char** e = base; e && *e; ++e) {
    std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('='));
    bool drop = false;
    for (const auto& r : cmd.env_remove) drop = drop || same_name(name, r);
    for (const auto& [n, v] : cmd.env_set) drop = drop || same_name(name, n);
    if (!drop) out.emplace_back(entry);
  }
  for (const auto& [n, v] : cmd.env_set) {
    // Inherited entries of this name are already gone; this pass handles a name set twice.
    // {"A","1"} followed by {"a","2"} leaves only "a=2".
    std::erase_if(out,
                  [&](const std::string& e) { return same_name(e.substr(0, e.find('=')), n); });
    out.push_back(n + "=" + v);
  }
  return out;
}

Result<std::string> run_git(const GitCommand& cmd, const std::optional<std::string>& input,
                            std::initializer_list<int> accepted,
                            std::chrono::milliseconds timeout) {
  orvo::os::EnvPairs env;
  for (const std::string& entry : child_environment(cmd, environ)) {
    // Splitting at the first '=' keeps later ones in the value: "A=b=c" becomes "A" and "b=c".
    const size_t eq = entry.find('=');
    env.emplace_back(entry.substr(0, eq), eq == std::string::npos ? "" : entry.substr(eq + 1));
  }
  // A run that overstays is stopped with every helper git started.
  auto run = orvo::os::run(orvo::os::Program{.path = cmd.program,
                                             .args = cmd.args,
                                             .folder = cmd.cwd.value_or(""),
                                             .env = std::move(env)},
                           {.input = input, .limit = timeout});
  // The runner itself failed, so there is no exit code to judge; the step picks the message and
  // the system error gives the cause.
  if (!run) {
    using orvo::os::RunFailure;
    const RunFailure& f = run.error();
    return fail(os_cause(f.error, f.step == RunFailure::Start  ? "git 을 실행하지 못했다"
                                  : f.step == RunFailure::Read ? "git 출력을 읽지 못했다"
                                                               : "git 을 기다리지 못했다"));
  }
  // Checked before the exit code, so a stopped run never counts as accepted.
  if (run->timed_out) {
    return fail("git 이 " +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()) +
                "초 안에 끝나지 않아 멈췄다");
  }
  // Callers list the codes that count as answers. The first line of standard error is used only
  // when none matches.
  for (int ok : accepted) {
    if (run->exit_code == ok) return std::move(run->out);
  }
  return fail("git 실패: " + first_line(run->err));
}

void run_together(const std::vector<std::function<void()>>& jobs) {
  std::vector<orvo::Thread> threads;
  // Job 0 is kept for the calling thread, so n jobs need n - 1 new threads.
  size_t next = 1;
  for (; next < jobs.size(); ++next) {
    Result<orvo::Thread> t = orvo::start_thread("git 함께 돌리기", jobs[next]);
    if (!t) break;  // no thread to spare: the calling thread does the rest
    threads.push_back(std::move(*t));
  }
  if (!jobs.empty()) jobs[0]();
  // next still names the first job without a thread. With three jobs, if the second thread fails
  // to start, next is 2: the thread runs job 1 and the caller runs 0, then 2.
  for (; next < jobs.size(); ++next) jobs[next]();
  // Jobs capture their callers' locals by reference, so returning before they all end would leave
  // those references dangling.
  for (orvo::Thread& t : threads) t.join();
}

std::vector<Result<std::string>> run_git_together(const std::vector<GitCommand>& cmds) {
  // Sized before the jobs start: each writes its own slot, so no lock is needed and nothing is
  // reallocated meanwhile.
  std::vector<Result<std::string>> results(cmds.size(), std::string());
  std::vector<std::function<void()>> jobs;
  for (size_t i = 0; i < cmds.size(); ++i) {
    // i is captured by value because the job runs after the loop has moved on.
    jobs.emplace_back([&, i] { results[i] = run_git(cmds[i], std::nullopt, {0}); });
  }
  run_together(jobs);
  return results;
}

// A failed run and an empty answer both give nullopt, so callers cannot tell them apart.
std::optional<std::string> git_query(const std::string& dir,
                                     std::initializer_list<std::string_view> args) {
  GitCommand cmd = scrub_env();
  cmd.arg({"-C", dir});
  cmd.arg(args);
  auto out = run_git(cmd, std::nullopt, {0});
  if (!out) return std::nullopt;
  std::string value = trimmed_value(*out);
  if (value.empty()) return std::nullopt;
  return value;
}

// Without this prefix git would read characters such as '*' or '[' in a file name as a pattern.
std::string literal_pathspec(std::string_view path) {
  return ":(literal)" + std::string(path);
}

std::string trimmed_value(std::string_view out) {
  return std::string(utf8::trim(utf8::make_valid(out)));
}

std::vector<std::string> split_nul_list(std::string_view out) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= out.size()) {
    size_t end = out.find('\0', start);
    if (end == std::string_view::npos) end = out.size();
    // Empty items are skipped, so the NUL that ends the last item adds no extra entry.
    if (end > start) items.push_back(utf8::make_valid(out.substr(start, end - start)));
    start = end + 1;
  }
  return items;
}

// Empty lines are kept, unlike in split_nul_list, so positions still match the input; a final
// newline adds no line.
std::vector<std::string> line_list(std::string_view out) {
  const std::string text = utf8::make_valid(out);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (end < text.size() && !line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// "100644 abc 0" gives "abc". Lines with fewer than two words are skipped, so the result can be
// shorter than the output.
std::vector<std::string> second_words(std::string_view out) {
  std::vector<std::string> words;
  for (const std::string& line : line_list(out)) {
    std::vector<std::string_view> parts;
    size_t i = 0;
    while (i < line.size() && parts.size() < 2) {
      while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      const size_t start = i;
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      // The views point into line, which lives for this round only; the second word is copied into
      // a string before it ends.
      if (i > start) parts.emplace_back(line.data() + start, i - start);
    }
    if (parts.size() == 2) words.emplace_back(parts[1]);
  }
  return words;
}

}  // namespace snapshot::git
