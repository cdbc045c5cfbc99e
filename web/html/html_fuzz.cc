// Fuzz target: the reader and both renderings on any bytes. Rendering never
// fails, and its clean-up leaves no run of blank lines and no line that ends
// in a space or a tab.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  (void)web::html::parse(html);
  (void)web::html::sniff_body_charset(html);
  (void)web::html::decode_entities(html);
  check_tidy(web::html::to_markdown(html, "https://a.test/b/c?d#e"));
  check_tidy(web::html::to_text(html));
  return 0;
}
