#include "remote/wire/job.h"

#include "base/json/record.h"
#include "remote/wire/kinds.h"

namespace remote::wire {
namespace {

using namespace tables;
constexpr Presence kOptional = Presence::Optional;
constexpr Presence kDefaulted = Presence::Defaulted;

constexpr json::Field kRead[] = {
    field<&op::Read::path, Str>("path"),
    field<&op::Read::max_bytes, json::Usize>("max_bytes"),
};
constexpr json::Field kReadBytes[] = {
    field<&op::ReadBytes::path, Str>("path"),
    field<&op::ReadBytes::offset, json::U64>("offset"),
};
constexpr json::Field kSearch[] = {
    field<&op::Search::pattern, Str>("pattern"),
    field<&op::Search::path, Str>("path"),
    field<&op::Search::glob, OptStr>("glob", kOptional),
    field<&op::Search::per_file, json::Usize>("per_file"),
    field<&op::Search::max_lines, json::Usize>("max_lines"),
};
constexpr json::Field kFindName[] = {
    field<&op::FindName::name, Str>("name"),
    field<&op::FindName::max, json::Usize>("max"),
};
constexpr json::Field kGlob[] = {
    field<&op::Glob::pattern, Str>("pattern"),
    field<&op::Glob::path, Str>("path"),
    field<&op::Glob::hidden, json::Flag>("hidden"),
    field<&op::Glob::max, json::Usize>("max"),
};
constexpr json::Field kList[] = {
    field<&op::List::path, Str>("path"),
    field<&op::List::max, json::Usize>("max"),
};
constexpr json::Field kDotScan[] = {field<&op::DotScan::max, json::Usize>("max")};
constexpr json::Field kLine[] = {
    field<&op::Line::path, Str>("path"),
    field<&op::Line::line, json::Usize>("line"),
};
constexpr json::Field kCommits[] = {field<&op::Commits::hashes, StrList>("hashes")};
constexpr json::Field kExec[] = {
    field<&op::Exec::cmd, Str>("cmd"),
    field<&op::Exec::timeout_s, json::U64>("timeout_s"),
    field<&op::Exec::approved, json::Flag>("approved"),
    field<&op::Exec::remember, json::Opt<RuleKind>>("remember", kOptional),
    field<&op::Exec::run_id, json::I64>("run_id"),
    field<&op::Exec::background, json::Flag>("background", kDefaulted),
    field<&op::Exec::keep, json::Flag>("keep", kDefaulted),
    field<&op::Exec::conv, json::I64>("conv", kDefaulted),
    field<&op::Exec::workdir, OptStr>("workdir", kOptional),
};
constexpr json::Field kBgRead[] = {
    field<&op::BgRead::conv, json::I64>("conv"),
    field<&op::BgRead::bg, json::U64>("bg"),
    field<&op::BgRead::max_bytes, json::Usize>("max_bytes"),
};
constexpr json::Field kBgList[] = {field<&op::BgList::conv, json::I64>("conv")};
constexpr json::Field kPrepareOut[] = {field<&op::PrepareOut::run_id, json::I64>("run_id")};
constexpr json::Field kListOut[] = {field<&op::ListOut::run_id, json::I64>("run_id")};
constexpr json::Field kFetchOut[] = {
    field<&op::FetchOut::run_id, json::I64>("run_id"),
    field<&op::FetchOut::name, Str>("name"),
    field<&op::FetchOut::max_bytes, json::U64>("max_bytes"),
};
constexpr json::Field kClearOut[] = {field<&op::ClearOut::run_id, json::I64>("run_id")};
constexpr json::Field kSetMode[] = {field<&op::SetMode::mode, ModeKind>("mode")};
constexpr json::Field kRaiseMode[] = {
    field<&op::RaiseMode::mode, ModeKind>("mode"),
    field<&op::RaiseMode::by, Str>("by"),
};
constexpr json::Field kNotice[] = {field<&op::Notice::text, Str>("text")};
constexpr json::Field kCancel[] = {field<&op::Cancel::run_id, json::I64>("run_id")};
constexpr json::Field kBrowser[] = {
    field<&op::Browser::action, json::Any>("action"),
    field<&op::Browser::approved, json::Flag>("approved"),
    field<&op::Browser::allow, StrList>("allow"),
    field<&op::Browser::run_id, json::I64>("run_id"),
};
constexpr json::Field kBrowserInstall[] = {
    field<&op::BrowserInstall::run_id, json::I64>("run_id"),
};
constexpr json::Field kFetch[] = {
    field<&op::Fetch::url, Str>("url"),
    field<&op::Fetch::format, Str>("format"),
    field<&op::Fetch::timeout_s, json::U64>("timeout_s"),
    field<&op::Fetch::hosts, StrList>("hosts"),
    field<&op::Fetch::extra, StrList>("extra"),
    field<&op::Fetch::run_id, json::I64>("run_id"),
};
constexpr json::Field kWrite[] = {
    field<&op::Write::path, Str>("path"),
    field<&op::Write::content, Str>("content"),
    field<&op::Write::append, json::Flag>("append", kDefaulted),
    field<&op::Write::approved, json::Flag>("approved"),
    field<&op::Write::run_id, json::I64>("run_id"),
};
constexpr json::Field kEdit[] = {
    field<&op::Edit::path, Str>("path"),
    field<&op::Edit::old_text, Str>("old"),
    field<&op::Edit::new_text, Str>("new"),
    field<&op::Edit::all, json::Flag>("all"),
    field<&op::Edit::expect_sha256, OptStr>("expect_sha256", kOptional),
    field<&op::Edit::approved, json::Flag>("approved"),
    field<&op::Edit::run_id, json::I64>("run_id"),
};
constexpr json::Field kPerm[] = {field<&op::Perm::set, PermSetKind>("set")};
constexpr json::Field kSnapshot[] = {field<&op::Snapshot::act, SnapActKind>("act")};
constexpr json::Field kUpload[] = {
    field<&op::Upload::namespace_id, json::I64>("namespace_id"),
    field<&op::Upload::run_id, json::I64>("run_id"),
    field<&op::Upload::plan_hash, OptStr>("plan_hash", kOptional),
};

constexpr std::string_view kOpNames[] = {
    "read",      "read_bytes",      "search",      "find_name",  "glob",
    "list",      "dot_scan",        "line",        "commits",    "exec",
    "bg_read",   "bg_list",         "prepare_out", "list_out",   "fetch_out",
    "clear_out", "set_mode",        "raise_mode",  "notice",     "cancel",
    "browser",   "browser_install", "fetch",       "write",      "edit",
    "perm",      "snapshot",        "upload",      "upload_plan"};

// The operations' members never come as an array, so the shapes are not
// positional.
constexpr RecordShape kOpShapes[] = {
    {"struct variant Op::Read", kRead, false},
    {"struct variant Op::ReadBytes", kReadBytes, false},
    {"struct variant Op::Search", kSearch, false},
    {"struct variant Op::FindName", kFindName, false},
    {"struct variant Op::Glob", kGlob, false},
    {"struct variant Op::List", kList, false},
    {"struct variant Op::DotScan", kDotScan, false},
    {"struct variant Op::Line", kLine, false},
    {"struct variant Op::Commits", kCommits, false},
    {"struct variant Op::Exec", kExec, false},
    {"struct variant Op::BgRead", kBgRead, false},
    {"struct variant Op::BgList", kBgList, false},
    {"struct variant Op::PrepareOut", kPrepareOut, false},
    {"struct variant Op::ListOut", kListOut, false},
    {"struct variant Op::FetchOut", kFetchOut, false},
    {"struct variant Op::ClearOut", kClearOut, false},
    {"struct variant Op::SetMode", kSetMode, false},
    {"struct variant Op::RaiseMode", kRaiseMode, false},
    {"struct variant Op::Notice", kNotice, false},
    {"struct variant Op::Cancel", kCancel, false},
    {"struct variant Op::Browser", kBrowser, false},
    {"struct variant Op::BrowserInstall", kBrowserInstall, false},
    {"struct variant Op::Fetch", kFetch, false},
    {"struct variant Op::Write", kWrite, false},
    {"struct variant Op::Edit", kEdit, false},
    {"struct variant Op::Perm", kPerm, false},
    {"struct variant Op::Snapshot", kSnapshot, false},
    {"struct variant Op::Upload", kUpload, false},
    {"struct variant Op::UploadPlan", {}, false},
};
static_assert(std::size(kOpNames) == std::variant_size_v<Op>);
static_assert(std::size(kOpShapes) == std::variant_size_v<Op>);

constexpr json::TaggedShape kOp{"op", "struct Job", kOpNames, kOpShapes};

}  // namespace

Result<Job> job_from_value(const json::Value& v) {
  const json::Object* o = v.if_object();
  if (!o) return fail(json::invalid_type(v, "struct Job"));
  const json::Value* id = o->find("id");
  if (!id) return fail(json::missing_field("id"));
  Job job;
  job.id = ORVO_TRY(json::U64::read(*id, Source::Tree));
  const json::Value* tag = o->find("op");
  if (!tag) return fail(json::missing_field("op"));
  const size_t index = ORVO_TRY(json::variant_index(*tag, kOp));
  job.op = json::make_alternative<Op>(index);
  // "id" and "op" are no member of any operation, so the reader skips them.
  ORVO_TRY(json::read_fields_into(*o, kOpShapes[index], json::alternative_pointer(job.op),
                                  Source::Buffered));
  return job;
}

std::optional<uint64_t> job_id(const json::Value& v) {
  const json::Value* id = v.find("id");
  if (!id) return std::nullopt;
  auto r = json::U64::read(*id, Source::Tree);
  return r ? std::optional(*r) : std::nullopt;
}

std::string_view op_name(const Op& op) {
  return kOpNames[op.index()];
}

}  // namespace remote::wire
