// The execution mode: read_only < ask < allowlist < auto, strictest first.
// parse_mode reads the words the command line, the chat and the server use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace remote {

enum class Mode { ReadOnly = 0, Ask = 1, Allowlist = 2, Auto = 3 };

// "read"/"readonly"/"read_only", "ask", "allow"/"allowlist", "auto"; trimmed,
// ASCII case ignored. Anything else gives none.
std::optional<Mode> parse_mode(std::string_view word);
// The wire name: "read_only", "ask", "allowlist", "auto".
std::string_view mode_wire_name(Mode mode);
// The Korean name: "읽기 전용", "실행 전 승인", "허용 목록 자동 실행", "전체 자동 실행".
std::string_view mode_korean_name(Mode mode);
// The Korean name in single quotes followed by "로" or "으로".
std::string with_ro_particle(Mode mode);

}  // namespace remote
