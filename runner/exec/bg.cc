#include "runner/exec/bg.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "base/utf8.h"
#include "mask/text.h"
#include "mask/trace.h"

namespace orvo::bg {

namespace wire = remote::wire;
using Clock = std::chrono::steady_clock;

namespace {

uint64_t ms_between(Clock::time_point from, Clock::time_point to) {
  return static_cast<uint64_t>(std::max<int64_t>(
      0, std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count()));
}

// Notices the end of a command that still counted as running. The watch
// alone decides when that is (the process ended and its output is in); the
// time is the end of the process. Only a process seen ended here counts:
// the watch may learn of the end between this look and its own, and an
// entry ended without its exit status would report no exit code.
void refresh(BgEntry& e) {
  if (e.finished || !os::poll_exit(e.child)) return;
  if (!e.watch) e.watch = std::make_shared<os::ExitWatch>(e.child.readers);
  e.watch->note_exit(Clock::now());
  if (const auto end = e.watch->ended_at()) e.finished = ms_between(e.child.started, *end);
}

// Stops a command that still counts as running, with whatever it left in its
// group: after its own process ended, that is what may still hold its pipes.
// True when its process still ran.
bool stop(BgEntry& e) {
  const bool ran = !os::poll_exit(e.child);
  os::kill_child(e.child);
  e.stopped = true;
  return ran;
}

// Waits until a stopped command counts as ended: its output is in, or the
// grace for leftovers holding its pipes is over.
void settle(BgEntry& e) {
  refresh(e);
  if (!e.finished) e.watch->wait_ended(os::kOutputGrace);
  refresh(e);
}

void refresh_all(BgTable& table) {
  for (BgEntry& e : table.entries) refresh(e);
}

bool running(const BgEntry& e) {
  return !e.finished;
}

// Lets the oldest ended commands go while more than kEntriesKept are held.
void prune(BgTable& table) {
  while (table.entries.size() > kEntriesKept) {
    auto ended = std::ranges::find_if(table.entries, [](const BgEntry& e) { return !running(e); });
    if (ended == table.entries.end()) return;
    table.entries.erase(ended);
  }
}

}  // namespace

BgTable::~BgTable() {
  stop_all_jobs(*this);
}

OutputWindow last_bytes(std::string_view text, size_t limit) {
  if (text.size() <= limit) return {text, false};
  // The cut moves forward: the window keeps at most `limit` bytes.
  size_t start = utf8::char_end(text, text.size() - limit);
  if (const size_t lf = text.find('\n', start); lf != std::string_view::npos) start = lf + 1;
  // And past a secret it falls inside, as the masker reads it with what
  // comes before: the window never begins with the rest of one.
  const size_t from = utf8::char_start(text, start - std::min(start, kMaskContext));
  const mask::Traced t = mask::mask_traced(text.substr(from));
  if (const mask::Trace::Span* s = t.trace.across(start - from)) start = from + s->to;
  return {text.substr(start), true};
}

wire::BgJob describe_job(BgEntry& e, bool with_output, size_t limit) {
  wire::BgJob job;
  job.id = e.id;
  job.pid = static_cast<uint32_t>(e.child.pid);
  job.cmd = e.command;
  job.running = running(e);
  if (e.finished && e.child.exit.kind == os::ExitState::Exited) job.exit = e.child.exit.code;
  job.stopped = e.stopped;
  job.elapsed_ms = e.finished.value_or(ms_between(e.child.started, Clock::now()));
  if (!with_output) return job;
  os::CommandOutputs outputs = os::take_outputs(e.child);
  std::string text = std::move(outputs.stdout_text);
  if (!utf8::trim(outputs.stderr_text).empty()) text += "\n[stderr]\n" + outputs.stderr_text;
  const OutputWindow window = last_bytes(text, limit);
  job.output = mask::mask_text(window.text).text;
  job.truncated = outputs.truncated || window.cut;
  return job;
}

std::optional<std::string> check_limits(BgTable& table, int64_t conversation, size_t reserved_all,
                                        size_t reserved_here) {
  refresh_all(table);
  size_t all = reserved_all, here = reserved_here;
  for (const BgEntry& e : table.entries) {
    if (!running(e)) continue;
    ++all;
    if (e.conversation == conversation) ++here;
  }
  if (all >= kMaxRunning) return std::string(kComputerLimitText);
  if (here >= kMaxRunningInConversation) return std::string(kConversationLimitText);
  return std::nullopt;
}

wire::BgJob start_job(BgTable& table, int64_t conversation, std::string_view command,
                      os::RunningCommand child) {
  BgEntry& e = table.entries.emplace_back();
  e.id = ++table.ids_issued;
  e.command = mask::mask_text(command).text;
  e.conversation = conversation;
  e.watch = os::watch_exit(child);
  e.child = std::move(child);
  refresh(e);
  wire::BgJob job = describe_job(e, true, kOutputLimit);
  prune(table);
  return job;
}

std::optional<wire::BgJob> read_output(BgTable& table, int64_t conversation, uint64_t id,
                                       size_t limit) {
  refresh_all(table);
  for (BgEntry& e : table.entries) {
    if (e.id == id && e.conversation == conversation) return describe_job(e, true, limit);
  }
  return std::nullopt;
}

std::vector<wire::BgJob> list_jobs(BgTable& table, int64_t conversation) {
  refresh_all(table);
  std::vector<wire::BgJob> jobs;
  for (BgEntry& e : table.entries) {
    if (e.conversation == conversation) jobs.push_back(describe_job(e, false, 0));
  }
  return jobs;
}

std::vector<wire::BgJob> take_finished(BgTable& table, int64_t conversation) {
  refresh_all(table);
  std::vector<wire::BgJob> jobs;
  for (BgEntry& e : table.entries) {
    if (e.conversation != conversation || running(e) || e.reported) continue;
    e.reported = true;
    jobs.push_back(describe_job(e, false, 0));
  }
  return jobs;
}

std::vector<uint32_t> running_pids(BgTable& table) {
  refresh_all(table);
  std::vector<uint32_t> pids;
  for (const BgEntry& e : table.entries) {
    if (running(e)) pids.push_back(static_cast<uint32_t>(e.child.pid));
  }
  return pids;
}

std::optional<std::vector<wire::BgJob>> jobs_for_pids(BgTable& table,
                                                      const std::vector<uint32_t>& pids) {
  refresh_all(table);
  std::vector<BgEntry*> named;
  for (uint32_t pid : pids) {
    auto it = std::ranges::find_if(table.entries, [pid](const BgEntry& e) {
      return running(e) && static_cast<uint32_t>(e.child.pid) == pid;
    });
    if (it == table.entries.end()) return std::nullopt;
    named.push_back(&*it);
  }
  for (BgEntry* e : named) stop(*e);
  std::vector<wire::BgJob> jobs;
  for (BgEntry* e : named) {
    e->reported = true;
    settle(*e);
    jobs.push_back(describe_job(*e, false, 0));
  }
  return jobs;
}

size_t stop_all_jobs(BgTable& table) {
  refresh_all(table);
  std::vector<BgEntry*> stopping;
  size_t stopped = 0;
  for (BgEntry& e : table.entries) {
    if (!running(e)) continue;
    if (stop(e)) ++stopped;
    stopping.push_back(&e);
  }
  for (BgEntry* e : stopping) settle(*e);
  return stopped;
}

}  // namespace orvo::bg
