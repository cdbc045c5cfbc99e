// Finding a known program on PATH and running it to read what it prints.
//   find_on_path(name)   the program as the search finds it, or none
//   find_exe(name)       a shell's executable, never a store alias (WindowsApps)
//   search_path(name, extensions)  the search itself over PATH
//   run_capture(name, args, folder)  standard output of a run that exited 0
// Only absolute PATH folders are searched, and a name that is not found is
// never handed to the system's own search: a relative entry would let a
// program planted in the work folder run. The Windows rules (";" lists with
// quotes, drive and network roots, PATHEXT) are kept as pure functions.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::os {

// How a PATH-like list is split and which of its entries are absolute.
enum class PathStyle {
  Posix,    // ":" between entries; absolute entries start with "/"
  Windows,  // ";" between entries, double quotes group and are removed;
            // absolute entries have a drive or network prefix and a root
};
inline constexpr PathStyle kHostPathStyle = PathStyle::Posix;

// The entries of a PATH value, empty ones kept.
std::vector<std::string> split_path_list(std::string_view value, PathStyle style);
// Whether one PATH entry is an absolute folder in that style.
bool is_absolute_folder(std::string_view entry, PathStyle style);

// The extensions tried after a name: PATHEXT's pieces split at ";" (empty
// pieces kept; an empty piece is the bare name), ASCII letters lowered; none
// gives the default ".EXE;.CMD;.BAT;.COM".
std::vector<std::string> pathext_list(std::optional<std::string_view> pathext);
// What this system tries: the bare name only.
std::vector<std::string> program_extensions();

// Whether any component of a path is "WindowsApps" in any ASCII case.
bool in_windows_apps(std::string_view path);

// The search over a given PATH value: for each absolute folder in order, for
// each extension in order, folder + "/" + name + extension when that is a
// regular file (links followed) with an execute bit.
std::optional<std::string> search_in(std::string_view path_value, std::string_view name,
                                     const std::vector<std::string>& extensions);
// search_in over the PATH of the imported login-shell environment when there
// is one, else this process's PATH; none without a PATH.
std::optional<std::string> search_path(std::string_view name,
                                       const std::vector<std::string>& extensions);
std::optional<std::string> find_on_path(std::string_view name);
// A shell's executable; none when the first hit lies in a WindowsApps folder
// (the search does not go on).
std::optional<std::string> find_exe(std::string_view name);

// How long a captured run may take before it is stopped.
inline constexpr std::chrono::seconds kCaptureTimeLimit{30};

// Runs the program found by find_on_path (through os::run, program.h) with
// each argument on its own, in folder (empty: the current folder), standard
// input from /dev/null, standard error discarded, this process's environment. The answer is its
// standard output (invalid UTF-8 replaced by U+FFFD, nothing trimmed) when it exited with code 0;
// none when it was not found, did not start, exited otherwise or ran past kCaptureTimeLimit (it and
// its process group are then killed). Output that something it started keeps open is read for
// kOutputGrace after it ended; then that output stands.
std::optional<std::string> run_capture(std::string_view program,
                                       const std::vector<std::string>& args,
                                       const std::string& folder);
// The same for a program already resolved to a path, with the time limit given.
std::optional<std::string> run_capture_path(const std::string& exe,
                                            const std::vector<std::string>& args,
                                            const std::string& folder,
                                            std::chrono::milliseconds limit);

}  // namespace orvo::os
