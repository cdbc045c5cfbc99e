// The upload's collection of a real source tree (a copy of /usr/include, see
// include_tree.h), masked and hashed as for a transfer, beside its anchor:
// listing the same tree with `rg --files` plus masking the same bytes with
// mask_text, one file at a time. BM_Collect reports ratio_to_anchor, its time
// over the sum of the two others.
//
// BM_UploadCommand runs the whole `orvo upload --yes` (the program built
// beside the bench, or ORVO_BIN) of a git repository of 38,000 files (copies
// of /usr/include, committed; or the repository named by ORVO_UPLOAD_REPO) to
// the in-process test server, and beside it `git archive HEAD | gzip` of the
// same repository, in turns (ORVO_UPLOAD_ROUNDS rounds, 5 by default, the one
// going first alternating); it reports the medians and their ratio, and as
// its label a digest of every file the server received, to compare the
// output of two builds.
#include <benchmark/benchmark.h>
#include <fcntl.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/fd.h"
#include "base/sha256.h"
#include "bench/include_tree.h"
#include "bench/median.h"
#include "client/session.h"
#include "folders/upload/collect.h"
#include "folders/upload/file_text.h"
#include "mask/text.h"
#include "testing/process.h"
#include "testing/server.h"
#include "testing/upload_routes.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double rg_seconds = 0;
double mask_seconds = 0;

double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_RgFiles(benchmark::State& state) {
  const std::string cmd = "rg --no-config --files '" + bench::include_tree().path + "' | wc -l";
  long files = 0;
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr || std::fscanf(p, "%ld", &files) != 1) state.SkipWithError("rg failed");
    if (p != nullptr) ::pclose(p);
    total += since(start);
  }
  rg_seconds = total / static_cast<double>(state.iterations());
  state.counters["files"] = static_cast<double>(files);
}

void BM_MaskSameBytes(benchmark::State& state) {
  std::vector<std::string> contents;
  uint64_t bytes = 0;
  for (const auto& e : fs::recursive_directory_iterator(bench::include_tree().path)) {
    if (!e.is_regular_file()) continue;
    const fdio::Fd fd(::open(e.path().c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) continue;
    if (auto text = orvo::upload::read_held(fd.get(), e.file_size(), uint64_t{1} << 30)) {
      bytes += text->size();
      contents.push_back(std::move(*text));
    }
  }
  double total = 0;
  size_t masked = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (const std::string& text : contents) masked += mask::mask_text(text).count;
    total += since(start);
  }
  mask_seconds = total / static_cast<double>(state.iterations());
  benchmark::DoNotOptimize(masked);
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}

void BM_Collect(benchmark::State& state) {
  orvo::upload::CollectOptions options;
  uint64_t files = 0, bytes = 0;
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto scan = orvo::upload::collect_files(bench::include_tree().path, options,
                                            orvo::upload::discard_entry);
    total += since(start);
    if (!scan) {
      state.SkipWithError("collection failed");
      return;
    }
    files = scan->files;
    bytes = scan->bytes;
  }
  state.counters["files"] = static_cast<double>(files);
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  if (rg_seconds > 0 && mask_seconds > 0)
    state.counters["ratio_to_anchor"] =
        total / static_cast<double>(state.iterations()) / (rg_seconds + mask_seconds);
}

constexpr size_t kRepoFiles = 38'000;

[[noreturn]] void give_up(const std::string& why) {
  std::fprintf(stderr, "upload_bench: %s\n", why.c_str());
  std::abort();
}

std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A committed repository of kRepoFiles files: /usr/include copied over and
// over (links left out) until there are that many.
struct UploadRepo {
  testing_support::TempDir owned;
  std::string path;

