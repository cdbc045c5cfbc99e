// What the runner sends back for a job: a JobResult of the job's id and a
// Reply, one of twenty kinds told apart by the member "kind", with the records
// some kinds carry (ExecOut, BgOut, BgJob, UndoReport, Lost, FileDiff) and the
// values built from a browser Outcome or a fetch's Fetched.
//
//   json::Object body;
//   body.put("results", json::Array{wire::job_result_to_value({7, wire::reply::Done{}})});
//
// The writers follow each member's rule: always written, null when none,
// left out when none, when false or when empty (see the records below).
// Writing cannot fail.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/json/json.h"
#include "remote/wire/mode.h"

namespace remote::wire {

enum class ErrCode { Outside, NotFound, Refused, Other };

// One background command.
struct BgJob {
  uint64_t id = 0;
  uint32_t pid = 0;
  std::string cmd;
  bool running = false;
  std::optional<int32_t> exit;  // null when none
  bool stopped = false;         // left out when false
  uint64_t elapsed_ms = 0;
  std::string output;      // left out when empty
  bool truncated = false;  // left out when false
};

struct BgOut {
  std::optional<BgJob> job;     // left out when none
  std::vector<BgJob> finished;  // left out when empty
};

// The result of a shell command. The wire names of stdout_text and
// stderr_text are "stdout" and "stderr".
struct ExecOut {
  std::optional<int32_t> exit;  // null when none
  std::string stdout_text;
  std::string stderr_text;
  bool truncated = false;
  bool timed_out = false;
  uint64_t elapsed_ms = 0;
  std::optional<std::string> refused;  // null when none
  std::optional<BgOut> bg;             // left out when none
};

struct Lost {
  std::string file;
  std::string why;
};

struct UndoReport {
  std::vector<std::string> conflicts;
  std::vector<std::string> locked;
  std::vector<Lost> lost;
  uint64_t lost_total = 0;
  std::vector<Lost> failed;
};

struct FileDiff {
  std::string file;
  std::string status;  // "added", "modified" or "deleted"
  uint64_t additions = 0;
  uint64_t deletions = 0;
  bool binary = false;  // left out when false
};

// The result of one browser action.
struct Outcome {
  bool ok = false;
  std::string url;
  std::string title;
  std::string text;                     // left out when empty
  std::optional<std::string> jpeg_b64;  // left out when none
  bool truncated = false;
  std::optional<std::string> error;   // left out when none
  std::optional<std::string> target;  // left out when none
};

enum class Format { Markdown, Text, Html };

// The result of fetching one web page.
struct Fetched {
  std::string url;
  uint16_t status = 0;
  std::string content_type;
  Format format = Format::Markdown;
  std::string output;
  uint64_t bytes = 0;
  std::vector<std::string> hops;
};

namespace reply {
struct Done {};
struct Text {
  std::string text;
  bool truncated = false;
};
struct Bytes {
  std::string b64;
  uint64_t total = 0;
};
struct Lines {
  std::vector<std::string> lines;
  bool truncated = false;
};
struct Line {
  std::optional<std::string> text;  // null when none
  uint64_t total = 0;
  std::string sha256;
};
struct Jobs {
  std::vector<BgJob> jobs;
};
struct Browser {
  json::Value outcome;  // browser_outcome_to_value
};
struct Fetched {
  json::Value outcome;  // fetched_to_value
};
struct Uploaded {
  json::Value outcome;
};
struct Planned {
  json::Value summary;
};
struct Out {
  std::string dir;
};
struct Files {
  std::vector<std::pair<std::string, uint64_t>> files;  // [name, size]
};
struct Wrote {
  std::string path;
  uint64_t lines = 0;
  uint64_t bytes = 0;
  std::string sha256;
  bool created = false;
  uint64_t count = 0;
  std::string how;
  std::optional<uint64_t> before;  // left out when none
  // What the save did beyond writing the bytes (a hard link split); left
  // out when none.
  std::optional<std::string> note = std::nullopt;
};
struct Tree {
  std::optional<std::string> tree;  // null when none
  // Files the snapshot could not keep (their content failed to copy), with
  // why; "unkept", left out when empty.
  std::vector<Lost> unkept = {};
};
struct Diffs {
  std::vector<FileDiff> files;
};
struct Undone {
  UndoReport report;
};
struct Mode {
  bool accepted = false;
  remote::Mode mode = remote::Mode::ReadOnly;
  std::optional<std::string> note;  // left out when none
};
struct Err {
  ErrCode code = ErrCode::Other;
  std::string message;
};
}  // namespace reply

// The kinds in declaration order; "exec" and "job" put the members of ExecOut
// and BgJob beside "kind".
using Reply = std::variant<reply::Done, reply::Text, reply::Bytes, reply::Lines, reply::Line,
                           ExecOut, BgJob, reply::Jobs, reply::Browser, reply::Fetched,
                           reply::Uploaded, reply::Planned, reply::Out, reply::Files, reply::Wrote,
                           reply::Tree, reply::Diffs, reply::Undone, reply::Mode, reply::Err>;

struct JobResult {
  uint64_t id = 0;
  Reply reply;
};

// "done", "text", ..., "err".
std::string_view reply_kind(const Reply& r);
std::string_view err_code_name(ErrCode code);
std::string_view format_name(Format f);

json::Value job_result_to_value(const JobResult& r);
json::Value reply_to_value(const Reply& r);
json::Value bg_out_to_value(const BgOut& b);
json::Value bg_job_to_value(const BgJob& b);
json::Value undo_report_to_value(const UndoReport& u);
json::Value lost_to_value(const Lost& l);
json::Value file_diff_to_value(const FileDiff& d);
json::Value browser_outcome_to_value(const Outcome& o);
json::Value fetched_to_value(const Fetched& f);

}  // namespace remote::wire
