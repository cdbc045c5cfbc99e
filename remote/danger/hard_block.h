// Commands refused in every execution mode, even after approval: stopping
// every process, this runner or a system process, shutting the computer down,
// wiping or overwriting a disk, deleting the root or a home folder as a whole,
// deleting restore points or boot settings (Windows), a fork bomb, and a
// pattern kill that would also hit the runner's own processes.
//
//   hard_block_reason     the reason text for a command line, or nothing; the
//                         own names are the runner's process names or command
//                         lines (blank ones ignored; none skips the self-kill test)
//   system_danger_reason  the same classes without the self-kill test
//   kSelfKillReason       the self-kill text, which the executor recognises
//
// The PowerShell and cmd.exe forms live in remote/danger/hard_block_win.h.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote/danger/find_reach.h"
#include "remote/shell/command.h"
#include "remote/shell/shell.h"

namespace remote {

inline constexpr std::string_view kAllProcessesReason = "모든 프로세스를 끄는 명령";
inline constexpr std::string_view kRunnerOrSystemReason = "이 러너나 시스템 프로세스를 끄는 명령";
inline constexpr std::string_view kShutdownReason = "컴퓨터를 끄거나 다시 켜는 명령";
inline constexpr std::string_view kWipeDiskReason = "디스크를 지우는 명령";
inline constexpr std::string_view kOverwriteDeviceReason = "디스크·장치를 덮어쓰는 명령";
inline constexpr std::string_view kRootOrHomeReason = "루트나 홈 폴더를 통째로 지우는 명령";
inline constexpr std::string_view kForkBombReason = "포크 폭탄";
inline constexpr std::string_view kSelfKillReason =
    "이 러너 자신까지 맞는 패턴으로 프로세스를 끄는 명령";
inline constexpr std::string_view kRestoreOrBootReason = "시스템 복구 지점·부팅 설정을 지우는 명령";

std::optional<std::string> hard_block_reason(std::string_view command, Shell shell,
                                             const std::vector<std::string>& own_names);
std::optional<std::string> system_danger_reason(std::string_view command, Shell shell);

// The words that are empty or do not begin with '-', in order.
std::vector<std::string> collect_non_flag_args(const std::vector<std::string>& words);
// The texts that are not blank after trimming white space, in order.
std::vector<std::string> collect_nonblank(const std::vector<std::string>& texts);

namespace danger {

// The verdict on a sh line, read under one budget of work
// (remote/shell/reading_budget.h): the reason it is refused, none where the
// budget ran out, and whether it did, which makes the line one that cannot
// be read (auto mode asks about it). The last few lines judged on a thread
// keep their readings, as a command is judged again before it runs (its
// hard blocks, the mode's test, the card's reason).
struct ShVerdict {
  std::optional<std::string> reason;
  bool past_budget = false;
};
ShVerdict sh_danger_verdict(std::string_view command);
// The sh forms of system_danger_reason and hard_block_reason.
std::optional<std::string> fork_bomb_or_catastrophic(std::string_view command);
// The same over the line already parsed by parse_sh_new (one parse per line).
std::optional<std::string> fork_bomb_or_catastrophic(std::string_view command,
                                                     const ParsedCommand& parsed);
std::optional<std::string> hard_block_sh(std::string_view command,
                                         const std::vector<std::string>& own_names);
// The command classes over a parsed line; `windows` adds the PowerShell and
// cmd.exe classes. `text` is the sh line the model was read from.
std::optional<std::string> catastrophic_reason(const ParsedCommand& parsed, bool windows,
                                               std::string_view text = {});
// A word names the root, a home folder or every top folder ("/", "~/",
// "$HOME", "/home/bob", "/u*", "{/,x}", "${HOME:-/tmp}", "/tmp/.[.]/etc",
// ...). A path that is `walked` (a folder find starts from, or a cd goes
// to) climbs through a last piece that may be ".." too, which rm leaves.
bool targets_root_or_home(const std::vector<std::string>& words, bool windows, bool walked = false);
// What is known of the name of a folder a find walks from, when it is the
// root, a home or a top folder; nothing when other homes or top folders lie
// below it (the root, /home, a pattern, a walk that follows links, "~+" or
// "~-", which may be any folder) or when its words are not read. `forms`:
// what the shell reader knows the word may become (SimpleCommand::pieces;
// empty: its text tells all), read beside its text.
std::optional<StartFolder> start_folder_of(std::string_view written, const WordForms& forms,
                                           bool follows_links);
// Whether what a find deletes whole (or, `printed`, the paths it writes
// out) may hold one of its start folders that is the root, a home or a top
// folder, or a home or top folder below it. The start folders are the
// words given (read as from where the line stands). `pieces` as for
// find_effects.
bool may_take_guarded_start(const std::vector<std::string>& args,
                            const std::vector<std::string>& starts, bool windows, bool printed,
                            const std::vector<WordForms>& pieces = {});
// A find command whose start folders are handed paths (a loop's variable,
// the text xargs fills in; "." where none is written) where
// `hands_home(word)` tells which may hold the root or a home folder, or
// every entry of one: read as a find from a home folder there, whether it
// deletes what the blocks refuse.
bool find_from_handed_starts_deletes(const SimpleCommand& find,
                                     const std::function<bool(const std::string&)>& hands_home);

// The path with ".." worked out on its text ("/tmp/../*" is "/*"); nothing
// when it climbs above a home folder written as "~" or "$home" ("~/..").
// A pattern that may stand for ".." climbs too, except as the last piece
// of a path that is not walked: rm leaves a last ".." alone.
std::optional<std::string> resolve_dot_dot(std::string_view path, bool walked);

// Some word before "--" may become an option when the shell expands it
// (it begins with a piece that may be any text, "$X", "${X}", "$(…)" and
// backquotes, or with "-" and one: "-$X"; a pattern a file named "-rf"
// matches), so that the deletion may be a recursive one. Each word is read
// both as its text, quotes taken away, and from `pieces`, what the shell
// reader knows it may become (SimpleCommand::pieces; where not known, the
// text is read): a shell that reads the words again (eval, watch, "sudo
// -s") may not keep the quotes that make "'*'" or "'$X'" literal here.
bool may_hold_option(const std::vector<std::string>& args,
                     const std::vector<WordForms>& pieces = {});

// A deletion's arguments ask for folders to go with their content: "-r" or
// "-R" in an option cluster, "--recursive" or a start of it ("--rec", as
// rm takes any that no other of its options begins with), "-Recurse" or
// "/s"; or an option word holds an unknown piece ("-f$X", "--$X"), which
// may be any option (PowerShell's "-Force:$x" gives a value), read as for
// may_hold_option.
bool is_recursive_delete(const std::vector<std::string>& args,
                         const std::vector<WordForms>& pieces = {});
// The word is an option written whole or cut short to 3 bytes or more
// ("--rec" for "--recursive"), in any ASCII case.
bool abbreviates(std::string_view word, std::string_view option);
// A pkill or pgrep command matches every process but those of its pattern
// ("-v" in an option cluster, "--inverse").
bool inverts_match(const std::vector<std::string>& args);
// A word names this runner ("orvo", or 3+ bytes of one of its process names)
// or one of the operating system's own processes.
bool targets_runner_or_system(const std::vector<std::string>& words);
// "orvo" and the runner's process names; the operating system's own
// processes.
const std::vector<std::string_view>& runner_names();
const std::vector<std::string_view>& system_process_names();
// The position of the first option cluster ("-xyz", not "--") holding the
// letter after its first character.
std::optional<size_t> short_flag_with(const std::vector<std::string>& words, char letter);
// The text without its Unicode White_Space characters.
std::string remove_whitespace(std::string_view text);

// One of the 12 process names of operating systems ("sshd", "lsass", ...),
// compared exactly.
bool is_system_process_name(std::string_view name);
bool is_listed_word(std::string_view text, std::initializer_list<std::string_view> set);
bool any_listed_word(const std::vector<std::string>& words,
                     std::initializer_list<std::string_view> set);

}  // namespace danger
}  // namespace remote
