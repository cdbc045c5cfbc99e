/*
 * Checks the lines a job shows its user: progress_line, which announces a job or stays silent, and
 * exec_summary, which sums up how a command ended. Both are tested with tables of hand-built
 * values, so no server or command is run.
 */
#include "runner/connect/job.h"

#include <gtest/gtest.h>

#include "remote/texts/labels.h"

namespace orvo::connect {
namespace {

namespace wire = remote::wire;

wire::Op undo(bool apply, size_t items) {
  wire::snap::Undo u;
  u.apply = apply;
  // The items are all alike, because the cases differ just in how many there are and in apply.
  u.plan.items.resize(items, wire::UndoItem{"a.txt", 1, {}, {}});
  return wire::op::Snapshot{u};
}

TEST(JobLines, OnlyJobsWorthAnnouncingGetAProgressLine) {
  // A file read in pieces is announced at 0 and not again at 4096, and an undo needs both apply
  // and at least one item.
  struct Case {
    const char* what;
    wire::Op op;
    bool line;
  } cases[] = {
      {"read", wire::op::Read{"a.txt", 10}, true},
      {"first piece", wire::op::ReadBytes{"a.png", 0}, true},
      {"later piece", wire::op::ReadBytes{"a.png", 4096}, false},
      {"set_mode", wire::op::SetMode{remote::Mode::Ask}, false},
      {"raise_mode", wire::op::RaiseMode{remote::Mode::Auto, "kim"}, false},
      {"notice", wire::op::Notice{"hi"}, false},
      {"track", wire::op::Snapshot{wire::snap::Track{}}, false},
      {"files", wire::op::Snapshot{wire::snap::Files{"a", "b"}}, false},
      {"diff", wire::op::Snapshot{wire::snap::Diff{"a", "b", {}}}, false},
      {"patch", wire::op::Snapshot{wire::snap::Patch{"a", "b", "p"}}, false},
      {"restore", wire::op::Snapshot{wire::snap::Restore{}}, true},
      {"undo dry run", undo(false, 2), false},
      {"undo of nothing", undo(true, 0), false},
      {"undo", undo(true, 2), true},
  };
  for (const Case& c : cases) {
    auto line = progress_line(c.op, "/w");
    EXPECT_EQ(line.has_value(), c.line) << c.what;
    if (line) {
      EXPECT_EQ(*line, "  - " + remote::op_label(c.op)) << c.what;
    }
  }
}

TEST(JobLines, LabelsShowPathsInsideTheFolderAsRelative) {
  // The folder is taken off in both places: "/w/src/x" shows as "src/x" even though it is the text
  // searched for, and "/w/src" shows as "src".
  wire::Op op = wire::op::Search{"/w/src/x", "/w/src", std::nullopt, 5, 10};
  EXPECT_EQ(progress_line(op, "/w"), "  - 검색 `src/x` (src)");
  // Only the folder followed by a separator goes: a sibling keeps its name.
  EXPECT_EQ(progress_line(wire::op::Read{"/wide/a", 1}, "/w"), "  - 읽기 /wide/a");
}

wire::BgJob running_job(bool running) {
  wire::BgJob job;
  job.id = 3;
  job.running = running;
  return job;
}

TEST(JobLines, CommandSummaries) {
  // Starts from a default ExecOut, so each row states just the fields that matter to it.
  auto out = [](auto change) {
    wire::ExecOut o;
    change(o);
    return o;
  };
  // Several rows fix which field wins: a refusal beats a timeout, and a timeout beats an exit
  // code. Times are rounded to a tenth of a second, so 1234 ms gives 1.2, 49 ms gives 0.0 and
  // 61999 ms gives 62.0.
  struct Case {
    wire::ExecOut out;
    const char* line;
  } cases[] = {
      {out([](auto& o) { o.exit = 2, o.elapsed_ms = 1234; }), "    끝(exit 2, 1.2초)"},
      {out([](auto& o) { o.exit = -1, o.elapsed_ms = 49; }), "    끝(exit -1, 0.0초)"},
      {out([](auto& o) { o.exit = 0, o.elapsed_ms = 61999; }), "    끝(exit 0, 62.0초)"},
      {out([](auto& o) { o.exit = 1, o.timed_out = true; }), "    시간 초과로 멈춤"},
      {out([](auto& o) { o.refused = "규칙", o.timed_out = true; }), "    거부: 규칙"},
      {out([](auto& o) {
         o.bg = wire::BgOut{running_job(true), {}};
       }),
       "    백그라운드 bg-3 실행 중"},
      {out([](auto& o) {
         // A background job that is no longer running and has no exit code reads the same as an
         // empty result.
         o.bg = wire::BgOut{running_job(false), {}};
       }),
       "    신호로 끝남"},
      {out([](auto&) {}), "    신호로 끝남"},
  };
  for (const Case& c : cases) EXPECT_EQ(exec_summary(c.out), c.line);
}

}  // namespace
}  // namespace orvo::connect
