// Converts real HTML pages, so that two builds of the renderer can be
// compared on what a machine holds (documentation, manuals, generated API
// pages):
//   html_convert [--query N] < paths
//     one line per page read from standard input: the path, a digest of its
//     Markdown and of its text, both sizes and the milliseconds both took;
//   html_convert [--query N] markdown|text FILE
//     the page's Markdown or text.
// The page address is "https://docs.test" followed by the file's path, and
// with --query N a query of N letters, as a page fetched with a long query
// string would have.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "web/html/render.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

uint64_t digest(std::string_view s) {
  uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
  for (const unsigned char c : s) h = (h ^ c) * 0x100000001b3ull;
  return h;
}

std::string page_address(const std::string& path, size_t query) {
  std::string address = "https://docs.test" + (path.starts_with('/') ? path : "/" + path);
  if (query > 0) address += "?q=" + std::string(query, 'q');
  return address;
}

}  // namespace

int main(int argc, char** argv) {
  size_t query = 0;
  int arg = 1;
  if (arg + 1 < argc && std::string_view(argv[arg]) == "--query") {
    query = std::strtoull(argv[arg + 1], nullptr, 10);
    arg += 2;
  }
  if (arg + 2 == argc) {
    const std::string_view mode = argv[arg];
    const std::string path = argv[arg + 1];
    const std::string html = read_file(path);
    const std::string out = mode == "text"
                                ? web::html::to_text(html)
                                : web::html::to_markdown(html, page_address(path, query));
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
  }
  if (arg != argc) {
    std::fprintf(stderr, "usage: html_convert [--query N] [markdown|text FILE] < paths\n");
    return 2;
  }
  std::string path;
  while (std::getline(std::cin, path)) {
    const std::string html = read_file(path);
    const auto start = std::chrono::steady_clock::now();
    const std::string md = web::html::to_markdown(html, page_address(path, query));
    const std::string text = web::html::to_text(html);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s\t%016llx\t%016llx\t%zu\t%zu\t%.2f\n", path.c_str(),
                static_cast<unsigned long long>(digest(md)),
                static_cast<unsigned long long>(digest(text)), md.size(), text.size(), ms);
  }
  return 0;
}
