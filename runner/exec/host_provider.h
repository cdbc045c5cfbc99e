// The runner's answers to the protection checks' questions about this
// computer (remote/protect/host_services.h), for one check.
//   Provider: built by the exec road from the work folder, a copy of the
//     containers and volumes this folder's commands created, and the process
//     ids of the runner's running commands and background jobs.
//   run_with_timeout: a helper program found on PATH, run in a folder with
//     the commands' environment; both output pipes are drained while it runs;
//     killed with its group after the limit (then none).
//   already_existing: the names among those a command will create that exist
//     now, as a container or a volume (or cannot be looked up); the exec road
//     asks before running and drops these from what the command created.
// The read_* functions turn a helper's answer into the checks' answer; they
// are kept apart so that the docker and /proc formats can be tested from text.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/proc.h"
#include "remote/protect/host_services.h"

namespace orvo::hosts {

struct HostRun {
  int exit_code = 0;
  std::string out;
  std::string err;
};

inline constexpr std::chrono::seconds kHelperTimeLimit{10};

std::optional<HostRun> run_with_timeout(std::string_view program,
                                        const std::vector<std::string>& args,
                                        const std::string& folder,
                                        std::chrono::milliseconds limit = kHelperTimeLimit);

// Standard error that says the object does not exist.
bool says_not_found(std::string_view err);
// The path made canonical, or as given when that fails.
std::string canonical_text(std::string_view path);

remote::protect::HostLookup<remote::protect::ContainerInfo> read_container_inspect(
    const std::optional<HostRun>& run);
remote::protect::HostLookup<remote::protect::VolumeInfo> read_volume_inspect(
    const std::optional<HostRun>& run);
std::optional<std::string> read_compose_config(const std::optional<HostRun>& run);
std::optional<std::vector<std::string>> read_compose_dirs(const std::optional<HostRun>& run);

// A port as the kill commands write it ("3000", ":3000", "tcp:3000",
// "udp@host:53"): the number and which protocols it names.
struct PortQuery {
  uint16_t port = 0;
  bool tcp = true;
  bool udp = true;
};
std::optional<PortQuery> read_port(std::string_view text);
// The socket inodes of a /proc/net/{tcp,udp}[6] table whose local or remote
// port is `port` (inode 0, a socket no process holds any more, left out).
std::vector<uint64_t> socket_inodes(std::string_view table, uint16_t port);
// The process ids written in a PID file's text: white-space separated
// unsigned numbers, '+' allowed, zeros and other words skipped.
std::vector<uint32_t> read_pid_list(std::string_view text);
// The tokens between runs of Unicode white space that are decimal numbers
// of the unsigned 32-bit range (an optional '+', leading zeros allowed, any
// length); every other token is skipped.
std::vector<uint32_t> parse_u32_tokens(std::string_view text);

// The process's image name, ASCII-lowered and without a final ".exe",
// against a pattern of remote::protect::pattern_matches.
bool image_name_matches(std::string_view pattern, const os::ProcessEntry& process);
// The ids of the processes whose image names match, in list order.
std::vector<uint32_t> collect_pids_by_image_name(std::vector<os::ProcessEntry> processes,
                                                 std::string_view pattern);

class Provider : public remote::protect::HostServices {
 public:
  Provider(std::string work_folder, std::vector<std::string> created,
           std::vector<uint32_t> own_pids);

  std::string work_folder() override;
  bool created_here(const std::string& name) override;
  bool started_here(uint32_t pid) override;
  bool runner_itself(uint32_t pid) override;
  remote::protect::HostLookup<remote::protect::ContainerInfo> inspect_container(
      const std::string& name) override;
  remote::protect::HostLookup<remote::protect::VolumeInfo> inspect_volume(
      const std::string& name) override;
  std::optional<std::string> compose_project_name(
      const std::vector<std::string>& files, const std::optional<std::string>& directory) override;
  std::optional<std::vector<std::string>> compose_project_dirs(const std::string& project) override;
  remote::protect::HostLookup<remote::protect::ProcessInfo> process_info(uint32_t pid) override;
  std::optional<std::vector<uint32_t>> find_processes(const std::string& pattern, bool full,
                                                      bool exact) override;
  std::optional<std::vector<uint32_t>> port_pids(const std::string& port) override;
  std::optional<std::vector<uint32_t>> pid_file_pids(
      const std::string& path, const std::vector<std::string>& folders) override;

 private:
  std::optional<HostRun> docker(const std::vector<std::string>& args);

  std::string folder_;
  std::vector<std::string> created_;
  std::vector<uint32_t> own_pids_;
};

std::vector<std::string> already_existing(const std::vector<std::string>& names,
                                          const std::string& work_folder);

}  // namespace orvo::hosts
