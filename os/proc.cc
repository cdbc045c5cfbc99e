/*
 * Answers process queries by reading text files and links under /proc. A query builds a path with
 * proc_path, fetches it with read_small_file or read_link, and cuts the text up with parse_stat or
 * a small splitting loop. Nothing is kept between calls, so two queries may see different moments
 * of the system. Queries over many processes collect ids first, then read each one and drop those
 * that can no longer be read. descendants_of and join_command_line touch no files and work on what
 * the caller hands them.
 */
#include "os/proc.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <deque>
#include <map>
#include <string_view>
#include <unordered_set>

#include "base/utf8.h"
#include "os/small_file.h"

namespace orvo::os {
namespace {

constexpr size_t kCommandLineLimit = 1 << 20;

std::string proc_path(pid_t pid, const char* leaf) {
  return "/proc/" + std::to_string(pid) + "/" + leaf;
}

std::optional<std::string> read_link(const std::string& path) {
  std::string buf(256, '\0');
  for (;;) {
    // readlink neither ends the text with a zero nor reports a cut, so a result that fills the
    // buffer may be incomplete. At exactly 256 bytes the loop doubles the buffer to 512 and reads
    // again.
    const ssize_t n = readlink(path.c_str(), buf.data(), buf.size());
    // process_image_path looks at errno after a none from here, so nothing that changes errno
    // belongs on this path.
    if (n < 0) return std::nullopt;
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

// The link of a program file that was replaced or removed ends in this.
constexpr std::string_view kDeleted = " (deleted)";

std::string base_name(std::string_view path) {
  const size_t slash = path.rfind('/');
  // "/usr/bin/bash" gives "bash"; text without a slash is returned whole.
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

template <class T>
bool parse_number(std::string_view s, T& out) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // The whole text must be the number: this refuses "" and "12a" and keeps names such as "self"
  // out of the id lists. After a refusal `out` may still have been written (12 for "12a").
  return ec == std::errc() && end == s.data() + s.size();
}

std::optional<ProcStat> parse_stat(std::string_view text, std::string* comm) {
  // The name may itself hold blanks and parentheses, so it runs from the first '(' to the last
  // ')'. In "7 (x) 9 (y) S 1" it is "x) 9 (y".
  const size_t open = text.find('(');
  const size_t close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open)
    return std::nullopt;
  ProcStat st;
  // One blank stands between the id and the parenthesis, hence open - 1. Text that starts with '('
  // leaves an empty number and is refused.
  if (!parse_number(text.substr(0, open == 0 ? 0 : open - 1), st.pid)) return std::nullopt;
  if (comm) *comm = std::string(text.substr(open + 1, close - open - 1));
  // Fields after the name: state ppid pgrp session tty tpgid flags minflt
  // cminflt majflt cmajflt utime stime cutime cstime priority nice threads
  // itrealvalue starttime ...
  std::vector<std::string_view> fields;
  std::string_view rest = text.substr(close + 1);
  // The start time, index 19, is the last field wanted, so the split stops at 20.
  while (!rest.empty() && fields.size() < 20) {
    const size_t begin = rest.find_first_not_of(' ');
    if (begin == std::string_view::npos) break;
    rest.remove_prefix(begin);
    const size_t end = std::min(rest.find(' '), rest.size());
    fields.push_back(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  if (fields.size() < 20 || fields[0].size() != 1) return std::nullopt;
  st.state = fields[0][0];
  if (!parse_number(fields[1], st.ppid) || !parse_number(fields[2], st.pgrp) ||
      !parse_number(fields[3], st.session) || !parse_number(fields[19], st.start_time))
    return std::nullopt;
  return st;
}

std::vector<pid_t> proc_ids() {
  std::vector<pid_t> ids;
  DIR* dir = opendir("/proc");
  // The empty list does not tell an unreadable /proc from one without processes; list_processes
  // checks that for itself.
  if (dir == nullptr) return ids;
  while (const dirent* e = readdir(dir)) {
    pid_t pid = 0;
    if (parse_number(std::string_view(e->d_name), pid) && pid > 0) ids.push_back(pid);
  }
  closedir(dir);
  // readdir promises no order; list_processes relies on this sort for its own.
  std::sort(ids.begin(), ids.end());
  return ids;
}

bool needs_quotes(std::string_view arg) {
  // Unquoted, an empty argument would vanish from the line.
  if (arg.empty()) return true;
  return std::any_of(arg.begin(), arg.end(), [](char c) {
    // isalnum is undefined for negative values, which bytes of UTF-8 text can be where char is
    // signed; hence the cast.
    return !(std::isalnum(static_cast<unsigned char>(c)) || std::strchr("_@%+=:,./-", c));
  });
}

}  // namespace

std::optional<ProcStat> read_proc_stat(pid_t pid) {
  const auto text = read_small_file(proc_path(pid, "stat"), 4096);
  if (!text) return std::nullopt;
  return parse_stat(*text, nullptr);
}

std::vector<ProcStat> all_proc_stats() {
  std::vector<ProcStat> out;
  for (pid_t pid : proc_ids())
    if (auto st = read_proc_stat(pid)) out.push_back(*st);
  return out;
}

std::optional<std::vector<ProcStat>> child_proc_stats() {
  // A child is listed under the thread that started it; an orphan that came
  // back to this process, under whichever of its threads took it.
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return std::nullopt;
  std::vector<pid_t> kids;
  bool listed = true;
  while (const dirent* e = readdir(tasks)) {
    pid_t tid = 0;
    if (!parse_number(std::string_view(e->d_name), tid) || tid <= 0) continue;
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    const auto text = read_small_file(task + "/children", 1 << 20);
    // The test below needs errno as the read left it, and looks at it before access can change it.
    if (!text) {
      // A thread that ended meanwhile has no folder left; one that is there
      // without the file means the kernel keeps no lists.
      if (errno == ENOENT && access(task.c_str(), F_OK) != 0) continue;
      // One unreadable list makes the whole answer none, since a partial list would look complete.
      listed = false;
      break;
    }
    std::string_view rest = *text;
    while (!rest.empty()) {
      const size_t end = std::min(rest.find(' '), rest.size());
      pid_t pid = 0;
      if (parse_number(rest.substr(0, end), pid) && pid > 0) kids.push_back(pid);
      // Steps over the blank as well, clamped for a last number without one: "41 42 " gives 41 and
      // 42, then ends.
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
  }
  closedir(tasks);
  if (!listed) return std::nullopt;
  std::sort(kids.begin(), kids.end());
  // A child handed to another thread during the walk can be listed twice. unique drops only
  // neighbours, so the sort must come first.
  kids.erase(std::unique(kids.begin(), kids.end()), kids.end());
  std::vector<ProcStat> out;
  for (pid_t pid : kids)
    if (auto st = read_proc_stat(pid)) out.push_back(*st);
  return out;
}

std::optional<std::vector<ProcessEntry>> list_processes() {
  // Opened only to tell an unreadable /proc from an empty one.
  DIR* dir = opendir("/proc");
  if (dir == nullptr) return std::nullopt;
  closedir(dir);
  std::vector<ProcessEntry> out;
  for (pid_t pid : proc_ids()) {
    std::string name;
    if (auto link = read_link(proc_path(pid, "exe"))) {
      if (link->ends_with(kDeleted)) link->resize(link->size() - kDeleted.size());
      name = base_name(*link);
    } else if (const auto text = read_small_file(proc_path(pid, "stat"), 4096)) {
      // Kernel threads and processes of other users: the short name.
      if (!parse_stat(*text, &name)) continue;
    } else {
      continue;  // gone meanwhile
    }
    out.push_back({static_cast<uint32_t>(pid), utf8::make_valid(name)});
  }
  return out;
}

std::expected<ProcessImage, ProcessLookupError> process_image_path(uint32_t pid) {
  // Refused before the cast: 0xFFFFFFFF would turn into -1.
  if (pid == 0 || pid > static_cast<uint32_t>(INT32_MAX))
    return std::unexpected(ProcessLookupError::NoSuchProcess);
  const auto id = static_cast<pid_t>(pid);
  auto link = read_link(proc_path(id, "exe"));
  if (!link) {
    // Copied at once, before later calls can change it.
    const int err = errno;
    // A zombie's exe link gives ENOENT too, while its folder is still there. So the folder decides
    // between NoSuchProcess and Unreadable.
    if (err == ENOENT && access(proc_path(id, "").c_str(), F_OK) != 0)
      return std::unexpected(ProcessLookupError::NoSuchProcess);
    return std::unexpected(ProcessLookupError::Unreadable);
  }
  if (link->ends_with(kDeleted)) link->resize(link->size() - kDeleted.size());
  ProcessImage image{utf8::make_valid(*link), std::nullopt};
  if (const auto args = read_command_line(id); args && !args->empty())
    image.command_line = utf8::make_valid(join_command_line(*args));
  return image;
}

std::optional<std::vector<std::string>> read_command_line(pid_t pid) {
  const auto raw = read_small_file(proc_path(pid, "cmdline"), kCommandLineLimit);
  if (!raw) return std::nullopt;
  std::vector<std::string> args;
  std::string_view rest = *raw;
  while (!rest.empty()) {
    // A zero byte ends an argument: "ls\0-l\0" gives two and no empty third, while "a\0\0" keeps
    // its empty second one.
    const size_t nul = std::min(rest.find('\0'), rest.size());
    args.emplace_back(rest.substr(0, nul));
    rest.remove_prefix(std::min(nul + 1, rest.size()));
  }
  return args;
}

std::vector<ProcStat> descendants_of(pid_t root, const std::vector<ProcStat>& table) {
  std::multimap<pid_t, const ProcStat*> children;
  // The map points into `table`, which must stay unchanged during the walk. Equal keys keep their
  // insertion order, so siblings come out in table order.
  for (const ProcStat& st : table) children.emplace(st.ppid, &st);
  std::vector<ProcStat> out;
  // The parent links of a live table cannot loop, but a table read while ids
  // were reused could; nothing is taken twice.
  std::unordered_set<pid_t> seen{root};
  // First in, first out: a whole level is taken before the next, which puts parents before
  // children. The root counts as seen from the start, so a loop back to it does not list it.
  std::deque<pid_t> queue{root};
  while (!queue.empty()) {
    const pid_t parent = queue.front();
    queue.pop_front();
    const auto [begin, end] = children.equal_range(parent);
    for (auto it = begin; it != end; ++it) {
      if (!seen.insert(it->second->pid).second) continue;
      out.push_back(*it->second);
      queue.push_back(it->second->pid);
    }
  }
  return out;
}

std::string join_command_line(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& arg : args) {
    // An empty argument adds '' to the line, so `out` is empty only before the first argument.
    if (!out.empty()) out += ' ';
    if (!needs_quotes(arg)) {
      out += arg;
      continue;
    }
    out += '\'';
    for (char c : arg) {
      // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
      // and a new one opened: it's becomes 'it'\''s'.
      if (c == '\'')
        out += "'\\''";
      else
        out += c;
    }
    out += '\'';
  }
  return out;
}

}  // namespace orvo::os
