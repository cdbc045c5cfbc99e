// The slot for an environment imported from another source (a login shell, a
// PATH rebuilt from the registry) that, once loaded, stands in for this
// process's environment for every command started and every PATH search.
//   loaded_env()        the imported pairs, or none (waits up to 10 s while
//                       an import runs)
//   status()            the final state, or none before one is reached
//   status_text(s)      its one-line Korean description
//   disabled_reason()   "ORVO_SHELL_ENV=off" when the user turned imports off
// Nothing in this program starts an import yet: the slot stays not started
// and every reader gets none at once. registry_path_env() is one source; this
// system has no registry, so it reports its failure.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "os/lookup.h"
#include "os/program.h"

namespace orvo::os {

namespace shellenv {

using os::EnvPairs;
using SharedEnv = std::shared_ptr<const EnvPairs>;

struct Skipped {
  std::string reason;
};
struct Loaded {
  size_t count = 0;
  std::chrono::steady_clock::duration elapsed{};
  std::string source;
};
struct Failed {
  std::string source;
  std::string error;
};
// One of the three final states of an import.
using ShellEnvStatus = std::variant<Skipped, Loaded, Failed>;

// What an import source hands back: loaded (with its pairs) or failed.
struct ImportResult {
  ShellEnvStatus status;
  SharedEnv env;
};

enum class Phase { NotStarted, Loading, Done };

struct ImportState {
  Phase phase = Phase::NotStarted;
  std::optional<ShellEnvStatus> outcome;  // set when Done
  SharedEnv env;                          // set when Done with an import
};

// The state under its lock, for as long as this object lives.
class LockedState {
 public:
  LockedState(std::mutex& m, const ImportState& s) : lock_(m), state_(s) {}
  const ImportState& state() const { return state_; }

 private:
  std::unique_lock<std::mutex> lock_;
  const ImportState& state_;
};

// One import slot: not started -> loading -> skipped, loaded or failed; the
// final states never change again.
class Slot {
 public:
  // The imported pairs; none when not started, when the final state holds no
  // pairs, or when an import still runs after `wait`.
  SharedEnv loaded_env(std::chrono::steady_clock::duration wait = std::chrono::seconds(10));
  std::optional<ShellEnvStatus> status();
  LockedState lock_state() { return LockedState(mutex_, state_); }
  // not started -> loading; false when the slot had already left not started.
  bool begin_loading();
  // loading -> the given final state, waking every waiting reader; false when
  // the slot was not loading.
  bool finish(ShellEnvStatus outcome, SharedEnv env);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  ImportState state_;
};

// This process's own variables as pairs, in the order the system lists them
// (entries without "=" or with an empty name left out).
EnvPairs own_env();

// The process's slot.
Slot& process_slot();
SharedEnv loaded_env();
std::optional<ShellEnvStatus> status();
inline LockedState lock_state() {
  return process_slot().lock_state();
}
std::optional<std::string> disabled_reason();
std::string status_text(const ShellEnvStatus& status);

}  // namespace shellenv

// The start of every command's environment: the imported environment when
// there is one, else this process's.
EnvPairs child_env();

enum class RegistryRoot { Machine, User };

// A Path value from the registry, expanded; none here (no registry).
std::optional<std::string> read_registry_path(RegistryRoot root);
// Appends the entries of a PATH text to a list: pieces split at the style's
// separator, trimmed of white space, empty ones and ones already present
// skipped (Windows: ASCII letters compared without case; Posix: exactly).
void merge_path_entries(std::vector<std::string>& entries, std::string_view path_text,
                        PathStyle style = kHostPathStyle);
// The import of a PATH rebuilt from the given registry values: failed when
// both are none; else `process_env` without any PATH variable (any case) and
// then PATH = machine, user and the process PATH merged in that order.
shellenv::ImportResult path_env_from(const std::optional<std::string>& machine,
                                     const std::optional<std::string>& user,
                                     const shellenv::EnvPairs& process_env, PathStyle style,
                                     std::chrono::steady_clock::time_point started);
// The same from the registry and this process's environment.
shellenv::ImportResult registry_path_env();

}  // namespace orvo::os
