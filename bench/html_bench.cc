// HTML to Markdown and to text over a 2 MB page, beside two command-line
// HTML renderers given the same page in a file: html2text and w3m -dump. The
// page is a long article of the usual shapes (navigation, headings,
// paragraphs with links and emphasis, nested lists, tables, code blocks,
// inline scripts and styles, hidden banners, entities). The tools' figures
// include starting their process, a few milliseconds; each of ours is
// reported over each tool's time.
//
// Then pages as large as a fetch takes (5 MiB; ORVO_HTML_BENCH_KIB changes
// it) of one shape each, the ones that cost most for their size: a tag over
// and over (<b>, <p>, <td>, <li>), a table with one very wide row, a run of
// backticks in a <pre>, lines deep in ordered lists with the widest
// numbers, a wide row deep in nested tables, lines of a <pre> deep in lists
// and quotes, lines of a <pre> under eight levels of nine-digit list
// numbers (the most indentation a line gets), short relative links under a page address with a 4 KB
// path, and the article. Each converts once per repetition; the counters give the output size and
// the conversion's peak of heap memory (bytes allocated at once, the page itself not counted), in
// MB and over the page's size. Run with --benchmark_filter=Page --benchmark_repetitions=5 for
// medians.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "bench/heap_count.h"
#include "bench/random.h"
#include "web/html/render.h"

namespace {

namespace fs = std::filesystem;
using bench::Random;

constexpr size_t kPageSize = size_t{2} << 20;
constexpr std::string_view kAddress = "https://docs.test/guide/chapter/page.html";

const std::array<std::string_view, 16> kWords = {
    "request", "server",  "the",  "client", "returns", "value", "with",    "a",
    "buffer",  "through", "each", "page",   "option",  "and",   "handler", "configured"};

std::string words(Random& r, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    if (i) out += ' ';
    out += r.pick(kWords);
  }
  return out;
}

void paragraph(Random& r, std::string& out) {
  out += "<p>";
  const size_t parts = 3 + r.below(5);
  for (size_t i = 0; i < parts; ++i) {
    out += words(r, 4 + r.below(12));
    switch (r.below(7)) {
      case 0:
        out += " <a href=\"../ref/" + words(r, 1) + ".html#s" + std::to_string(r.below(99)) +
               "\">" + words(r, 2) + "</a> ";
        break;
      case 1:
        out += " <strong>" + words(r, 2) + "</strong> ";
        break;
      case 2:
        out += " <code>" + words(r, 1) + "()</code> ";
        break;
      case 3:
        out += " &mdash; <em>" + words(r, 3) + "</em>&nbsp;&amp; ";
        break;
      case 4:
        out += "\n    ";
        break;
      default:
        out += ", ";
    }
  }
  out += ".</p>\n";
}

void list(Random& r, std::string& out, int level) {
  out += level % 2 ? "<ol>\n" : "<ul>\n";
  const size_t items = 2 + r.below(5);
  for (size_t i = 0; i < items; ++i) {
    out += "  <li><a href=\"/" + words(r, 1) + "/" + words(r, 1) + "\">" + words(r, 2) + "</a> " +
           words(r, 3 + r.below(6));
    if (level < 2 && r.below(3) == 0) list(r, out, level + 1);
    out += "</li>\n";
  }
  out += level % 2 ? "</ol>\n" : "</ul>\n";
}

void table(Random& r, std::string& out) {
  out += "<table class=\"data\">\n<caption>" + words(r, 3) +
         "</caption>\n<thead><tr><th>Name</th><th>Type</th><th>Default</th><th>Notes</th>"
         "</tr></thead>\n<tbody>\n";
  const size_t rows = 5 + r.below(15);
  for (size_t i = 0; i < rows; ++i)
    out += "<tr><td><code>" + words(r, 1) + "_" + std::to_string(i) + "</code></td><td>" +
           words(r, 1) + "</td><td>" + std::to_string(r.below(1000)) + "</td><td>" +
           words(r, 2 + r.below(8)) + "</td></tr>\n";
  out += "</tbody>\n</table>\n";
}

