/*
 * Holds one imported environment and hands it out in place of the process's own. An importer
 * claims the slot with begin_loading and publishes through finish; readers arriving in between
 * sleep on the condition variable, and one mutex guards the state they share. The rest builds such
 * an import from registry PATH values and the process's variables, returning it without touching
 * the slot. child_env takes the slot's pairs when there are some, else a fresh copy of environ.
 */
#include "os/shellenv.h"

#include <cstdio>
#include <cstdlib>

#include "base/utf8.h"

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace orvo::os {
namespace shellenv {

SharedEnv Slot::loaded_env(std::chrono::steady_clock::duration wait) {
  // Fixed once, so that a wake-up without a result does not start the full wait again.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::unique_lock lock(mutex_);
  while (state_.phase == Phase::Loading) {
    // The phase is looked at again after a timeout: an import that finished just at the deadline
    // is still returned.
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout &&
        state_.phase == Phase::Loading)
      return nullptr;
  }
  return state_.env;
}

std::optional<ShellEnvStatus> Slot::status() {
  std::lock_guard lock(mutex_);
  return state_.outcome;
}

bool Slot::begin_loading() {
  std::lock_guard lock(mutex_);
  // Test and change happen under one lock, so of several threads calling at once exactly one gets
  // true and runs the import.
  if (state_.phase != Phase::NotStarted) return false;
  state_.phase = Phase::Loading;
  return true;
}

bool Slot::finish(ShellEnvStatus outcome, SharedEnv env) {
  {
    std::lock_guard lock(mutex_);
    if (state_.phase != Phase::Loading) return false;
    state_.phase = Phase::Done;
    state_.outcome = std::move(outcome);
    state_.env = std::move(env);
  }
  // Called with the mutex released, so that woken readers can take it at once.
  changed_.notify_all();
  return true;
}

EnvPairs own_env() {
  EnvPairs env;
  // environ itself may be null, for instance after clearenv().
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry = *e;
    const size_t eq = entry.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    env.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
  }
  return env;
}

Slot& process_slot() {
  // Reached from detached threads: it lives until the process ends, so that
  // exit() never destroys it under them.
  static Slot& slot = *new Slot;
  return slot;
}

SharedEnv loaded_env() {
  return process_slot().loaded_env();
}

std::optional<ShellEnvStatus> status() {
  return process_slot().status();
}

std::optional<std::string> disabled_reason() {
  const char* v = std::getenv("ORVO_SHELL_ENV");
  if (v && std::string_view(v) == "off") return "ORVO_SHELL_ENV=off";
  return std::nullopt;
}

std::string status_text(const ShellEnvStatus& status) {
  if (const auto* s = std::get_if<Skipped>(&status))
    return "로그인 셸 환경을 읽지 않았다(" + s->reason + ")";
  if (const auto* l = std::get_if<Loaded>(&status)) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f",
                  std::chrono::duration<double>(l->elapsed).count());
    return "로그인 셸 환경을 읽었다(변수 " + std::to_string(l->count) + "개, " + l->source + ", " +
           seconds + "초)";
  }
  const auto& f = std::get<Failed>(status);
  return "로그인 셸 환경을 읽지 못해 앱 환경을 그대로 쓴다(" + f.source + ": " + f.error + ")";
}

}  // namespace shellenv

std::optional<std::string> read_registry_path(RegistryRoot) {
  // This system keeps no registry; PATH comes from the environment alone.
  return std::nullopt;
}

void merge_path_entries(std::vector<std::string>& entries, std::string_view path_text,
                        PathStyle style) {
  const char sep = style == PathStyle::Windows ? ';' : ':';
  size_t start = 0;
  // With "<=" a trailing separator yields one last empty piece, which is skipped. For "a:" start
  // goes 0, 2, 3 and the loop ends, as 3 exceeds the size of 2.
  while (start <= path_text.size()) {
    size_t end = path_text.find(sep, start);
    if (end == std::string_view::npos) end = path_text.size();
    const std::string_view piece = utf8::trim(path_text.substr(start, end - start));
    start = end + 1;
    if (piece.empty()) continue;
    bool present = false;
    for (const auto& e : entries) {
      present = style == PathStyle::Windows ? utf8::ascii_lower(e) == utf8::ascii_lower(piece)
                                            : e == piece;
      if (present) break;
    }
    if (!present) entries.emplace_back(piece);
  }
}

shellenv::ImportResult path_env_from(const std::optional<std::string>& machine,
                                     const std::optional<std::string>& user,
                                     const shellenv::EnvPairs& process_env, PathStyle style,
                                     std::chrono::steady_clock::time_point started) {
  // A value that is present but empty does not count as missing; the result may then hold only the
  // process's entries.
  if (!machine && !user) return {shellenv::Failed{"레지스트리", "PATH 를 읽지 못함"}, nullptr};
  std::vector<std::string> entries;
  if (machine) merge_path_entries(entries, *machine, style);
  if (user) merge_path_entries(entries, *user, style);
  for (const auto& [name, value] : process_env) {
    // Only the first variable spelled exactly "PATH" is merged. Other spellings such as "Path" add
    // no entries, yet are dropped below, so the result has a single PATH.
    if (name != "PATH") continue;
    // A value that is not valid UTF-8 is left out whole, not entry by entry.
    if (utf8::is_valid(value)) merge_path_entries(entries, value, style);
    break;
  }
  std::string joined;
  for (const auto& e : entries) {
    if (!joined.empty()) joined += style == PathStyle::Windows ? ';' : ':';
    joined += e;
  }
  auto env = std::make_shared<shellenv::EnvPairs>();
  for (const auto& pair : process_env)
    if (utf8::ascii_lower(pair.first) != "path") env->push_back(pair);
  env->emplace_back("PATH", std::move(joined));
  // The count includes the PATH just added, and has to be taken before env is moved into the
  // result.
  shellenv::Loaded loaded{env->size(), std::chrono::steady_clock::now() - started,
                          "레지스트리 PATH"};
  return {std::move(loaded), std::move(env)};
}

shellenv::ImportResult registry_path_env() {
  // Taken before the registry is read, so that the elapsed time covers the reading too.
  const auto started = std::chrono::steady_clock::now();
  return path_env_from(read_registry_path(RegistryRoot::Machine),
                       read_registry_path(RegistryRoot::User), shellenv::own_env(), kHostPathStyle,
                       started);
}

EnvPairs child_env() {
  // May block for the slot's default wait while an import runs. The caller gets its own copy of
  // the pairs, free to change.
  if (const auto imported = shellenv::loaded_env()) return *imported;
  return shellenv::own_env();
}

}  // namespace orvo::os
