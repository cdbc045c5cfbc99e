// The ignore test as a snapshot makes it: 20,000 file paths three or four
// folders deep against about 50 typical rules (a root ".gitignore" and two
// inner ones), each path asked once. Also one long path against many rules,
// the shape that costs most per call.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "snapshot/ignore/rules.h"

namespace {

namespace ig = snapshot::ignore;

constexpr std::string_view kRootRules = R"(# build output
/build/
/dist/
*.o
*.a
*.so
*.exe
*.class
*.tmp
*.bak
*~
.env
.env.*
!.env.example
*.min.js
*.map
/coverage/
/out/
**/generated/**
docs/_build/
*.egg-info/
.DS_Store
npm-debug.log*
yarn-error.log*
/vendor/
*.sqlite
*.db
!schema.db
/secrets/
**/fixtures/big/
*.[oa]
*.sw[op]
tags
TAGS
cscope.*
.idea/
.vscode/
*.iml
__pycache__/
*.py[cod]
)";

ig::IgnoreRules make_rules() {
  ig::IgnoreRules rules = ig::new_ignore_rules("/nonexistent-bench-root");
  for (auto [base, text] : {std::pair<std::string_view, std::string_view>{"", kRootRules},
                            {"d3", "*.gen.c\n!keep.gen.c\n/local/\n"},
                            {"d7/e2", "*.txt\n!important.txt\nscratch/\n**/cache\n"}}) {
    std::ranges::move(ig::parse_ignore_text(base, text), std::back_inserter(rules.rules));
  }
  return rules;
}

std::vector<std::string> make_paths() {
  static const char* kExt[] = {".c", ".h", ".txt", ".o", ".py", ".js", ".md", ".tmp"};
  std::vector<std::string> paths;
  for (int i = 0; i < 20'000; ++i) {
    std::string p = "d" + std::to_string(i % 40) + "/e" + std::to_string(i % 200 / 40) + "/f" +
                    std::to_string(i % 1000);
    if (i % 3 == 0) p += "/g" + std::to_string(i % 7);
    p += "/file" + std::to_string(i) + kExt[i % 8];
    paths.push_back(std::move(p));
  }
  return paths;
}

void BM_SnapshotPaths(benchmark::State& state) {
  const ig::IgnoreRules rules = make_rules();
  const std::vector<std::string> paths = make_paths();
  size_t ignored = 0;
  for (auto _ : state) {
    for (const std::string& p : paths) ignored += ig::is_ignored(rules, p, false) ? 1 : 0;
  }
  benchmark::DoNotOptimize(ignored);
  state.counters["rules"] = static_cast<double>(rules.rules.size());
}
BENCHMARK(BM_SnapshotPaths)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly();

// n rules "r<i>x" against a path of n components "c<i>"; nothing matches.
void BM_LongPathManyRules(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  ig::IgnoreRules rules = ig::new_ignore_rules("/nonexistent-bench-root");
  std::string text;
  std::string path;
  for (size_t i = 0; i < n; ++i) {
    text += "r" + std::to_string(i) + "*x\n";
    path += (i ? "/c" : "c") + std::to_string(i);
  }
  rules.rules = ig::parse_ignore_text("", text);
  for (auto _ : state) benchmark::DoNotOptimize(ig::is_ignored(rules, path, false));
}
BENCHMARK(BM_LongPathManyRules)
    ->Arg(16)
    ->Arg(64)
    ->Arg(256)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

}  // namespace