void code(Random& r, std::string& out) {
  out += "<pre><code class=\"language-cpp\">";
  const size_t lines = 3 + r.below(12);
  for (size_t i = 0; i < lines; ++i)
    out += "  auto " + words(r, 1) + " = make(&quot;" + words(r, 1) + "&quot;, " +
           std::to_string(r.below(64)) + ");  // &lt;" + words(r, 2) + "&gt;\n";
  out += "</code></pre>\n";
}

std::string make_page(size_t size = kPageSize) {
  Random r(0x2545F4914F6CDD1Dull);
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<title>Guide</title><style>body{margin:0} .x{display:none}</style>"
      "<script>window.cfg = {a: 1, b: '<div>'};</script></head>\n<body>\n"
      "<nav><ul><li><a href=\"/\">Home</a></li><li><a href=\"../\">Guide</a></li></ul></nav>\n"
      "<main>\n";
  int section = 0;
  while (out.size() < size) {
    out += "<section id=\"s" + std::to_string(++section) + "\">\n<h2>" + words(r, 3) + "</h2>\n";
    const size_t blocks = 4 + r.below(6);
    for (size_t b = 0; b < blocks; ++b) {
      switch (r.below(9)) {
        case 0:
          list(r, out, 0);
          break;
        case 1:
          table(r, out);
          break;
        case 2:
          code(r, out);
          break;
        case 3:
          out += "<div class=\"banner\" style=\"display: none\">" + words(r, 6) +
                 "<button>OK</button></div>\n<script>track(" + std::to_string(section) +
                 ");</script>\n";
          break;
        case 4:
          out += "<blockquote><p>" + words(r, 12) + "</p></blockquote>\n";
          break;
        case 5:
          out += "<h3>" + words(r, 2) + "</h3>\n";
          break;
        default:
          paragraph(r, out);
      }
    }
    out += "</section>\n";
  }
  out += "</main>\n<footer><p>&copy; 2024 Docs</p></footer>\n</body></html>\n";
  return out;
}

struct Page {
  std::string html;
  std::string path;
  ~Page() { std::remove(path.c_str()); }
};

const Page& page() {
  static Page p = [] {
    Page made;
    made.html = make_page();
    std::string tmpl = (fs::temp_directory_path() / "orvo-html-bench-XXXXXX").string();
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) std::abort();
    ::close(fd);
    made.path = tmpl;
    std::ofstream(made.path, std::ios::binary) << made.html;
    return made;
  }();
  return p;
}

double html2text_seconds = 0;
double w3m_seconds = 0;

// Wall time of a shell command per iteration, its output thrown away.
double run_tool(benchmark::State& state, const std::string& command) {
  const std::string cmd = command + " '" + page().path + "' > /dev/null 2>&1";
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page().html.size()));
  return total / static_cast<double>(state.iterations());
}

void BM_Html2text(benchmark::State& state) {
  html2text_seconds = run_tool(state, "html2text -utf8");
}

void BM_W3mDump(benchmark::State& state) {
  w3m_seconds = run_tool(state, "w3m -dump -T text/html -I UTF-8 -O UTF-8");
}

template <class Convert>
void convert(benchmark::State& state, Convert&& fn) {
  size_t out = 0;
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::string result = fn(page().html);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out = result.size();
    benchmark::DoNotOptimize(result.data());
  }
  const double mean = total / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page().html.size()));
  state.counters["out_bytes"] = static_cast<double>(out);
  if (html2text_seconds > 0) state.counters["ratio_to_html2text"] = mean / html2text_seconds;
  if (w3m_seconds > 0) state.counters["ratio_to_w3m"] = mean / w3m_seconds;
}

void BM_ToMarkdown(benchmark::State& state) {
  convert(state, [](const std::string& html) { return web::html::to_markdown(html, kAddress); });
}

void BM_ToText(benchmark::State& state) {
  convert(state, [](const std::string& html) { return web::html::to_text(html); });
}

// The pages of one shape each.
enum class Shape {
  Bold,
  Paragraphs,
  Cells,
  Items,
  WideTable,
  Fence,
  DeepLists,
  NestedTables,
  QuotedLines,
  NumberedLines,
  Links,
  Article
};

size_t page_bytes() {
  const char* kib = std::getenv("ORVO_HTML_BENCH_KIB");
  return (kib && *kib ? std::strtoull(kib, nullptr, 10) : 5120) << 10;
}

