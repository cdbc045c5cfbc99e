// Background commands: shell commands that keep running after the exec that
// started them was answered (started in the background, or handed over when a
// kept foreground command reached its time limit). Each belongs to the
// conversation that started it, which alone sees it.
//
//   auto held = state.bg.lock();                 // every call holds the table
//   BgJob job = bg::start_job(table, conv, text, std::move(child));  // bg-N
//   if (auto why = bg::check_limits(table, conv)) ...   // 8 in all, 3 a conversation
//   bg::read_output(table, conv, id, limit)   the record with its last output
//   bg::list_jobs(table, conv)                every command of the conversation
//   bg::take_finished(table, conv)            ended and not yet reported; each once
//   bg::running_pids(table)                   process ids of what still runs
//   bg::jobs_for_pids(table, pids)            stops the commands a kill names,
//                                             when it names only running ones
//   bg::stop_all_jobs(table)                  stops everything still running
//
// Every query first notices which commands have ended. A command has ended
// once its process ended and its output is in (os::ExitWatch decides, for
// every query alike); until then it runs, for the limits and kills as well.
// Its time runs from its start to the end of its process. Stopping a command
// waits until it has so ended. Ended commands beyond 32 are let go, oldest
// first. A table that is dropped stops the commands that still run: nothing
// else would.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote/wire/reply.h"
#include "runner/exec/exit_watch.h"
#include "runner/exec/spawn.h"

namespace orvo::bg {

inline constexpr size_t kMaxRunning = 8;
inline constexpr size_t kMaxRunningInConversation = 3;
inline constexpr size_t kEntriesKept = 32;
inline constexpr size_t kOutputLimit = 0x8000;

inline constexpr std::string_view kComputerLimitText =
    "이 컴퓨터에서 도는 백그라운드 명령이 상한에 닿았습니다";
inline constexpr std::string_view kConversationLimitText =
    "이 대화에서 도는 백그라운드 명령이 상한에 닿았습니다";

struct BgEntry {
  os::RunningCommand child;
  std::shared_ptr<os::ExitWatch> watch;
  std::optional<uint64_t> finished;  // milliseconds from start to end, once ended
  std::string command;               // masked
  uint64_t id = 0;
  int64_t conversation = 0;
  bool stopped = false;   // the runner stopped it
  bool reported = false;  // its end went to the server
};

struct BgTable {
  BgTable() = default;
  BgTable(const BgTable&) = delete;
  BgTable& operator=(const BgTable&) = delete;
  ~BgTable();

  std::list<BgEntry> entries;  // in the order they started
  uint64_t ids_issued = 0;
};

// Counts, besides the running commands, those that passed the check and are
// not yet listed (all of them, and those of this conversation).
std::optional<std::string> check_limits(BgTable& table, int64_t conversation,
                                        size_t reserved_all = 0, size_t reserved_here = 0);
remote::wire::BgJob start_job(BgTable& table, int64_t conversation, std::string_view command,
                              os::RunningCommand child);
std::optional<remote::wire::BgJob> read_output(BgTable& table, int64_t conversation, uint64_t id,
                                               size_t limit);
std::vector<remote::wire::BgJob> list_jobs(BgTable& table, int64_t conversation);
std::vector<remote::wire::BgJob> take_finished(BgTable& table, int64_t conversation);
std::vector<uint32_t> running_pids(BgTable& table);
std::optional<std::vector<remote::wire::BgJob>> jobs_for_pids(BgTable& table,
                                                              const std::vector<uint32_t>& pids);
size_t stop_all_jobs(BgTable& table);
remote::wire::BgJob describe_job(BgEntry& entry, bool with_output, size_t limit);

// The last `limit` bytes of a text, begun at a whole character and, when
// they hold a line feed, just after the first one, and past a secret that
// start falls inside; and whether anything was left out.
struct OutputWindow {
  std::string_view text;
  bool cut = false;
};
// How much text before the window the masker reads to see a secret the
// window's start falls inside.
inline constexpr size_t kMaskContext = 4096;
OutputWindow last_bytes(std::string_view text, size_t limit);

}  // namespace orvo::bg
