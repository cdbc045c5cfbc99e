// Fuzz target: the reader and both renderings on any bytes. Rendering never
// fails, its clean-up leaves no run of blank lines and no line that ends in
// a space or a tab, and its output stays within a small multiple of the
// page: at most 32 columns of quote marks and indentation stand before a
// line, a list number, a fence or a table's padding is bounded by what it
// marks, and a bar gathers at most eight backslashes, so the densest known
// growth (lines of a pre under eight levels of nine-digit list numbers) is
// about seventeen times, and none should reach twenty.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "web/html/entities.h"
#include "web/html/parse.h"
#include "web/html/render.h"
#include "web/html/sniff.h"

namespace {

void check_tidy(const std::string& out) {
  if (out.find("\n\n\n") != std::string::npos) __builtin_trap();
  for (size_t nl = out.find('\n'); nl != std::string::npos; nl = out.find('\n', nl + 1))
    if (nl > 0 && (out[nl - 1] == ' ' || out[nl - 1] == '\t')) __builtin_trap();
}

void check_size(std::string_view html, const std::string& out) {
  if (out.size() > 20 * html.size() + 4096) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  (void)web::html::parse(html);
  (void)web::html::sniff_body_charset(html);
  (void)web::html::decode_entities(html);
  for (const std::string& out :
       {web::html::to_markdown(html, "https://a.test/b/c?d#e"), web::html::to_text(html)}) {
    check_tidy(out);
    check_size(html, out);
  }
  return 0;
}