std::string repeated(std::string head, std::string_view unit, std::string_view tail, size_t size) {
  while (head.size() + unit.size() + tail.size() <= size) head += unit;
  head += tail;
  return head;
}

std::string shape_page(Shape shape, size_t size) {
  switch (shape) {
    case Shape::Bold:
      return repeated("", "<b>", "", size);
    case Shape::Paragraphs:
      return repeated("", "<p>", "", size);
    case Shape::Cells:
      return repeated("", "<td>", "", size);
    case Shape::Items:
      return repeated("", "<li>", "", size);
    case Shape::WideTable:
      // Half the page one row of cells, the other half rows of one cell.
      return repeated(repeated("<table><tr>", "<td>x", "", size / 2), "<tr><td>x", "</table>",
                      size);
    case Shape::Fence:
      return repeated("<pre>", "`", "</pre>", size);
    case Shape::DeepLists: {
      std::string head;
      for (int i = 0; i < 8; ++i) head += "<ol start=\"18446744073709551615\"><li>x";
      return repeated(head, "<br>x", "", size);
    }
    case Shape::NestedTables: {
      std::string head;
      for (int i = 0; i < 60; ++i) head += "<table><tr><td>";
      return repeated(head + "<table><tr>", "<td>x", "", size);
    }
    case Shape::QuotedLines: {
      std::string head;
      for (int i = 0; i < 8; ++i) head += "<blockquote>";
      for (int i = 0; i < 8; ++i) head += "<ul><li>x";
      return repeated(head + "<pre>", "x\n", "</pre>", size);
    }
    case Shape::NumberedLines: {
      std::string head;
      for (int i = 0; i < 8; ++i) head += "<ol start=\"100000000\"><li>x";
      return repeated(head + "<pre>", "x\n", "</pre>", size);
    }
    case Shape::Links:
      return repeated("", "<a href=y>z</a>", "", size);
    case Shape::Article:
      return make_page(size);
  }
  return {};
}

// The final address of the page: one with a 4 KB path for the links.
std::string shape_address(Shape shape) {
  if (shape != Shape::Links) return std::string(kAddress);
  return "https://docs.test/" + std::string(4096, 'p') + "/page.html";
}

void BM_Page(benchmark::State& state, Shape shape, bool markdown) {
  const std::string html = shape_page(shape, page_bytes());
  const std::string address = shape_address(shape);
  size_t out = 0;
  size_t peak = 0;
  for (auto _ : state) {
    const size_t before = bench::heap_now.load();
    bench::heap_peak = before;
    const std::string result =
        markdown ? web::html::to_markdown(html, address) : web::html::to_text(html);
    peak = std::max(peak, bench::heap_peak.load() - before);
    out = result.size();
    benchmark::DoNotOptimize(result.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
  state.counters["page_MB"] = static_cast<double>(html.size()) / 1e6;
  state.counters["out_MB"] = static_cast<double>(out) / 1e6;
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
  state.counters["peak_over_page"] = static_cast<double>(peak) / static_cast<double>(html.size());
}

[[maybe_unused]] const int registered = [] {
  const std::pair<const char*, Shape> shapes[] = {
      {"bold", Shape::Bold},
      {"paragraphs", Shape::Paragraphs},
      {"cells", Shape::Cells},
      {"items", Shape::Items},
      {"wide_table", Shape::WideTable},
      {"fence", Shape::Fence},
      {"deep_lists", Shape::DeepLists},
      {"nested_tables", Shape::NestedTables},
      {"quoted_lines", Shape::QuotedLines},
      {"numbered_lines", Shape::NumberedLines},
      {"links", Shape::Links},
      {"article", Shape::Article},
  };
  for (const auto& [name, shape] : shapes) {
    for (const bool markdown : {true, false}) {
      const std::string title = std::string("BM_Page/") + name + (markdown ? "/markdown" : "/text");
      benchmark::RegisterBenchmark(title.c_str(), BM_Page, shape, markdown)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(1);
    }
  }
  return 0;
}();

}  // namespace

// The tools first, so each of ours has their figures.
BENCHMARK(BM_Html2text)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_W3mDump)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToMarkdown)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToText)->Unit(benchmark::kMillisecond)->UseRealTime();
