// `orvo limits` and `orvo env`: the explanatory tables.
#include <ostream>

#include "app/main.h"
#include "remote/texts/tables.h"

namespace orvo {

// Both commands walk a table kept under remote and write it entry by entry to the caller's stream.
// In markdown the header goes out once, before the loop, and its three columns must match the
// cells of each row.
Result<void> run_limits(const LimitsCmd& cmd, std::ostream& out) {
  if (cmd.markdown) out << "| 못 하는 일 | 이유 | 우회 방법 |\n|---|---|---|\n";
  for (const auto& t : remote::limits_topics()) {
    if (cmd.markdown)
      out << "| " << t.title << " | " << t.reason << " | " << t.workaround << " |\n";
    else
      out << "- " << t.title << "\n  이유: " << t.reason << "\n  우회: " << t.workaround << "\n";
  }
  return {};
}

Result<void> run_env(std::ostream& out) {
  for (const auto& r : remote::env_table())
    out << "- " << r.label << "\n  서버 내 가상 실행 환경: " << r.server << "\n  로컬: " << r.local
        << "\n";
  return {};
}

}  // namespace orvo
