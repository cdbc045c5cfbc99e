/*
 * Searches the folders of a PATH value for a program by name, and runs a program to capture its
 * output. find_on_path and find_exe both go through search_path, which picks the PATH value, to
 * search_in, which returns the first match in folder order. run_capture finds its program that way
 * and passes the path on to run_capture_path. Failures come back as nullopt, with no reason given.
 */
#include "os/lookup.h"

#include <sys/stat.h>

#include <cstdlib>

#include "base/utf8.h"
#include "os/program.h"
#include "os/shellenv.h"

namespace orvo::os {
namespace {

bool is_sep(char c) {
  return c == '/' || c == '\\';
}

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Keeps empty pieces, so n separators give n + 1 pieces: "a::b" gives "a", "" and "b".
std::vector<std::string> split_at(std::string_view s, char sep) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == sep)
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

// stat follows links, so a link to a program counts. Folders carry execute bits too, hence the
// test for a regular file.
bool is_executable_file(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

// The PATH value a search uses: the imported environment's "PATH" when an
// import loaded one, else this process's.
std::optional<std::string> search_path_value() {
  if (const auto env = shellenv::loaded_env()) {
    for (const auto& [name, value] : *env)
      if (name == "PATH") return value;
    // An imported environment without PATH ends the search; this process's own PATH is not tried
    // instead.
    return std::nullopt;
  }
  const char* p = std::getenv("PATH");
  if (!p) return std::nullopt;
  return std::string(p);
}

}  // namespace

std::vector<std::string> split_path_list(std::string_view value, PathStyle style) {
  if (style == PathStyle::Posix) return split_at(value, ':');
  std::vector<std::string> out(1);
  // Quotes are dropped and shield a semicolon: "C:\a;b";D:\c gives C:\a;b and D:\c. An unclosed
  // quote runs to the end.
  bool quoted = false;
  for (char c : value) {
    if (c == '"')
      quoted = !quoted;
    else if (c == ';' && !quoted)
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

bool is_absolute_folder(std::string_view e, PathStyle style) {
  if (style == PathStyle::Posix) return !e.empty() && e[0] == '/';
  // A drive and a root: C:\ or C:/.
  if (e.size() >= 3 && is_ascii_letter(e[0]) && e[1] == ':' && is_sep(e[2])) return true;
  // A network or device prefix: \\server\share, \\?\C:\, \\.\pipe.
  return e.size() >= 3 && is_sep(e[0]) && is_sep(e[1]) && !is_sep(e[2]);
}

std::vector<std::string> pathext_list(std::optional<std::string_view> pathext) {
  std::vector<std::string> out = split_at(pathext.value_or(".EXE;.CMD;.BAT;.COM"), ';');
  for (auto& piece : out) piece = utf8::ascii_lower(piece);
  return out;
}

// One empty extension makes search_in try the bare name once; an empty list would find nothing.
std::vector<std::string> program_extensions() {
  return {""};
}

// Compares whole path components, ignoring case, so a folder named WindowsApps2 does not match.
bool in_windows_apps(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !is_sep(path[end])) ++end;
    if (utf8::ascii_lower(path.substr(start, end - start)) == "windowsapps") return true;
    start = end + 1;
  }
  return false;
}

std::optional<std::string> search_in(std::string_view path_value, std::string_view name,
                                     const std::vector<std::string>& extensions) {
  for (const std::string& folder : split_path_list(path_value, kHostPathStyle)) {
    // Skips empty and relative entries such as ".", so the result never hangs on the current
    // folder. It also keeps base.back() below off an empty string.
    if (!is_absolute_folder(folder, kHostPathStyle)) continue;
    std::string base = folder;
    if (base.back() != '/') base += '/';
    base += name;
    // Every extension is tried in one folder before the next folder, so folder order outranks
    // extension order.
    for (const std::string& ext : extensions) {
      std::string candidate = base + ext;
      if (is_executable_file(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

std::optional<std::string> search_path(std::string_view name,
                                       const std::vector<std::string>& extensions) {
  const auto value = search_path_value();
  if (!value) return std::nullopt;
  return search_in(*value, name, extensions);
}

std::optional<std::string> find_on_path(std::string_view name) {
  return search_path(name, program_extensions());
}

std::optional<std::string> find_exe(std::string_view name) {
  auto found = search_path(name, program_extensions());
  // Only the first hit is judged: when it lies there, later folders are not searched.
  if (found && in_windows_apps(*found)) return std::nullopt;
  return found;
}

std::optional<std::string> run_capture(std::string_view program,
                                       const std::vector<std::string>& args,
                                       const std::string& folder) {
  const auto exe = find_on_path(program);
  if (!exe) return std::nullopt;
  return run_capture_path(*exe, args, folder, kCaptureTimeLimit);
}

std::optional<std::string> run_capture_path(const std::string& exe,
                                            const std::vector<std::string>& args,
                                            const std::string& folder,
                                            std::chrono::milliseconds limit) {
  auto run = os::run(Program{.path = exe, .args = args, .folder = folder, .err = Stream::Null},
                     {.limit = limit});
  // Output counts only from a run that ended in time with exit code 0; partial output is dropped.
  if (!run || run->timed_out || run->exit_code != 0) return std::nullopt;
  return utf8::make_valid(run->out);
}

}  // namespace orvo::os
