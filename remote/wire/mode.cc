/*
 * Maps mode words to Mode values and back to wire and Korean names. Words are trimmed and
 * lowercased before comparison, so the spellings below are listed in lower case only.
 */
#include "remote/wire/mode.h"

#include "base/utf8.h"
#include "remote/texts/display.h"

namespace remote {

std::optional<Mode> parse_mode(std::string_view word) {
  const std::string w = utf8::ascii_lower(utf8::trim(word));
  if (w == "read" || w == "readonly" || w == "read_only") return Mode::ReadOnly;
  if (w == "ask") return Mode::Ask;
  if (w == "allow" || w == "allowlist") return Mode::Allowlist;
  if (w == "auto") return Mode::Auto;
  return std::nullopt;
}

std::string_view mode_wire_name(Mode mode) {
  switch (mode) {
    case Mode::ReadOnly:
      return "read_only";
    case Mode::Ask:
      return "ask";
    case Mode::Allowlist:
      return "allowlist";
    // Auto breaks out of the switch to the return after it, so each path returns a value without a
    // default label.
    case Mode::Auto:
      break;
  }
  return "auto";
}

std::string_view mode_korean_name(Mode mode) {
  switch (mode) {
    case Mode::ReadOnly:
      return "읽기 전용";
    case Mode::Ask:
      return "실행 전 승인";
    case Mode::Allowlist:
      return "허용 목록 자동 실행";
    case Mode::Auto:
      break;
  }
  return "전체 자동 실행";
}

std::string with_ro_particle(Mode mode) {
  const std::string_view name = mode_korean_name(mode);
  return "'" + std::string(name) + "'" + ro_particle(name);
}

}  // namespace remote
