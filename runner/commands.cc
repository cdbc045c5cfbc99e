// The commands the main function carries out itself.
#include <ostream>

#include "remote/lib/tables.h"
#include "runner/main.h"
#include "runner/options.h"

namespace orvo {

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

Result<void> run_status(std::ostream&) {
  return fail(not_in_build("status"));
}
Result<void> run_update(const UpdateCmd&, std::ostream&) {
  return fail(not_in_build("update"));
}
Result<void> run_login(const LoginCmd&) {
  return fail(not_in_build("login"));
}
Result<void> run_logout() {
  return fail(not_in_build("logout"));
}
Result<void> run_device_proof_command() {
  return fail(not_in_build("device proof"));
}

}  // namespace orvo
