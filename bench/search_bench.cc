// The content search over a large real source tree beside ripgrep: a copy of
// /usr/include with six more copies of it nested inside (or the folder named
// by ORVO_SEARCH_TREE). The search is called as the runner's executor calls it
// for a search job, its line limits raised so that it reads the whole tree as
// ripgrep does. Each iteration runs, in turn, ripgrep on one thread with
// its output sorted by path, ripgrep with its own threads, and the search; the
// counters give their median times and processor times, the hit lines of each
// and the search's medians over each ripgrep's, so a run slowed by another
// process on a shared machine moves no figure. ripgrep is told to read hidden
// and ignored files, since the search does too, and is started on its own
// (no shell, its lines counted here), so its processor time is its own. Pin
// the benchmark with taskset: ripgrep then runs on the same processors.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "bench/include_tree.h"
#include "bench/median.h"
#include "os/program.h"
#include "runner/files/search.h"

namespace {

namespace fs = std::filesystem;

// The tree of the other benchmarks with six copies of /usr/include nested
// inside it, one within the other; the folder named by ORVO_SEARCH_TREE as it
// is.
const bench::IncludeTree& tree() {
  static const bench::IncludeTree& t = [] -> const bench::IncludeTree& {
    const bench::IncludeTree& base = bench::include_tree();
    if (base.owned.empty()) return base;
    std::string inner = base.path;
    std::error_code ec;
    for (int k = 1; k <= 6; ++k) {
      inner += "/copy" + std::to_string(k);
      fs::copy("/usr/include", inner, fs::copy_options::recursive | fs::copy_options::skip_symlinks,
               ec);
    }
    return base;
  }();
  return t;
}

const char* const kPatterns[] = {
    "EXPORT_SYMBOL",               // a literal
    "static\\s+inline\\s+\\w+",    // \s and \w
    "(malloc|calloc|realloc)\\(",  // a literal alternation
    "(?i)\\bcopyright\\b",         // a word without regard to case
    "^#\\s*define\\s+[A-Z_]+_H$",  // a pattern ending in $
    "\\p{Greek}+",                 // a Unicode class
    // Without regard to case, with a regular-expression tail.
    "(?i)static\\s+inline\\s+\\w+\\s*\\(", "(?i)#\\s*define\\s+\\w+_max\\b",
    // Words a marker holds, and secret names: the lines that hold them are
    // the ones masking may change.
    "(?i)token", "(?i)password", "(?i)secret",
    "MASKED",  // what every marker holds
    // No literal narrows these: every line is looked at, and only the
    // masking may change one.
    "^\\s*#", "\\w+_\\w+\\(", "[=:]\\s*$", "\\]$", "[0-9a-f]{32}",
    "^\\s*$",  // millions of hits, every one kept
};

// Processor time used so far, in seconds, by this process or by its children
// that have been waited for.
double cpu_s(int who) {
  rusage u{};
  ::getrusage(who, &u);
  const auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

struct Run {
  double seconds = 0, cpu_seconds = 0;
  long hits = 0;
};

// One ripgrep run: its time, its processor time and its hit lines.
Run run_rg(const std::vector<std::string>& flags, const std::string& pattern) {
  orvo::os::Program rg{.path = "rg",
                       .args = {"--no-config", "--hidden", "--no-ignore", "-n"},
                       .err = orvo::os::Stream::Null};
  rg.args.insert(rg.args.end(), flags.begin(), flags.end());
  rg.args.insert(rg.args.end(), {"-e", pattern, tree().path});
  Run out;
  const double children = cpu_s(RUSAGE_CHILDREN);
  const auto start = std::chrono::steady_clock::now();
  auto child = orvo::os::start(rg);
  if (!child) std::abort();
  char buf[1 << 16];
  for (ssize_t n; (n = ::read(child->out.get(), buf, sizeof buf)) > 0;)
    out.hits += std::count(buf, buf + n, '\n');
  if (!orvo::os::reap(child->pid)) std::abort();
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  out.cpu_seconds = cpu_s(RUSAGE_CHILDREN) - children;
  return out;
}

void BM_SearchBesideRipgrep(benchmark::State& state) {
  const std::string pattern = kPatterns[state.range(0)];
  auto paths = orvo::files::workspace_paths(tree().path, "/nonexistent-store");
  if (!paths) {
    state.SkipWithError("no tree");
    return;
  }
  remote::wire::op::Search op{pattern, ".", std::nullopt, 1000000, 2000000000};
  Run rg1, rg;
  size_t hits = 0;
  std::vector<double> rg1_s, rg_s, ours_s, rg1_cpu, rg_cpu, ours_cpu;
  for (auto _ : state) {
    rg1 = run_rg({"-j1", "--sort", "path"}, pattern);
    rg1_s.push_back(rg1.seconds);
    rg1_cpu.push_back(rg1.cpu_seconds);
    rg = run_rg({}, pattern);
    rg_s.push_back(rg.seconds);
    rg_cpu.push_back(rg.cpu_seconds);
    const double self = cpu_s(RUSAGE_SELF);
    const auto start = std::chrono::steady_clock::now();
    const auto reply = orvo::files::search_files(*paths, op, {}, std::chrono::minutes(10));
    ours_s.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    ours_cpu.push_back(cpu_s(RUSAGE_SELF) - self);
    hits = std::get<remote::wire::reply::Lines>(reply).lines.size();
  }
  const double ours = bench::median(ours_s), one = bench::median(rg1_s), many = bench::median(rg_s);
  state.counters["ms"] = ours * 1e3;
  state.counters["rg_j1_ms"] = one * 1e3;
  state.counters["rg_ms"] = many * 1e3;
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["rg_hits"] = static_cast<double>(rg.hits);
  state.counters["to_rg_j1"] = ours / one;
  state.counters["to_rg"] = ours / many;
  // The processor time each spends, which another process's load moves less
  // than the time it takes.
  const double cpu = bench::median(ours_cpu), cpu_one = bench::median(rg1_cpu);
  state.counters["cpu_ms"] = cpu * 1e3;
  state.counters["rg_j1_cpu_ms"] = cpu_one * 1e3;
  state.counters["rg_cpu_ms"] = bench::median(rg_cpu) * 1e3;
  state.counters["cpu_to_rg_j1"] = cpu / cpu_one;
}

}  // namespace

BENCHMARK(BM_SearchBesideRipgrep)
    ->DenseRange(0, static_cast<int64_t>(std::size(kPatterns)) - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(7);
