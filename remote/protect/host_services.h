// What the protection decision asks the computer and docker, answered by the
// runner (runner/exec/host_provider.h) or, in tests, by a fake.
// Every optional answer is none when the question could not be settled; a
// lookup tells an object that does not exist (NotFound) from one that could
// not be looked at (Unknown).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace remote::protect {

struct NotFound {};
struct Unknown {};

struct ContainerInfo {
  std::string id;
  std::string name;                        // as docker reports it, with a leading '/'
  std::optional<std::string> compose_dir;  // working folder of its compose project
};
struct VolumeInfo {
  std::optional<std::string> project;  // its compose project label
};
struct ProcessInfo {
  std::optional<std::string> folder;       // the process's current folder
  std::optional<std::string> description;  // image path and command line
};

template <class T>
using HostLookup = std::variant<NotFound, Unknown, T>;

class HostServices {
 public:
  virtual ~HostServices() = default;
  virtual std::string work_folder() = 0;
  // Whether a container or volume name is among those this folder's commands made.
  virtual bool created_here(const std::string& name) = 0;
  // Whether the process belongs to a command this runner started.
  virtual bool started_here(uint32_t pid) = 0;
  // Whether the process is the runner itself, one of its threads, or in its
  // process group: stopping it would orphan the runner's commands.
  virtual bool runner_itself(uint32_t pid) = 0;
  virtual HostLookup<ContainerInfo> inspect_container(const std::string& name) = 0;
  virtual HostLookup<VolumeInfo> inspect_volume(const std::string& name) = 0;
  // The project name the compose configuration reports, read in the work
  // folder with those files and that project folder.
  virtual std::optional<std::string> compose_project_name(
      const std::vector<std::string>& files, const std::optional<std::string>& directory) = 0;
  // The compose working folders of every container labelled with the project.
  virtual std::optional<std::vector<std::string>> compose_project_dirs(
      const std::string& project) = 0;
  virtual HostLookup<ProcessInfo> process_info(uint32_t pid) = 0;
  virtual std::optional<std::vector<uint32_t>> find_processes(const std::string& pattern, bool full,
                                                              bool exact) = 0;
  virtual std::optional<std::vector<uint32_t>> port_pids(const std::string& port) = 0;
  // None when the file lies outside the work folder.
  virtual std::optional<std::vector<uint32_t>> pid_file_pids(
      const std::string& path, const std::vector<std::string>& folders) = 0;
};

}  // namespace remote::protect
