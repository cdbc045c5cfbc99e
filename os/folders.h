// Where the program keeps its own files, and the form in which paths are shown.
//   config_dir()     ORVO_CONFIG_DIR, else APPDATA/orvo, else XDG_CONFIG_HOME/orvo,
//                    else {home}/.config/orvo
//   data_dir()       ORVO_DATA_DIR, else LOCALAPPDATA/orvo, else XDG_DATA_HOME/orvo,
//                    else {home}/.local/share/orvo
//   snapshot_dir()   data_dir()/snapshot, canonical through its nearest existing folder
//   home_dir()       {home}, canonical; none when it does not exist
//   make_run_dir()   a fresh owner-only "out-{token}" folder for short-lived files
//   make_owned_run_dir(kind)  the same named "{kind}-{owner mark}" (os/owner_mark.h),
//                    for a job whose leftovers a later start clears:
//   sweep_owned_run_dirs(kind)  removes the "{kind}-…" run folders whose
//                    process is gone, with everything in them
//   unique_token()   32 lower-case hexadecimal digits from 16 random bytes
//   display_path(p)  p with every "\" as "/" and a leading "//?/" removed
//   make_folders(p)  p and its missing parents, new ones owner-only unless
//                    another mode is given
//   folder_setting(name)  a folder variable's value when it counts as set
// {home} is HOME, else USERPROFILE, else the password database's home of
// this user, else "/nonexistent" (a folder nobody has).
// A folder variable counts as set when it is not empty and, as the XDG rules
// ask, names an absolute path; the program's own ORVO_CONFIG_DIR and
// ORVO_DATA_DIR are explicit choices and may be relative. Values are used
// unchanged. So the program's private files never land in a folder relative
// to where it was started unless ORVO_CONFIG_DIR or ORVO_DATA_DIR says so.
// Every call looks afresh and prints nothing; only make_folders can fail.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvo::os {

std::optional<std::string> folder_setting(const char* name);

std::string config_dir();
std::string data_dir();
std::string snapshot_dir();
std::optional<std::string> home_dir();

// Never fails: when no folder could be made, the path of one that does not
// exist is returned and the caller's own check finds it missing.
std::string make_run_dir();
// `kind`: letters and digits. Never fails, as make_run_dir.
std::string make_owned_run_dir(std::string_view kind);
// Never fails; what cannot be removed stays for a later sweep.
void sweep_owned_run_dirs(std::string_view kind);
std::string unique_token();
// The token built without the system's random source (time, process id and a
// per-call counter through SHA-256); what unique_token falls back to.
std::string fallback_token();

std::string display_path(std::string_view path);

// Creates a folder and its missing parents, each new one with `mode` (under
// the umask; owner-only 0700 by default); folders that exist are left as
// they are. Fails with the path and the system's reason when the path is
// not a folder afterwards; errno then holds that reason.
Result<void> make_folders(const std::string& path, unsigned mode = 0700);

// a joined with b by "/", as "x / y" joins in the folder rules: an empty a
// gives b, an empty b gives a, and a separator already at the end of a is
// not doubled.
std::string join_path(std::string_view a, std::string_view b);

}  // namespace orvo::os