  UploadRepo() {
    if (const char* given = std::getenv("ORVO_UPLOAD_REPO")) {
      path = given;
      return;
    }
    path = owned.file("repo");
    size_t files = 0;
    for (int copy = 0; files < kRepoFiles; ++copy) {
      const fs::path into = fs::path(path) / ("copy" + std::to_string(copy));
      for (auto it = fs::recursive_directory_iterator("/usr/include");
           it != fs::recursive_directory_iterator() && files < kRepoFiles; ++it) {
        if (!it->is_regular_file() || it->is_symlink()) continue;
        const fs::path to = into / fs::relative(it->path(), "/usr/include");
        fs::create_directories(to.parent_path());
        fs::copy_file(it->path(), to);
        ++files;
      }
    }
    const std::string q = shell_quote(path);
    const std::string made = "cd " + q +
                             " && git init -q && git add -A && git -c user.name=bench "
                             "-c user.email=bench@example.com commit -qm tree";
    if (std::system(made.c_str()) != 0) give_up("could not make the repository");
  }
};

std::string orvo_program() {
  if (const char* given = std::getenv("ORVO_BIN")) return given;
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "orvo").string();
}

double seconds_of(const std::function<void()>& run) {
  const auto start = Clock::now();
  run();
  return since(start);
}

// SHA-256 over every file the server received, in path order: path, a 0
// byte, text, a 0 byte.
std::string received_digest(const testing_support::TestServer& server) {
  const std::map<std::string, std::string> files = testing_support::uploaded_files(server);
  orvo::util::Sha256 h;
  for (const auto& [path, text] : files) {
    h.update(path);
    h.update(std::string_view("\0", 1));
    h.update(text);
    h.update(std::string_view("\0", 1));
  }
  return std::to_string(files.size()) + " files, " + h.hex_digest().substr(0, 16);
}

void BM_UploadCommand(benchmark::State& state) {
  const UploadRepo repo;
  testing_support::TestServer server;
  server.on("GET", "/api/projects",
            testing_support::json_answer(R"([{"id":12,"name":"bench","kind":"personal"}])"));
  server.on("POST", "/api/namespaces", testing_support::json_answer(R"({"namespace_id":5})"));
  testing_support::serve_uploads(server);
  testing_support::TempDir config, data;
  config.write("session.json",
               orvo::client::session_to_text(
                   {server.url(), "orvo_session=bench", "bench", 1700000000, false, {}}));
  testing_support::ProcessOptions options;
  options.env = {{"ORVO_CONFIG_DIR", config.path()}, {"ORVO_DATA_DIR", data.path()},
                 {"ORVO_HOST_NAME", "bench"},        {"HTTP_PROXY", std::nullopt},
                 {"http_proxy", std::nullopt},       {"ALL_PROXY", std::nullopt},
                 {"all_proxy", std::nullopt}};
  options.timeout_seconds = 3600;
  const std::string orvo = orvo_program();
  const std::vector<std::string> args = {"upload", repo.path, "--project", "12", "--yes"};
  const std::string anchor =
      "cd " + shell_quote(repo.path) + " && git archive HEAD | gzip > /dev/null";
  const char* rounds_text = std::getenv("ORVO_UPLOAD_ROUNDS");
  const int rounds = rounds_text ? std::max(1, std::atoi(rounds_text)) : 5;

  std::string digest;
  std::vector<double> ours, theirs;
  const auto run_ours = [&] {
    ours.push_back(seconds_of([&] {
      const auto r = testing_support::run_process(orvo, args, options);
      if (r.code != 0) give_up("orvo upload failed: " + r.err);
    }));
    if (digest.empty()) digest = received_digest(server);
    server.clear_log();
  };
  const auto run_anchor = [&] {
    theirs.push_back(seconds_of([&] {
      if (std::system(anchor.c_str()) != 0) give_up("git archive | gzip failed");
    }));
  };
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      if (round % 2 == 0) {
        run_ours();
        run_anchor();
      } else {
        run_anchor();
        run_ours();
      }
    }
  }
  const double ours_median = bench::median(ours), anchor_median = bench::median(theirs);
  state.counters["ours_s"] = ours_median;
  state.counters["anchor_s"] = anchor_median;
  state.counters["ratio_to_anchor"] = ours_median / anchor_median;
  state.SetLabel(digest);
}

}  // namespace

// The anchor's two parts first, so the ratio has its figures.
BENCHMARK(BM_RgFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MaskSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Collect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UploadCommand)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
