/*
 * Builds the JSON values the runner sends back, each as a fresh object filled member by member. A
 * job result wraps a reply; the reply first gets its "kind" from the variant's index, then a
 * visitor adds the members of the alternative it holds to the same object. Nested records go
 * through their own converters, which the visitor and the public functions share. The code keeps
 * no state, so calls need no particular order.
 */
#include "remote/wire/reply.h"

namespace remote::wire {
namespace {

// Indexed by the variant's index(), so the order must match the alternatives of Reply: ExecOut is
// alternative 5 and gets "exec". A new kind needs its name at the same position in both lists.
constexpr std::string_view kReplyKinds[] = {"done",     "text",    "bytes",  "lines",   "line",
                                            "exec",     "job",     "jobs",   "browser", "fetched",
                                            "uploaded", "planned", "out",    "files",   "wrote",
                                            "tree",     "diffs",   "undone", "mode",    "err"};
// Catches a missing or surplus name at compile time, but not two names in swapped places; those
// would still compile and send the wrong kind.
static_assert(std::size(kReplyKinds) == std::variant_size_v<Reply>);

// Merges several lambdas into one callable whose overloads std::visit picks by alternative type.
// The template arguments are deduced from the braced list of lambdas.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};

// Fills an object the caller owns, so the same members serve both a standalone job and a "job"
// reply, where they sit beside "kind".
void put_bg_job(json::Object& o, const BgJob& b) {
  o.put("id", b.id);
  o.put("pid", b.pid);
  o.put("cmd", b.cmd);
  o.put("running", b.running);
  // An empty optional is written as null here, so a reader finds "exit" even while the command
  // runs.
  o.put("exit", b.exit);
  if (b.stopped) o.put("stopped", true);
  o.put("elapsed_ms", b.elapsed_ms);
  if (!b.output.empty()) o.put("output", b.output);
  if (b.truncated) o.put("truncated", true);
}

void put_exec_out(json::Object& o, const ExecOut& e) {
  o.put("exit", e.exit);
  o.put("stdout", e.stdout_text);
  o.put("stderr", e.stderr_text);
  o.put("truncated", e.truncated);
  o.put("timed_out", e.timed_out);
  o.put("elapsed_ms", e.elapsed_ms);
  o.put("refused", e.refused);
  // Goes through bg_out_to_value, so the background part is nested under "bg" and its "id" and
  // "exit" stay apart from the members of the command itself.
  if (e.bg) o.put("bg", bg_out_to_value(*e.bg));
}

// Adds to an object that already holds "kind", so no alternative may write a member of that name.
// There is no catch-all lambda: an alternative without its own handler fails to compile rather
// than going out with no members.
void put_reply(json::Object& o, const Reply& r) {
  std::visit(
      Overload{
          [](const reply::Done&) {},
          [&](const reply::Text& t) {
            o.put("text", t.text);
            o.put("truncated", t.truncated);
          },
          [&](const reply::Bytes& b) {
            o.put("b64", b.b64);
            o.put("total", b.total);
          },
          [&](const reply::Lines& l) {
            o.put("lines", json::array_of(l.lines));
            o.put("truncated", l.truncated);
          },
          [&](const reply::Line& l) {
            o.put("text", l.text);
            o.put("total", l.total);
            o.put("sha256", l.sha256);
          },
          [&](const ExecOut& e) { put_exec_out(o, e); },
          [&](const BgJob& b) { put_bg_job(o, b); },
          [&](const reply::Jobs& j) { o.put("jobs", json::array_of(j.jobs, bg_job_to_value)); },
          [&](const reply::Browser& b) { o.put("outcome", b.outcome); },
          [&](const reply::Fetched& f) { o.put("outcome", f.outcome); },
          [&](const reply::Uploaded& u) { o.put("outcome", u.outcome); },
          [&](const reply::Planned& p) { o.put("summary", p.summary); },
          [&](const reply::Out& d) { o.put("dir", d.dir); },
          [&](const reply::Files& f) {
            // Each file becomes a two-element array instead of an object: the pair a.csv and 10 is
            // written as ["a.csv",10].
            o.put("files", json::array_of(f.files, [](const auto& p) -> json::Value {
                    return json::Array{p.first, p.second};
                  }));
          },
          [&](const reply::Wrote& w) {
            o.put("path", w.path);
            o.put("lines", w.lines);
            o.put("bytes", w.bytes);
            o.put("sha256", w.sha256);
            o.put("created", w.created);
            o.put("count", w.count);
            o.put("how", w.how);
            // Tests whether a value is present, not whether it is nonzero, so a count of 0 is
            // still written as "before":0.
            if (w.before) o.put("before", *w.before);
            if (w.note) o.put("note", *w.note);
          },
          [&](const reply::Tree& t) {
            o.put("tree", t.tree);
            if (!t.unkept.empty()) o.put("unkept", json::array_of(t.unkept, lost_to_value));
          },
          [&](const reply::Diffs& d) {
            o.put("files", json::array_of(d.files, file_diff_to_value));
          },
          [&](const reply::Undone& u) { o.put("report", undo_report_to_value(u.report)); },
          [&](const reply::Mode& m) {
            o.put("accepted", m.accepted);
            o.put("mode", mode_wire_name(m.mode));
            if (m.note) o.put("note", *m.note);
          },
          [&](const reply::Err& e) {
            o.put("code", err_code_name(e.code));
            o.put("message", e.message);
          },
      },
      r);
}

}  // namespace

// The view points into the static table, so it stays valid after r is gone. r must hold a value,
// since a valueless variant has no index in the table.
std::string_view reply_kind(const Reply& r) {
  return kReplyKinds[r.index()];
}

// The enum value is the index, so the names must follow the declaration order of ErrCode; nothing
// checks this at compile time.
std::string_view err_code_name(ErrCode code) {
  static constexpr std::string_view kNames[] = {"outside", "not_found", "refused", "other"};
  return kNames[static_cast<size_t>(code)];
}

// Relies on the order of Format in the same way.
std::string_view format_name(Format f) {
  static constexpr std::string_view kNames[] = {"markdown", "text", "html"};
  return kNames[static_cast<size_t>(f)];
}

json::Value job_result_to_value(const JobResult& r) {
  json::Object o;
  o.put("id", r.id);
  o.put("reply", reply_to_value(r.reply));
  return o;
}

json::Value reply_to_value(const Reply& r) {
  json::Object o;
  o.put("kind", reply_kind(r));
  put_reply(o, r);
  return o;
}

// With no job and nothing finished the result is an empty object, not null.
json::Value bg_out_to_value(const BgOut& b) {
  json::Object o;
  if (b.job) o.put("job", bg_job_to_value(*b.job));
  if (!b.finished.empty()) o.put("finished", json::array_of(b.finished, bg_job_to_value));
  return o;
}

json::Value bg_job_to_value(const BgJob& b) {
  json::Object o;
  put_bg_job(o, b);
  return o;
}

json::Value undo_report_to_value(const UndoReport& u) {
  json::Object o;
  o.put("conflicts", json::array_of(u.conflicts));
  o.put("locked", json::array_of(u.locked));
  o.put("lost", json::array_of(u.lost, lost_to_value));
  o.put("lost_total", u.lost_total);
  o.put("failed", json::array_of(u.failed, lost_to_value));
  return o;
}

json::Value lost_to_value(const Lost& l) {
  json::Object o;
  o.put("file", l.file);
  o.put("why", l.why);
  return o;
}

json::Value file_diff_to_value(const FileDiff& d) {
  json::Object o;
  o.put("file", d.file);
  o.put("status", d.status);
  o.put("additions", d.additions);
  o.put("deletions", d.deletions);
  if (d.binary) o.put("binary", true);
  return o;
}

// "text" is left out when empty, while an empty "url" or "title" is still written. The optional
// members depend on presence alone, so an error holding an empty string would still appear.
json::Value browser_outcome_to_value(const Outcome& oc) {
  json::Object o;
  o.put("ok", oc.ok);
  o.put("url", oc.url);
  o.put("title", oc.title);
  if (!oc.text.empty()) o.put("text", oc.text);
  if (oc.jpeg_b64) o.put("jpeg_b64", *oc.jpeg_b64);
  o.put("truncated", oc.truncated);
  if (oc.error) o.put("error", *oc.error);
  if (oc.target) o.put("target", *oc.target);
  return o;
}

json::Value fetched_to_value(const Fetched& f) {
  json::Object o;
  o.put("url", f.url);
  o.put("status", f.status);
  o.put("content_type", f.content_type);
  o.put("format", format_name(f.format));
  o.put("output", f.output);
  o.put("bytes", f.bytes);
  o.put("hops", json::array_of(f.hops));
  return o;
}

}  // namespace remote::wire
