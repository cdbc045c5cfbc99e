/*
 * Answers questions about containers, volumes, processes, ports and PID files by running docker
 * and pgrep and by reading /proc and files. Provider's methods gather the raw text and the free
 * functions parse it, keeping a definite absence apart from a failed lookup: NotFound against
 * Unknown, an empty list against nullopt. Helper programs all pass through run_with_timeout.
 * Provider's fields are set by the constructor and not changed afterwards, so its methods can be
 * called in any order. Folders that docker reports go through canonical_text, so two spellings of
 * an existing folder give one text.
 */
#include "runner/exec/host_provider.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <set>
#include <sstream>

#include "base/fd.h"
#include "base/json/json.h"
#include "base/utf8.h"
#include "os/jobs.h"
#include "os/lookup.h"
#include "os/proc.h"
#include "os/program.h"
#include "os/shellenv.h"
#include "os/small_file.h"
#include "remote/protect/decide.h"
#include "remote/protect/name_pattern.h"
#include "remote/shell/word_tests.h"

namespace orvo::hosts {
namespace {

using remote::protect::ContainerInfo;
using remote::protect::HostLookup;
using remote::protect::NotFound;
using remote::protect::ProcessInfo;
using remote::protect::Unknown;
using remote::protect::VolumeInfo;

// Decimal digits with at most one leading '+': "+7" gives 7, while "+", "-3" and "12x" give none.
// A number too large for 64 bits fails in from_chars and a smaller one above max fails the last
// test, so callers can narrow the result without loss.
std::optional<uint64_t> unsigned_word(std::string_view word, uint64_t max) {
  if (word.starts_with('+')) word.remove_prefix(1);
  if (word.empty() || !std::ranges::all_of(word, [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (ec != std::errc() || end != word.data() + word.size() || value > max) return std::nullopt;
  return value;
}

// A run of blanks counts as one separator, so padded columns keep their index and no empty word
// comes out. The views point into line, which must outlive them.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// A final newline adds no empty line, while blank lines in between are kept: "a\n\nb\n" gives "a",
// "" and "b".
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    start = end + 1;
  }
  return out;
}

// A missing label, which the Go template prints as "<no value>", and an empty one both count as
// none.
std::optional<std::string> label_value(std::string_view text) {
  text = utf8::trim(text);
  if (text.empty() || text == "<no value>") return std::nullopt;
  return std::string(text);
}

}  // namespace

std::optional<HostRun> run_with_timeout(std::string_view program,
                                        const std::vector<std::string>& args,
                                        const std::string& folder,
                                        std::chrono::milliseconds limit) {
  const auto exe = os::find_on_path(program);
  if (!exe) return std::nullopt;
  auto run =
      os::run(os::Program{.path = *exe, .args = args, .folder = folder, .env = os::child_env()},
              {.limit = limit});
  // A non-zero exit code still gives a HostRun. The callers need it, since docker reports a
  // missing object that way and pgrep the lack of a match.
  if (!run || run->timed_out) return std::nullopt;
  return HostRun{run->exit_code, std::move(run->out), std::move(run->err)};
}

// The exit code alone does not part a missing object from an unreachable daemon, so the text is
// searched in any ASCII case: "No such container: web" counts, "Cannot connect to the Docker
// daemon" does not.
bool says_not_found(std::string_view err) {
  const std::string lower = utf8::ascii_lower(err);
  return lower.find("no such") != std::string::npos || lower.find("not found") != std::string::npos;
}

// The path must exist for canonical to resolve its links. The fallback keeps the given text, so a
// label that names a deleted folder still yields that folder's name.
std::string canonical_text(std::string_view path) {
  std::error_code ec;
  const auto canon = std::filesystem::canonical(std::filesystem::path(path), ec);
  if (ec) return std::string(path);
  return utf8::make_valid(canon.string());
}

HostLookup<ContainerInfo> read_container_inspect(const std::optional<HostRun>& run) {
  if (!run) return Unknown{};
  if (run->exit_code != 0) {
    if (says_not_found(run->err)) return NotFound{};
    return Unknown{};
  }
  std::string_view line = run->out;
  // The first line is read as id, name and folder, cut at the first two spaces only, so a folder
  // with spaces stays whole: "abc /db /my dir" has the folder "/my dir". Without a newline, find
  // gives npos and substr keeps the whole text.
  line = utf8::trim(line.substr(0, line.find('\n')));
  ContainerInfo info;
  const size_t first = line.find(' ');
  info.id = std::string(line.substr(0, first));
  if (first != std::string_view::npos) {
    const std::string_view rest = line.substr(first + 1);
    const size_t second = rest.find(' ');
    info.name = std::string(rest.substr(0, second));
    if (second != std::string_view::npos) {
      if (auto dir = label_value(rest.substr(second + 1))) info.compose_dir = canonical_text(*dir);
    }
  }
  // Success with a blank line names no container, so the question stays open instead of being
  // answered with an empty id.
  if (info.id.empty()) return Unknown{};
  return info;
}

HostLookup<VolumeInfo> read_volume_inspect(const std::optional<HostRun>& run) {
  if (!run) return Unknown{};
  if (run->exit_code != 0) {
    if (says_not_found(run->err)) return NotFound{};
    return Unknown{};
  }
  // A volume without the label is still a volume that exists: it gives a VolumeInfo with no
  // project, not NotFound.
  return VolumeInfo{label_value(run->out)};
}

std::optional<std::string> read_compose_config(const std::optional<HostRun>& run) {
  if (!run || run->exit_code != 0) return std::nullopt;
  auto value = remote::json::parse(run->out);
  if (!value || !value->is_object()) return std::nullopt;
  const auto* name = value->find("name");
  if (!name || !name->is_string()) return std::nullopt;
  return name->as_string();
}

// The input has one line per container, so a project's folder can come back several times; order
// and duplicates are kept. A successful run without any lines gives an empty list, a failed one
// gives none.
std::optional<std::vector<std::string>> read_compose_dirs(const std::optional<HostRun>& run) {
  if (!run || run->exit_code != 0) return std::nullopt;
  std::vector<std::string> dirs;
  for (auto line : lines(run->out)) {
    line = utf8::trim(line);
    if (!line.empty()) dirs.push_back(canonical_text(line));
  }
  return dirs;
}

std::optional<PortQuery> read_port(std::string_view text) {
  text = utf8::trim(text);
  while (text.starts_with(':')) text.remove_prefix(1);
  PortQuery query;
  // The last colon parts the number from what stands before it. In "udp@host:53" the left part
  // contains "udp" and not "tcp", so only udp stays true and 53 is read. A left part that names
  // neither protocol, as in "host:3000", leaves both flags at their default of true.
  const size_t colon = text.rfind(':');
  if (colon != std::string_view::npos) {
    const std::string proto = utf8::ascii_lower(text.substr(0, colon));
    const bool tcp = proto.find("tcp") != std::string::npos;
    const bool udp = proto.find("udp") != std::string::npos;
    if (tcp || udp) {
      query.tcp = tcp;
      query.udp = udp;
    }
    text = text.substr(colon + 1);
  }
  const auto port = unsigned_word(text, 65535);
  if (!port) return std::nullopt;
  query.port = static_cast<uint16_t>(*port);
  return query;
}

std::vector<uint64_t> socket_inodes(std::string_view table, uint16_t port) {
  std::vector<uint64_t> inodes;
  // The port is the hexadecimal number after the last colon: "0100007F:0BB8" gives 0x0BB8, which
  // is 3000. An address that cannot be read gives none, which compares unequal to every port.
  auto port_of = [](std::string_view address) -> std::optional<uint64_t> {
    const size_t colon = address.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view hex = address.substr(colon + 1);
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
    if (ec != std::errc() || end != hex.data() + hex.size()) return std::nullopt;
    return value;
  };
  const auto all = lines(table);
  // Row 0 is the heading. Split at blanks, a row has its local address in field 1, the remote one
  // in field 2 and the inode in field 9, so a row of fewer than ten fields is skipped.
  for (size_t i = 1; i < all.size(); ++i) {
    const auto f = fields(all[i]);
    if (f.size() < 10) continue;
    if (port_of(f[1]) != port && port_of(f[2]) != port) continue;
    const auto inode = unsigned_word(f[9], UINT64_MAX);
    if (inode && *inode != 0) inodes.push_back(*inode);
  }
  return inodes;
}

std::vector<uint32_t> parse_u32_tokens(std::string_view text) {
  std::vector<uint32_t> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t start = i;
    while (i < text.size()) {
      // utf8::next moves its index past one code point, so a copy is used to look ahead; i then
      // stops at the first byte of the separator and the token ends there.
      size_t next = i;
      if (utf8::is_white_space(utf8::next(text, next))) break;
      i = next;
    }
    if (const auto v = unsigned_word(text.substr(start, i - start), UINT32_MAX)) {
      out.push_back(static_cast<uint32_t>(*v));
    }
    // Steps over the whole separator, which can take several bytes (U+3000 takes three). Two
    // separators in a row leave an empty token between them, which unsigned_word refuses.
    if (i < text.size()) utf8::next(text, i);
  }
  return out;
}

std::vector<uint32_t> read_pid_list(std::string_view text) {
  std::vector<uint32_t> pids = parse_u32_tokens(text);
  // Pid 0 names no single process; given to kill it means the caller's own group. The general
  // parser keeps zeros, so they are dropped here.
  std::erase(pids, 0u);
  return pids;
}

bool image_name_matches(std::string_view pattern, const os::ProcessEntry& process) {
  std::string name = utf8::ascii_lower(process.name);
  // Only a final ".exe" goes: "node.exe.bak" stays whole, and a name that is nothing but ".exe"
  // becomes empty.
  if (name.size() > 3 && name.ends_with(".exe")) name.resize(name.size() - 4);
  return remote::protect::pattern_matches(pattern, name);
}

std::vector<uint32_t> collect_pids_by_image_name(std::vector<os::ProcessEntry> processes,
                                                 std::string_view pattern) {
  std::vector<uint32_t> out;
  for (const os::ProcessEntry& p : processes) {
    if (image_name_matches(pattern, p)) out.push_back(p.pid);
  }
  return out;
}

Provider::Provider(std::string work_folder, std::vector<std::string> created,
                   std::vector<uint32_t> own_pids)
    : folder_(std::move(work_folder)),
      created_(std::move(created)),
      own_pids_(std::move(own_pids)) {}

std::string Provider::work_folder() {
  return utf8::make_valid(folder_);
}

bool Provider::created_here(const std::string& name) {
  return std::ranges::find(created_, name) != created_.end();
}

// The ids given to the constructor are looked at first. The runner's own process is then answered
// with no before the job lookup is asked about it.
bool Provider::started_here(uint32_t pid) {
  if (std::ranges::find(own_pids_, pid) != own_pids_.end()) return true;
  if (pid == static_cast<uint32_t>(getpid())) return false;
  return os::in_runner_job(pid);
}

// Beyond the runner's own pid the process group decides: a child that stayed in the runner's group
// counts as the runner, one moved to a group of its own does not. A process whose stat cannot be
// read gives false.
bool Provider::runner_itself(uint32_t pid) {
  if (pid == static_cast<uint32_t>(getpid())) return true;
  const auto stat = os::read_proc_stat(static_cast<pid_t>(pid));
  return stat && stat->pgrp == getpgrp();
}

// Helpers run in the work folder, so relative compose file names in the arguments are looked up
// from there.
std::optional<HostRun> Provider::docker(const std::vector<std::string>& args) {
  return run_with_timeout("docker", args, folder_);
}

// "--type container" keeps docker from answering for an image or another object of the same name.
HostLookup<ContainerInfo> Provider::inspect_container(const std::string& name) {
  return read_container_inspect(docker(
      {"inspect", "--type", "container", "--format",
       "{{.Id}} {{.Name}} {{index .Config.Labels \"com.docker.compose.project.working_dir\"}}",
       name}));
}

HostLookup<VolumeInfo> Provider::inspect_volume(const std::string& name) {
  return read_volume_inspect(docker(
      {"volume", "inspect", "--format", "{{index .Labels \"com.docker.compose.project\"}}", name}));
}

// Compose works out the name itself, so its naming rules need no copy here. The -f and
// --project-directory options belong to compose and must stand before the subcommand: {"a.yml"}
// without a directory runs "docker compose -f a.yml config --format json".
std::optional<std::string> Provider::compose_project_name(
    const std::vector<std::string>& files, const std::optional<std::string>& directory) {
  std::vector<std::string> args{"compose"};
  for (const auto& f : files) {
    args.push_back("-f");
    args.push_back(f);
  }
  if (directory) {
    args.push_back("--project-directory");
    args.push_back(*directory);
  }
  for (const char* a : {"config", "--format", "json"}) args.push_back(a);
  return read_compose_config(docker(args));
}

// With -a the stopped containers of the project are listed too, and their folders count as well.
std::optional<std::vector<std::string>> Provider::compose_project_dirs(const std::string& project) {
  return read_compose_dirs(
      docker({"ps", "-a", "--filter", "label=com.docker.compose.project=" + project, "--format",
              "{{.Label \"com.docker.compose.project.working_dir\"}}"}));
}

HostLookup<ProcessInfo> Provider::process_info(uint32_t pid) {
  const auto image = os::process_image_path(pid);
  if (!image) {
    if (image.error() == os::ProcessLookupError::NoSuchProcess) return NotFound{};
    return Unknown{};
  }
  if (image->image_path.empty()) return Unknown{};
  ProcessInfo info;
  info.description = image->image_path + " " + image->command_line.value_or("");
  std::error_code ec;
  // The link of another user's process often cannot be read. The folder then stays unset and the
  // rest of the answer still stands.
  const auto cwd = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd", ec);
  if (!ec) info.folder = utf8::make_valid(cwd.string());
  return info;
}

std::optional<std::vector<uint32_t>> Provider::find_processes(const std::string& pattern, bool full,
                                                              bool exact) {
  // pgrep itself answers for pgrep, pkill and killall patterns: an extended
  // regular expression over the process name or, with full, the command line.
  std::vector<std::string> args;
  if (full) args.push_back("-f");
  if (exact) args.push_back("-x");
  // "--" ends the options, so a pattern that begins with a dash is still taken as the pattern.
  args.push_back("--");
  args.push_back(pattern);
  const auto run = run_with_timeout("pgrep", args, folder_);
  // pgrep exits with 0 for a match and 1 for none; its other codes mean that it could not look,
  // which must not pass for an empty list.
  if (!run || (run->exit_code != 0 && run->exit_code != 1)) return std::nullopt;
  std::vector<uint32_t> pids = read_pid_list(run->out);
  if (exact && !full) {
    // Exact names are also read as the Windows commands do: executable file
    // names, case ignored, "*", "?" and [sets] as wildcards.
    auto prepare = [](std::string_view text) {
      while (!text.empty() && (text.front() == '"' || text.front() == '\'')) text.remove_prefix(1);
      while (!text.empty() && (text.back() == '"' || text.back() == '\'')) text.remove_suffix(1);
      // The final ".exe" goes here as it does from the process name in image_name_matches, so the
      // pattern "Node.EXE", quoted or not, becomes node and finds both node and node.exe.
      std::string out = utf8::ascii_lower(text);
      if (out.ends_with(".exe")) out.resize(out.size() - 4);
      return out;
    };
    auto list = os::list_processes();
    // Without the process list the second reading is missing, so pgrep's matches alone are not
    // given out as the full answer.
    if (!list) return std::nullopt;
    for (const uint32_t pid : collect_pids_by_image_name(std::move(*list), prepare(pattern))) {
      if (std::ranges::find(pids, pid) == pids.end()) pids.push_back(pid);
    }
  }
  return pids;
}

// Goes from the port to socket inodes through the /proc/net tables, then from the inodes to
// processes through the links in /proc/<pid>/fd. An empty list means that no socket uses the port;
// none means that the text is no port or that the answer would be incomplete.
std::optional<std::vector<uint32_t>> Provider::port_pids(const std::string& port) {
  const auto query = read_port(port);
  if (!query) return std::nullopt;
  std::set<uint64_t> wanted;
  std::vector<std::string> tables;
  if (query->tcp) tables.insert(tables.end(), {"/proc/net/tcp", "/proc/net/tcp6"});
  if (query->udp) tables.insert(tables.end(), {"/proc/net/udp", "/proc/net/udp6"});
  bool any_table = false;
  for (const auto& table : tables) {
    // A socket's line is some 150 bytes: room for hundreds of thousands.
    const auto text = os::read_small_file(table, 64 << 20);
    // One readable table is enough: on a system without IPv6 the tcp6 and udp6 tables are absent,
    // and that must not fail the lookup.
    if (!text) continue;
    any_table = true;
    for (uint64_t inode : socket_inodes(*text, query->port)) wanted.insert(inode);
  }
  if (!any_table) return std::nullopt;
  std::vector<uint32_t> pids;
  std::set<uint64_t> claimed;
  if (!wanted.empty()) {
    const auto list = os::list_processes();
    if (!list) return std::nullopt;
    for (const auto& entry : *list) {
      const std::string fd_dir = "/proc/" + std::to_string(entry.pid) + "/fd";
      DIR* dir = opendir(fd_dir.c_str());
      // A process that has ended, or whose descriptors may not be listed, is passed over. If it
      // held a wanted socket that no other process shows, the count after the scan reveals it.
      if (!dir) continue;
      while (dirent* d = readdir(dir)) {
        char target[128];
        const std::string link = fd_dir + "/" + d->d_name;
        // readlink writes no terminator, so n alone bounds the text. A longer target is cut to
        // fit, which does not touch the short socket links.
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        const std::string_view t(target, static_cast<size_t>(n));
        if (!t.starts_with("socket:[") || !t.ends_with("]")) continue;
        // In "socket:[4242]" eight characters stand before the digits and one after, so 13 - 9
        // leaves the four digits.
        const auto inode = unsigned_word(t.substr(8, t.size() - 9), UINT64_MAX);
        if (!inode || !wanted.contains(*inode)) continue;
        claimed.insert(*inode);
        // A process can hold one socket through several descriptors, or several sockets on the
        // port, yet is listed once.
        if (std::ranges::find(pids, entry.pid) == pids.end()) pids.push_back(entry.pid);
      }
      closedir(dir);
    }
  }
  // A socket on the port whose holder cannot be seen (another user's process)
  // leaves the question open.
  if (claimed.size() != wanted.size()) return std::nullopt;
  return pids;
}

std::optional<std::vector<uint32_t>> Provider::pid_file_pids(
    const std::string& path, const std::vector<std::string>& folders) {
  // The path is tried as given and once under each folder. Each candidate that can be read adds
  // its pids, so the same pid can appear more than once.
  std::vector<std::string> candidates{path};
  for (std::string folder : folders) {
    while (folder.ends_with('/')) folder.pop_back();
    candidates.push_back(folder + "/" + path);
  }
  // The root is resolved as the candidates are below; with a link left in only one of the two, the
  // test for being inside would compare different spellings.
  const std::string root = canonical_text(folder_);
  bool found = false;
  std::vector<uint32_t> pids;
  for (const auto& candidate : candidates) {
    std::filesystem::path p(candidate);
    if (p.is_relative()) p = std::filesystem::path(root) / p;
    std::error_code ec;
    // Links and ".." are resolved as far as the path exists, so "../outside.pid" or a link out of
    // the folder is judged by where it leads. A file that does not exist still gives a path to
    // judge.
    const auto resolved = std::filesystem::weakly_canonical(p, ec);
    if (ec || !remote::protect::is_within(resolved.string(), root)) continue;
    // Set before the file itself is looked at: a missing or unusable file inside the folder gives
    // an empty list, and none is left for the case that no candidate lies inside.
    found = true;
    struct stat st {};
    if (lstat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // Never a blocking open: a FIFO put in the file's place after the check
    // is refused by the type test on the open descriptor.
    const fdio::Fd fd(open(resolved.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    std::string bytes(65536, '\0');
    size_t have = 0;
    // One read may return less than asked or be interrupted by a signal, so reading goes on until
    // the end of the file, an error or 64 KiB; text beyond that is not looked at.
    while (have < bytes.size()) {
      const ssize_t got = read(fd.get(), bytes.data() + have, bytes.size() - have);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      have += static_cast<size_t>(got);
    }
    bytes.resize(have);
    if (!utf8::is_valid(bytes)) continue;
    for (uint32_t pid : read_pid_list(bytes)) pids.push_back(pid);
  }
  if (!found) return std::nullopt;
  return pids;
}

// A name may belong to a container and a volume at once, so both are asked, and only NotFound from
// both leaves it out. Unknown is not NotFound: without docker on PATH every name comes back.
// Neither lookup uses the provider's created names or pids, so those lists stay empty.
std::vector<std::string> already_existing(const std::vector<std::string>& names,
                                          const std::string& work_folder) {
  Provider provider(work_folder, {}, {});
  std::vector<std::string> out;
  for (const auto& name : names) {
    const bool container_missing =
        std::holds_alternative<NotFound>(provider.inspect_container(name));
    const bool volume_missing = std::holds_alternative<NotFound>(provider.inspect_volume(name));
    if (!container_missing || !volume_missing) out.push_back(name);
  }
  return out;
}

}  // namespace orvo::hosts
