// Jobs from the server's poll answer and the 29 operations they carry.
//
// A job is one JSON object: "id", the operation's name under "op", and the
// operation's members beside them. job_from_value reads one element of the
// poll answer's "jobs" array into a Job, or fails with the one line of text
// that goes back to the server in the job's err reply:
//
//   for (const json::Value& j : jobs) {
//     Result<wire::Job> job = wire::job_from_value(j);
//     if (!job) { if (auto id = wire::job_id(j)) answer(*id, job.error().message()); continue; }
//     switch (job->op.index()) ...  // or std::visit over the op:: records
//
// Faults are reported in this order: a bad "id", a missing "id", a missing or
// bad "op", the first bad member by name order, the first missing required
// member by declaration order. Undeclared members are ignored; null stands for
// absence only for the optional members.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/json/json.h"
#include "remote/wire/mode.h"
#include "remote/wire/records.h"

namespace remote::wire {

namespace op {
struct Read {
  std::string path;
  uint64_t max_bytes = 0;
};
struct ReadBytes {
  std::string path;
  uint64_t offset = 0;
};
struct Search {
  std::string pattern;
  std::string path;
  std::optional<std::string> glob;
  uint64_t per_file = 0;
  uint64_t max_lines = 0;
};
struct FindName {
  std::string name;
  uint64_t max = 0;
};
struct Glob {
  std::string pattern;
  std::string path;
  bool hidden = false;
  uint64_t max = 0;
};
struct List {
  std::string path;
  uint64_t max = 0;
};
struct DotScan {
  uint64_t max = 0;
};
struct Line {
  std::string path;
  uint64_t line = 0;
};
struct Commits {
  std::vector<std::string> hashes;
};
struct Exec {
  std::string cmd;
  uint64_t timeout_s = 0;
  bool approved = false;
  std::optional<Rule> remember;
  int64_t run_id = 0;
  bool background = false;
  bool keep = false;
  int64_t conv = 0;
  std::optional<std::string> workdir;
};
struct BgRead {
  int64_t conv = 0;
  uint64_t bg = 0;
  uint64_t max_bytes = 0;
};
struct BgList {
  int64_t conv = 0;
};
struct PrepareOut {
  int64_t run_id = 0;
};
struct ListOut {
  int64_t run_id = 0;
};
struct FetchOut {
  int64_t run_id = 0;
  std::string name;
  uint64_t max_bytes = 0;
};
struct ClearOut {
  int64_t run_id = 0;
};
struct SetMode {
  Mode mode = Mode::ReadOnly;
};
struct RaiseMode {
  Mode mode = Mode::ReadOnly;
  std::string by;
};
struct Notice {
  std::string text;
};
struct Cancel {
  int64_t run_id = 0;
};
// `action` is kept as sent; action_from_value reads it when the operation runs.
struct Browser {
  json::Value action;
  bool approved = false;
  std::vector<std::string> allow;
  int64_t run_id = 0;
};
struct BrowserInstall {
  int64_t run_id = 0;
};
struct Fetch {
  std::string url;
  std::string format;
  uint64_t timeout_s = 0;
  std::vector<std::string> hosts;
  std::vector<std::string> extra;
  int64_t run_id = 0;
};
struct Write {
  std::string path;
  std::string content;
  bool append = false;
  bool approved = false;
  int64_t run_id = 0;
};
// The wire names of old_text and new_text are "old" and "new".
struct Edit {
  std::string path;
  std::string old_text;
  std::string new_text;
  bool all = false;
  std::optional<std::string> expect_sha256;
  bool approved = false;
  int64_t run_id = 0;
};
struct Perm {
  PermSet set;
};
struct Snapshot {
  SnapAct act;
};
struct Upload {
  int64_t namespace_id = 0;
  int64_t run_id = 0;
  std::optional<std::string> plan_hash;
};
struct UploadPlan {};
}  // namespace op

// The alternatives in the order of their variant numbers 0 to 28.
using Op =
    std::variant<op::Read, op::ReadBytes, op::Search, op::FindName, op::Glob, op::List, op::DotScan,
                 op::Line, op::Commits, op::Exec, op::BgRead, op::BgList, op::PrepareOut,
                 op::ListOut, op::FetchOut, op::ClearOut, op::SetMode, op::RaiseMode, op::Notice,
                 op::Cancel, op::Browser, op::BrowserInstall, op::Fetch, op::Write, op::Edit,
                 op::Perm, op::Snapshot, op::Upload, op::UploadPlan>;

struct Job {
  uint64_t id = 0;
  Op op;
};

Result<Job> job_from_value(const json::Value& v);
// The job's id when its "id" member reads as one, whatever else is wrong.
std::optional<uint64_t> job_id(const json::Value& v);
// The wire name of an operation ("read", "exec", ...).
std::string_view op_name(const Op& op);

}  // namespace remote::wire
