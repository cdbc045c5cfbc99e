/*
 * Pins down the exact JSON text of the reply writers, so a renamed member, a changed omission rule
 * or a shifted kind name fails a comparison. Replies are built by hand, converted to values and
 * printed, mostly in compact form. Expected texts list members in name order, whatever order the
 * writers put them in, which is why "kind" often stands in the middle. Separate tests cover the
 * kind names, the job result wrapper and the nested records that leave members out.
 */
#include "remote/wire/reply.h"

#include <gtest/gtest.h>

#include "base/json/test_support.h"

namespace remote::wire {
namespace {

using json::test_support::parsed;

// Takes the whole path from variant to text, so a case covers the kind lookup, the visitor and the
// nested converters together.
std::string text_of(const Reply& r) {
  return json::to_compact_text(reply_to_value(r));
}

// A job with its optional parts unset: exit is empty, stopped and truncated are false and output
// is empty. Its text shows "exit":null and none of the other three.
BgJob running_job() {
  BgJob b;
  b.id = 3;
  b.pid = 4242;
  b.cmd = "npm run dev";
  b.running = true;
  b.elapsed_ms = 1500;
  return b;
}

// Each kind appears at least once, and those with optional members mostly appear both with and
// without them. The larger records are filled in first because only a few of their members differ
// from the defaults.
TEST(ReplyToValue, EveryKind) {
  ExecOut ok;
  ok.exit = 0;
  ok.stdout_text = "ok";
  ok.elapsed_ms = 12;
  // A negative exit code must keep its sign, and the Korean text must come out as it is, not as
  // escape sequences.
  ExecOut refused;
  refused.refused = "막힌 명령입니다";
  refused.exit = -1;
  ExecOut with_bg;
  with_bg.timed_out = true;
  with_bg.truncated = true;
  // The job is present and the finished list is empty, so "bg" holds "job" alone. The command's
  // own exit was never set and prints as null, separately from the null inside the job.
  with_bg.bg = BgOut{running_job(), {}};
  // The counterpart of the running job: every member that can be left out is now set, so all must
  // appear. The tab in the output has to be printed as the escape \t.
  BgJob ended = running_job();
  ended.running = false;
  ended.exit = 2;
  ended.stopped = true;
  ended.output = "x\ty";
  ended.truncated = true;
  // Only two of the lists are filled; "locked" and "failed" must still be written as empty arrays,
  // since a report leaves nothing out.
  UndoReport report;
  report.conflicts = {"a"};
  report.lost = {{"b", "gone"}};
  report.lost_total = 1;
  Outcome page;
  page.ok = true;
  page.url = "https://x";
  page.title = "T";

  // Wrote is tried with before absent, 0 and 1, which separates a missing value from a zero one.
  // The fetched case passes members in the order z, a and expects a, z, showing that a ready-made
  // value is nested unchanged apart from the order of its names.
  const std::pair<Reply, std::string> cases[] = {
      {reply::Done{}, R"({"kind":"done"})"},
      {reply::Text{"hi", true}, R"({"kind":"text","text":"hi","truncated":true})"},
      {reply::Bytes{"AAEC", 3}, R"({"b64":"AAEC","kind":"bytes","total":3})"},
      {reply::Lines{{"a", "b"}, false}, R"({"kind":"lines","lines":["a","b"],"truncated":false})"},
      {reply::Line{std::nullopt, 4, "ab"},
       R"({"kind":"line","sha256":"ab","text":null,"total":4})"},
      {reply::Line{"x", 4, "ab"}, R"({"kind":"line","sha256":"ab","text":"x","total":4})"},
      {ok, R"({"elapsed_ms":12,"exit":0,"kind":"exec","refused":null,"stderr":"","stdout":"ok",)"
           R"("timed_out":false,"truncated":false})"},
      {refused,
       R"({"elapsed_ms":0,"exit":-1,"kind":"exec","refused":"막힌 명령입니다","stderr":"",)"
       R"("stdout":"","timed_out":false,"truncated":false})"},
      {with_bg,
       R"({"bg":{"job":{"cmd":"npm run dev","elapsed_ms":1500,"exit":null,"id":3,"pid":4242,)"
       R"("running":true}},"elapsed_ms":0,"exit":null,"kind":"exec","refused":null,"stderr":"",)"
       R"("stdout":"","timed_out":true,"truncated":true})"},
      {running_job(),
       R"({"cmd":"npm run dev","elapsed_ms":1500,"exit":null,"id":3,"kind":"job","pid":4242,)"
       R"("running":true})"},
      {ended,
       R"({"cmd":"npm run dev","elapsed_ms":1500,"exit":2,"id":3,"kind":"job","output":"x\ty",)"
       R"("pid":4242,"running":false,"stopped":true,"truncated":true})"},
      {reply::Jobs{}, R"({"jobs":[],"kind":"jobs"})"},
      {reply::Browser{browser_outcome_to_value(page)},
       R"({"kind":"browser","outcome":{"ok":true,"title":"T","truncated":false,)"
       R"("url":"https://x"}})"},
      {reply::Fetched{parsed(R"({"z":1,"a":[2.5]})")},
       R"({"kind":"fetched","outcome":{"a":[2.5],"z":1}})"},
      {reply::Uploaded{parsed(R"({"files":3})")}, R"({"kind":"uploaded","outcome":{"files":3}})"},
      {reply::Planned{parsed("null")}, R"({"kind":"planned","summary":null})"},
      {reply::Out{"C:/run/7"}, R"({"dir":"C:/run/7","kind":"out"})"},
      {reply::Files{}, R"({"files":[],"kind":"files"})"},
      {reply::Files{{{"a.csv", 10}, {"b.md", 0}}},
       R"({"files":[["a.csv",10],["b.md",0]],"kind":"files"})"},
      {reply::Wrote{"a.txt", 2, 10, "ab", true, 1, "exact", std::nullopt},
       R"({"bytes":10,"count":1,"created":true,"how":"exact","kind":"wrote","lines":2,)"
       R"("path":"a.txt","sha256":"ab"})"},
      {reply::Wrote{"a.txt", 2, 10, "ab", false, 1, "exact", 0},
       R"({"before":0,"bytes":10,"count":1,"created":false,"how":"exact","kind":"wrote",)"
       R"("lines":2,"path":"a.txt","sha256":"ab"})"},
      {reply::Wrote{"a.txt", 2, 10, "ab", false, 0, "", 1, "split"},
       R"({"before":1,"bytes":10,"count":0,"created":false,"how":"","kind":"wrote","lines":2,)"
       R"("note":"split","path":"a.txt","sha256":"ab"})"},
      {reply::Tree{}, R"({"kind":"tree","tree":null})"},
      {reply::Tree{"t1"}, R"({"kind":"tree","tree":"t1"})"},
      {reply::Tree{"t1", {{"big.bin", "unreadable"}}},
       R"({"kind":"tree","tree":"t1","unkept":[{"file":"big.bin","why":"unreadable"}]})"},
      {reply::Diffs{{{"a", "modified", 1, 2, false}, {"b.png", "added", 0, 0, true}}},
       R"({"files":[{"additions":1,"deletions":2,"file":"a","status":"modified"},)"
       R"({"additions":0,"binary":true,"deletions":0,"file":"b.png","status":"added"}],)"
       R"("kind":"diffs"})"},
      {reply::Undone{report},
       R"({"kind":"undone","report":{"conflicts":["a"],"failed":[],"locked":[],)"
       R"("lost":[{"file":"b","why":"gone"}],"lost_total":1}})"},
      {reply::Mode{true, Mode::Allowlist, std::nullopt},
       R"({"accepted":true,"kind":"mode","mode":"allowlist"})"},
      {reply::Mode{false, Mode::ReadOnly, "why"},
       R"({"accepted":false,"kind":"mode","mode":"read_only","note":"why"})"},
      {reply::Err{ErrCode::NotFound, "없음"},
       R"({"code":"not_found","kind":"err","message":"없음"})"},
      {reply::Err{ErrCode::Outside, "x"}, R"({"code":"outside","kind":"err","message":"x"})"},
      {reply::Err{ErrCode::Refused, "x"}, R"({"code":"refused","kind":"err","message":"x"})"},
      {reply::Err{ErrCode::Other, "x"}, R"({"code":"other","kind":"err","message":"x"})"},
  };
  // The kind is printed on failure to tell which case broke.
  for (const auto& [r, want] : cases) EXPECT_EQ(text_of(r), want) << reply_kind(r);
}

// Guards the pairing of names and alternatives, which the compile-time check on their number
// cannot see. Default-constructed replies are enough, because the kind depends only on which
// alternative is held.
TEST(ReplyToValue, EveryKindHasItsName) {
  const std::pair<Reply, const char*> cases[] = {
      {reply::Done{}, "done"},
      {reply::Text{}, "text"},
      {reply::Bytes{}, "bytes"},
      {reply::Lines{}, "lines"},
      {reply::Line{}, "line"},
      {ExecOut{}, "exec"},
      {BgJob{}, "job"},
      {reply::Jobs{}, "jobs"},
      {reply::Browser{}, "browser"},
      {reply::Fetched{}, "fetched"},
      {reply::Uploaded{}, "uploaded"},
      {reply::Planned{}, "planned"},
      {reply::Out{}, "out"},
      {reply::Files{}, "files"},
      {reply::Wrote{}, "wrote"},
      {reply::Tree{}, "tree"},
      {reply::Diffs{}, "diffs"},
      {reply::Undone{}, "undone"},
      {reply::Mode{}, "mode"},
      {reply::Err{}, "err"},
  };
  for (const auto& [r, want] : cases) {
    // The pointer from find leads into the temporary value, which lives until the comparison has
    // finished; storing the pointer for a later statement would leave it dangling.
    EXPECT_EQ(*reply_to_value(r).find("kind"), json::Value(want));
  }
}

// Checks the wrapper in both layouts: the reply is nested under "reply", not merged with the id.
TEST(JobResultToValue, PrettyBody) {
  EXPECT_EQ(json::to_pretty_text(job_result_to_value({7, reply::Done{}})),
            "{\n  \"id\": 7,\n  \"reply\": {\n    \"kind\": \"done\"\n  }\n}");
  // The id is the largest uint64_t, 2^64 - 1. It must be printed digit for digit; passing through
  // a double would round it up to 18446744073709551616.
  EXPECT_EQ(json::to_compact_text(job_result_to_value(
                {18446744073709551615u, reply::Err{ErrCode::Other, "missing field `id`"}})),
            R"({"id":18446744073709551615,"reply":{"code":"other","kind":"err",)"
            R"("message":"missing field `id`"}})");
}

// Covers the records directly, including cases the replies above do not reach: an empty background
// result, a finished list without a job, and a browser outcome with all its optional members set.
TEST(NestedRecords, OmissionRules) {
  EXPECT_EQ(json::to_compact_text(bg_out_to_value(BgOut{})), "{}");
  BgOut finished;
  finished.finished = {running_job()};
  EXPECT_EQ(json::to_compact_text(bg_out_to_value(finished)),
            R"({"finished":[{"cmd":"npm run dev","elapsed_ms":1500,"exit":null,"id":3,)"
            R"("pid":4242,"running":true}]})");

  // ok and title keep their defaults and must still be written, as false and an empty string,
  // beside the optional members.
  Outcome full;
  full.url = "u";
  full.text = "body";
  full.jpeg_b64 = "/9j/";
  full.error = "e";
  full.target = "t";
  EXPECT_EQ(json::to_compact_text(browser_outcome_to_value(full)),
            R"({"error":"e","jpeg_b64":"/9j/","ok":false,"target":"t","text":"body",)"
            R"("title":"","truncated":false,"url":"u"})");

  Fetched page{"https://a/b", 200, "text/html", Format::Markdown, "# A", 12, {"https://a"}};
  EXPECT_EQ(json::to_compact_text(fetched_to_value(page)),
            R"({"bytes":12,"content_type":"text/html","format":"markdown",)"
            R"("hops":["https://a"],"output":"# A","status":200,"url":"https://a/b"})");
  // Markdown is covered by the page above; these two complete the formats.
  EXPECT_EQ(format_name(Format::Html), "html");
  EXPECT_EQ(format_name(Format::Text), "text");
}

}  // namespace
}  // namespace remote::wire
