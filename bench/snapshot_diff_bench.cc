// Comparing two snapshots of a 20,000-file folder, outside git and in a git
// work tree: the change list, the diff rows of every changed path and the
// patch of one file, each asked a second time on the same pair, beside git
// answering the same question between two commits of the same two trees
// ("git diff --stat", "git diff -- <path>"). Each iteration times ours and
// git's one after the other, so that both see the same machine load; the
// counters are the medians. The trees are made once per run under $TMPDIR
// and removed at exit.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/median.h"
#include "snapshot/changes.h"
#include "snapshot/local/context.h"
#include "snapshot/local/record_cache.h"
#include "snapshot/local/track.h"

namespace {

namespace fs = std::filesystem;
using bench::median;
using snapshot::local::clear_record_cache;
using snapshot::local::SnapshotContext;

constexpr int kFiles = 20'000;
// Every kEvery-th file is edited between the two snapshots; a few are added
// and removed as well.
constexpr int kEvery = 200;
const std::string kPatched = "d0/e0/f0/file0.txt";

std::string text_for(int i, int version) {
  std::string out;
  for (int line = 0; line < 40; ++line) {
    out += "file " + std::to_string(i) + " line " + std::to_string(line) + " v" +
           std::to_string(line % 7 == 0 ? version : 0) + "\n";
  }
  return out;
}

fs::path file_path(const std::string& work, int i) {
  return fs::path(work) / ("d" + std::to_string(i % 40)) / ("e" + std::to_string(i % 200 / 40)) /
         ("f" + std::to_string(i % 1000)) / ("file" + std::to_string(i) + ".txt");
}

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

void run(const std::string& work, const std::string& command) {
  const std::string line = "cd '" + work + "' && " + command + " >/dev/null 2>&1";
  if (std::system(line.c_str()) != 0) abort();
}

struct Pair {
  std::string root, work, base;
  std::string from, to;  // our two record ids
  std::vector<std::string> changed;
  std::optional<SnapshotContext> ctx;

  explicit Pair(bool in_git) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp ? tmp : "/tmp") + "/orvo-snapdiff-bench-XXXXXX";
    root = mkdtemp(pattern.data());
    work = root + "/work";
    base = root + "/store";
    for (int i = 0; i < kFiles; ++i) write_file(file_path(work, i), text_for(i, 0));
    // Outside git, the git side keeps its repository outside the folder, so
    // that our snapshots see a plain folder; in git, ours go to the private
    // store of the same repository.
    const std::string git =
        in_git ? std::string("git") : "git --git-dir='" + root + "/repo.git' --work-tree=.";
    run(work, git + " init -q && " + git + " add -A && " + git +
                  " -c user.name=b -c user.email=b@b commit -qm a && " + git + " tag a");
    ctx = snapshot::local::open_folder(base, work, {});
    from = *snapshot::local::track(*ctx);

    for (int i = 0; i < kFiles; i += kEvery) write_file(file_path(work, i), text_for(i, 1));
    for (int i = 1; i < kFiles; i += 4 * kEvery) fs::remove(file_path(work, i));
    for (int i = 0; i < 25; ++i) {
      write_file(fs::path(work) / "new" / ("n" + std::to_string(i) + ".txt"), text_for(i, 2));
    }
    run(work, git + " add -A && " + git + " -c user.name=b -c user.email=b@b commit -qm b && " +
                  git + " tag b");
    to = *snapshot::local::track(*ctx);
    changed = *snapshot::local::list_changed_files(*ctx, from, to);
    git_cmd = git;
  }
  ~Pair() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::string git_cmd;
};

Pair& pair(bool in_git) {
  if (in_git) {
    static Pair p(true);
    return p;
  }
  static Pair p(false);
  return p;
}

double millis_of(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// Times ours (after a first, untimed call on the same pair) and the git
// command alternately; reports both medians and their ratio.
void side_by_side(benchmark::State& state, Pair& p, const std::function<bool()>& ours,
                  const std::string& git_args) {
  // The first call reads and decodes both records: what every call cost
  // before they were kept.
  clear_record_cache();
  bool first_ok = false;
  const double first = millis_of([&] { first_ok = ours(); });
  if (!first_ok) {
    state.SkipWithError("first call failed");
    return;
  }
  std::vector<double> ours_ms, git_ms;
  bool ok = true;
  for (auto _ : state) {
    ours_ms.push_back(millis_of([&] { ok = ours() && ok; }));
    git_ms.push_back(millis_of([&] { run(p.work, p.git_cmd + " " + git_args); }));
  }
  if (!ok) state.SkipWithError("a call failed");
  const double o = median(ours_ms), g = median(git_ms);
  state.counters["first_ms"] = first;
  state.counters["ours_ms"] = o;
  state.counters["git_ms"] = g;
  state.counters["ratio"] = g > 0 ? o / g : 0;
}

void BM_Files(benchmark::State& state, bool in_git) {
  Pair& p = pair(in_git);
  side_by_side(
      state, p,
      [&] {
        auto names = snapshot::local::list_changed_files(*p.ctx, p.from, p.to);
        return names && !names->empty();
      },
      "diff --stat a b");
}

void BM_Diff(benchmark::State& state, bool in_git) {
  Pair& p = pair(in_git);
  side_by_side(
      state, p,
      [&] {
        auto rows = snapshot::local::diff_records(*p.ctx, p.from, p.to, p.changed);
        return rows && !rows->empty();
      },
      "diff --stat a b");
}

void BM_Patch(benchmark::State& state, bool in_git) {
  Pair& p = pair(in_git);
  side_by_side(
      state, p,
      [&] {
        auto patch = snapshot::local::file_patch(*p.ctx, p.from, p.to, kPatched);
        return patch && !patch->empty();
      },
      "diff a b -- " + kPatched);
}

BENCHMARK_CAPTURE(BM_Files, plain, false)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Diff, plain, false)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Patch, plain, false)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Files, git, true)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Diff, git, true)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Patch, git, true)->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace
