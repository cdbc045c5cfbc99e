// The content search over a large real source tree beside ripgrep: a copy of
// /usr/include with six more copies of it nested inside (or the folder named
// by ORVO_SEARCH_TREE). Each iteration runs, in turn, ripgrep on one thread with
// its output sorted by path, ripgrep with its own threads, and the search; the
// counters give their median times, the hit lines of each and the search's
// median over each ripgrep's, so a run slowed by another process on a shared
// machine moves no figure. ripgrep is told to read hidden and ignored files,
// since the search does too.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/include_tree.h"
#include "bench/median.h"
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
};

// Processor time used so far, in seconds, by this process or by its children
// that have been waited for.
double cpu_s(int who) {
  rusage u{};
  ::getrusage(who, &u);
  const auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

// ripgrep's time and hit lines.
double run_rg(const std::string& flags, const std::string& pattern, long& hits) {
  const std::string cmd = "rg --no-config --hidden --no-ignore -n " + flags + " -e '" + pattern +
                          "' '" + tree().path + "' | wc -l";
  const auto start = std::chrono::steady_clock::now();
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr || std::fscanf(p, "%ld", &hits) != 1) std::abort();
  ::pclose(p);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SearchBesideRipgrep(benchmark::State& state) {
  const std::string pattern = kPatterns[state.range(0)];
  auto paths = orvo::files::workspace_paths(tree().path, "/nonexistent-store");
  if (!paths) {
    state.SkipWithError("no tree");
    return;
  }
  remote::wire::op::Search op{pattern, ".", std::nullopt, 1000000, 2000000000};
  long rg1_hits = 0, rg_hits = 0;
  size_t hits = 0;
  std::vector<double> rg1, rg, ours, rg_cpu, ours_cpu;
  for (auto _ : state) {
    rg1.push_back(run_rg("-j1 --sort path", pattern, rg1_hits));
    const double children = cpu_s(RUSAGE_CHILDREN);
    rg.push_back(run_rg("", pattern, rg_hits));
    rg_cpu.push_back(cpu_s(RUSAGE_CHILDREN) - children);
    const double self = cpu_s(RUSAGE_SELF);
    const auto start = std::chrono::steady_clock::now();
    const auto reply = orvo::files::search_files(*paths, op, {}, std::chrono::minutes(10));
    ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    ours_cpu.push_back(cpu_s(RUSAGE_SELF) - self);
    hits = std::get<remote::wire::reply::Lines>(reply).lines.size();
  }
  const double ours_s = bench::median(ours), rg1_s = bench::median(rg1), rg_s = bench::median(rg);
  state.counters["ms"] = ours_s * 1e3;
  state.counters["rg_j1_ms"] = rg1_s * 1e3;
  state.counters["rg_ms"] = rg_s * 1e3;
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["rg_hits"] = static_cast<double>(rg_hits);
  state.counters["to_rg_j1"] = ours_s / rg1_s;
  state.counters["to_rg"] = ours_s / rg_s;
  // The processor time each spends, which another process's load moves less
  // than the time it takes (ripgrep's includes its shell and the line count).
  state.counters["cpu_ms"] = bench::median(ours_cpu) * 1e3;
  state.counters["rg_cpu_ms"] = bench::median(rg_cpu) * 1e3;
}

}  // namespace

BENCHMARK(BM_SearchBesideRipgrep)
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(7);
