// Snapshot timings on a generated tree of 20,000 files (about 200 MB, mixed
// sizes): the first and the second (unchanged) snapshot, outside git and in a
// git work tree, beside "git add -A && git write-tree" with a scratch index.
// The tree is made once per run under $TMPDIR and removed at exit.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "snapshot/local/context.h"
#include "snapshot/local/track.h"

namespace {

namespace fs = std::filesystem;

struct Tree {
  std::string root;
  std::string work;

  Tree() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp ? tmp : "/tmp") + "/orvo-track-bench-XXXXXX";
    root = mkdtemp(pattern.data());
    work = root + "/work";
    std::mt19937_64 rng(17);
    std::string chunk(1 << 20, '\0');
    for (char& c : chunk) c = static_cast<char>('a' + rng() % 26);
    for (int i = 0; i < 20'000; ++i) {
      const fs::path dir = fs::path(work) / ("d" + std::to_string(i % 40)) /
                           ("e" + std::to_string(i % 200 / 40)) / ("f" + std::to_string(i % 1000));
      fs::create_directories(dir);
      // Mostly small files, a few large ones: about 10 KB on average.
      const uint64_t roll = rng() % 1000;
      const size_t size = roll < 990 ? 200 + rng() % 8'000 : 100'000 + rng() % 600'000;
      std::ofstream out(dir / ("file" + std::to_string(i) + ".txt"), std::ios::binary);
      out << i << '\n';
      out.write(chunk.data() + rng() % (chunk.size() - size), static_cast<std::streamsize>(size));
    }
  }
  ~Tree() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::string base(const std::string& name) const { return root + "/" + name; }
  void run(const std::string& command) const {
    const std::string line = "cd '" + work + "' && " + command + " >/dev/null 2>&1";
    if (std::system(line.c_str()) != 0) abort();
  }
};

Tree& tree() {
  static Tree t;
  return t;
}

void time_track(benchmark::State& state, const std::string& base, bool warm) {
  const auto ctx = snapshot::local::open_folder(tree().base(base), tree().work, {});
  if (warm && !snapshot::local::track(ctx)) state.SkipWithError("first snapshot failed");
  for (auto _ : state) {
    if (!warm) {
      state.PauseTiming();
      fs::remove_all(tree().base(base));
      fs::create_directories(tree().base(base));
      state.ResumeTiming();
    }
    if (!snapshot::local::track(ctx)) state.SkipWithError("snapshot failed");
  }
}

void BM_PlainFirst(benchmark::State& state) {
  time_track(state, "plain", false);
}
void BM_PlainUnchanged(benchmark::State& state) {
  time_track(state, "plain", true);
}
void BM_GitFirst(benchmark::State& state) {
  tree().run("git init -q");
  time_track(state, "git", false);
}
void BM_GitUnchanged(benchmark::State& state) {
  time_track(state, "git", true);
}
// Each run starts from an empty object folder as well as an empty index, as
// a first snapshot starts from an empty store: git writes every object again
// instead of finding it from the run before.
void BM_GitAddWriteTree(benchmark::State& state) {
  const std::string index = tree().root + "/scratch-index";
  const std::string objects = tree().root + "/scratch-objects";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(index);
    fs::remove_all(objects);
    fs::create_directories(objects);
    state.ResumeTiming();
    tree().run("GIT_INDEX_FILE='" + index + "' GIT_OBJECT_DIRECTORY='" + objects +
               "' sh -c 'git add -A && git write-tree'");
  }
}

BENCHMARK(BM_PlainFirst)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainUnchanged)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GitFirst)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GitUnchanged)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GitAddWriteTree)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
