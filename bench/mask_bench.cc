// Text masking throughput over 64 MiB of generated text: a realistic mix of
// source code, build logs and JSON with a few secrets per MiB, and the same
// kinds of text without any trigger word. A memchr scan of each buffer is the
// physical reference.
//
// A fresh 64 MiB buffer costs more in page faults than the masking itself on
// some virtual machines, so each figure comes twice: with freed memory kept by
// the process (the masker's own cost) and with the allocator's defaults.
//
// BM_BytesBesideText masks 16 MiB of one byte class (NUL bytes, as a sparse
// file reads; one letter over and over; U+0080) and 16 MiB of the text without
// trigger words in turn in each iteration, whole (mask_text) or through the
// window masker in 1 MiB pieces (as the upload reads a file), and reports the
// median time of each and their ratio (goal: about 1, the same speed whatever
// the bytes).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/median.h"
#include "bench/random.h"
#include "mask/line.h"
#include "mask/text.h"
#include "mask/window.h"

namespace {

constexpr size_t kSize = size_t{64} << 20;

using bench::Random;

constexpr std::string_view kHex = "0123456789abcdef";
constexpr std::string_view kAlnum =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

const std::array<std::string_view, 12> kWords = {"buffer", "parser", "config", "reader",
                                                 "window", "client", "stream", "record",
                                                 "layout", "widget", "render", "schema"};

void source_line(Random& r, std::string& out) {
  const std::string_view w = r.pick(kWords);
  switch (r.below(8)) {
    case 0:
      out += "  for (size_t i = 0; i < " + std::string(w) + ".size(); ++i) {\n";
      break;
    case 1:
      out += "    auto " + std::string(w) + "_" + std::to_string(r.below(100)) + " = make_" +
             std::string(w) + "(ctx, " + std::to_string(r.below(4096)) + ");\n";
      break;
    case 2:
      out += "// Returns the " + std::string(w) + " that the caller owns; never null.\n";
      break;
    case 3:
      out += "def handle_" + std::string(w) + "(self, event, *args, **kwargs):\n";
      break;
    case 4:
      out += "        return self." + std::string(w) + "_cache.get(key, default)\n";
      break;
    case 5:
      out += "export function " + std::string(w) + "Of(props: Props): Node | undefined {\n";
      break;
    case 6:
      out += "  }\n\n";
      break;
    default:
      out +=
          "    if (!" + std::string(w) + ") return fail(\"" + std::string(w) + " is missing\");\n";
      break;
  }
}

void log_line(Random& r, std::string& out) {
  const std::string_view w = r.pick(kWords);
  switch (r.below(5)) {
    case 0:
      out += "[" + std::to_string(r.below(100)) + "%] Building CXX object src/CMakeFiles/app.dir/" +
             std::string(w) + ".cc.o\n";
      break;
    case 1:
      out += "src/" + std::string(w) + ".cc:" + std::to_string(r.below(900)) + ":" +
             std::to_string(r.below(80)) + ": warning: unused variable 'tmp' [-Wunused-variable]\n";
      break;
    case 2:
      out += "commit " + r.chars(kHex, 40) + "\nAuthor: Dev <dev@example.com>\n";
      break;
    case 3:
      out += "2024-05-0" + std::to_string(1 + r.below(9)) +
             "T12:" + std::to_string(10 + r.below(50)) + ":07Z INFO " + std::string(w) +
             " ready in " + std::to_string(r.below(999)) + " ms\n";
      break;
    default:
      out += "  Downloaded " + std::string(w) + " v1." + std::to_string(r.below(30)) +
             ".0 (registry mirror)\n";
      break;
  }
}

void json_line(Random& r, std::string& out, bool with_urls) {
  const std::string_view w = r.pick(kWords);
  out += "  {\"id\": " + std::to_string(r.below(1000000)) + ", \"name\": \"" + std::string(w) +
         "\", \"size\": " + std::to_string(r.below(65536)) + ", \"tags\": [\"a\", \"b\"]";
  if (with_urls) out += ", \"url\": \"https://cdn.example.com/" + std::string(w) + "/latest\"";
  out += "},\n";
}

void secret(Random& r, std::string& out) {
  switch (r.below(6)) {
    case 0:
      out += "Authorization: Bearer " + r.chars(kAlnum, 32) + "\n";
      break;
    case 1:
      out += "DB_PASSWORD=" + r.chars(kAlnum, 16) + "\n";
      break;
    case 2:
      out += "aws_access_key_id = AKIA" + r.chars("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", 16) + "\n";
      break;
    case 3:
      out += "git remote add origin https://ci:" + r.chars(kAlnum, 20) + "@git.example.com/x.git\n";
      break;
    case 4:
      out += "GITHUB=ghp_" + r.chars(kAlnum, 36) + "\n";
      break;
    default:
      out += "-----BEGIN RSA PRIVATE KEY-----\n" + r.chars(kAlnum, 64) + "\n" +
             r.chars(kAlnum, 64) + "\n-----END RSA PRIVATE KEY-----\n";
      break;
  }
}

// Source code, build logs and JSON; with `secrets`, URLs and four secrets per
// MiB as well.
std::string generate(bool secrets) {
  Random r;
  std::string out;
  out.reserve(kSize + 4096);
  size_t next_secret = 0;
  while (out.size() < kSize) {
    if (secrets && out.size() >= next_secret) {
      secret(r, out);
      next_secret += (size_t{1} << 20) / 4;
    }
    const size_t kind = r.below(10);
    if (kind < 5) {
      source_line(r, out);
    } else if (kind < 8) {
      log_line(r, out);
    } else {
      json_line(r, out, secrets);
    }
  }
  out.resize(kSize);
  return out;
}

const std::string& mixed_text() {
  static const std::string text = generate(true);
  return text;
}

const std::string& plain_text() {
  static const std::string text = generate(false);
  return text;
}

enum class Memory { Retained, Fresh };

void use_memory(Memory memory) {
  if (memory == Memory::Retained) {
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
  } else {
    mallopt(M_MMAP_THRESHOLD, 128 << 10);
    mallopt(M_TRIM_THRESHOLD, 128 << 10);
    malloc_trim(0);
  }
}

void mask(benchmark::State& state, const std::string& text, Memory memory) {
  use_memory(memory);
  // One untimed call builds the engine's automata (and, with retained memory,
  // leaves the buffers the timed calls reuse).
  benchmark::DoNotOptimize(mask::mask_text(text).count);
  size_t count = 0;
  for (auto _ : state) {
    const mask::Masked m = mask::mask_text(text);
    count = m.count;
    benchmark::DoNotOptimize(m.text.data());
  }
  state.counters["masked"] = static_cast<double>(count);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Counts line feeds with memchr: one pass that touches every byte.
void scan(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    size_t lines = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))))) {
      ++lines;
      ++p;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Mask(benchmark::State& state, bool secrets, Memory memory) {
  mask(state, secrets ? mixed_text() : plain_text(), memory);
}
void BM_Memchr(benchmark::State& state, bool secrets) {
  scan(state, secrets ? mixed_text() : plain_text());
}

// The same length of `unit` over and over.
std::string repeated(std::string_view unit, size_t size) {
  std::string out;
  out.reserve(size + unit.size());
  while (out.size() < size) out += unit;
  out.resize(size - size % unit.size());
  return out;
}

enum class Way { Whole, Window };

size_t mask_by(Way way, const std::string& text) {
  if (way == Way::Whole) return mask::mask_text(text).text.size();
  constexpr size_t kPiece = size_t{1} << 20;
  mask::WindowMasker masker;
  std::string out;
  size_t size = 0;
  for (size_t at = 0; at < text.size(); at += kPiece) {
    masker.push(std::string_view(text).substr(at, kPiece), out);
    size += out.size();
    out.clear();
  }
  masker.finish(out);
  return size + out.size();
}

void BM_BytesBesideText(benchmark::State& state, std::string_view unit, Way way) {
  constexpr size_t kBytes = size_t{16} << 20;
  use_memory(Memory::Retained);
  const std::string bytes = repeated(unit, kBytes);
  const std::string text = plain_text().substr(0, kBytes);
  benchmark::DoNotOptimize(mask_by(way, text));
  std::vector<double> ours, anchor;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(mask_by(way, bytes));
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(mask_by(way, text));
    const auto t2 = std::chrono::steady_clock::now();
    ours.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    anchor.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  const double bytes_ms = bench::median(ours), text_ms = bench::median(anchor);
  state.counters["bytes_ms"] = bytes_ms;
  state.counters["text_ms"] = text_ms;
  state.counters["ratio"] = text_ms > 0 ? bytes_ms / text_ms : 0;
}

// Shapes where one match after another once cost time in the square of the
// text: nested JSON on one line, where each name looked for the line's end,
// and a chain of names each continued onto the next line, where the line
// read masked the whole chain. 4 MiB, masked whole and as the last line.
// And shapes of values that run on, 16 MiB masked whole: a quote left open
// on every line, a quoted value continued by a backslash on every line, and
// lines of escaped quotes.
enum class Shape { NestedJson, ContinuedNames, UnclosedQuotes, ContinuedQuotes, EscapedQuotes };

std::string shape_text(Shape shape) {
  constexpr size_t kShapeBytes = size_t{4} << 20;
  constexpr size_t kValueShapeBytes = size_t{16} << 20;
  switch (shape) {
    case Shape::UnclosedQuotes:
      return repeated("password = \"QZJXhunter2Wq9\n", kValueShapeBytes);
    case Shape::ContinuedQuotes:
      return repeated("password = \"abc\\\n", kValueShapeBytes);
    case Shape::EscapedQuotes:
      return repeated("token = \"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\"\n",
                      kValueShapeBytes);
    default:
      break;
  }
  if (shape == Shape::ContinuedNames)
    return repeated("password = \\\n", kShapeBytes) + "\"QZJXhunter2Wq9\"\n";
  const std::string open = repeated("{\"password\":", kShapeBytes);
  return open + "\"x\"" +
         std::string(open.size() / std::string_view("{\"password\":").size(), '}') + "\n";
}

// Each also reports the median time of one masking (median_ms), the figure
// to set beside the same shape masked by an older build of the bench, run in
// turn with this one on the same machine.
void BM_Shape(benchmark::State& state, Shape shape, bool one_line) {
  use_memory(Memory::Retained);
  const std::string text = shape_text(shape);
  const size_t last = text.rfind('\n', text.size() - 2) + 1;  // 0 when there is one line
  std::vector<double> times;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (one_line) {
      benchmark::DoNotOptimize(mask::masked_line(text, last).size());
    } else {
      benchmark::DoNotOptimize(mask::mask_text(text).count);
    }
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  state.counters["median_ms"] = bench::median(times);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK_CAPTURE(BM_Shape, nested_json_whole, Shape::NestedJson, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Shape, nested_json_line, Shape::NestedJson, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Shape, continued_names_whole, Shape::ContinuedNames, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Shape, continued_names_line, Shape::ContinuedNames, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Shape, unclosed_quotes_whole, Shape::UnclosedQuotes, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Shape, continued_quotes_whole, Shape::ContinuedQuotes, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Shape, escaped_quotes_whole, Shape::EscapedQuotes, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

BENCHMARK_CAPTURE(BM_BytesBesideText, nul_whole, std::string_view("\0", 1), Way::Whole)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_BytesBesideText, nul_window, std::string_view("\0", 1), Way::Window)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_BytesBesideText, letter_whole, "a", Way::Whole)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_BytesBesideText, letter_window, "a", Way::Window)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_BytesBesideText, c1_whole, "\u0080", Way::Whole)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_BytesBesideText, c1_window, "\u0080", Way::Window)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9)
    ->UseRealTime();

BENCHMARK_CAPTURE(BM_Mask, mixed_retained, true, Memory::Retained)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Mask, no_trigger_word_retained, false, Memory::Retained)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Mask, mixed_fresh, true, Memory::Fresh)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Mask, no_trigger_word_fresh, false, Memory::Fresh)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Memchr, mixed, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Memchr, no_trigger_word, false)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
