// Fuzz target: whole-file masking of secret files, and the PEM and
// configuration line readers behind it. The first byte picks the file's name
// (and so how it is read); the rest is its content. Masked PEM and
// configuration text keeps one line per line of the input.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mask/file.h"
#include "mask/pem.h"

namespace {

constexpr std::array<std::string_view, 8> kNames = {
    ".env", "id_rsa", "secrets.json", "settings.xml", "app.yaml", "server.pem", "store.p12", "key",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view name = kNames[data[0] % kNames.size()];
  const std::string_view content(reinterpret_cast<const char*>(data) + 1, size - 1);
  (void)mask::mask_file(name, content);
  (void)mask::mask_json(content);
  (void)mask::mask_markup(content);
  (void)mask::has_pem_begin(content);
  (void)mask::mask_pem_lines(content);
  const std::string config = mask::mask_config_text(content);
  if (!mask::has_pem_begin(content)) {
    const auto lines = [](std::string_view t) { return std::count(t.begin(), t.end(), '\n'); };
    if (lines(config) != lines(content)) __builtin_trap();
  }
  const std::string_view first_line = content.substr(0, content.find('\n'));
  if (mask::mask_config_line(first_line).find('\n') != std::string::npos) __builtin_trap();
  return 0;
}
