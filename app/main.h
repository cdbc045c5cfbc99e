// The program's spine: clean up after a self-update, parse the command line,
// run one command, and turn its outcome into the exit code. An error that
// reaches the end is printed once as "orvo: " + the cleaned chain (code 1).
// However the process ends, output that did not reach standard output is
// reported and ends it with 1 (os/standard_output.h).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "app/cli.h"
#include "base/error.h"

namespace orvo {

// Runs the program with the process arguments (program name first). Returns
// the exit code; commands that end the process themselves do so inside.
int exit_on_error(const std::vector<std::string>& args);
Result<void> main(const std::vector<std::string>& args);

// The report line of an error that reached the end: "orvo: " + chain + "\n".
std::string error_report(const Error& e);
// A conversation code as a process exit code (codes past 255 become 1).
int exit_code_of(uint32_t code);

// Commands carried out by the main function itself.
Result<void> run_status(std::ostream& out);
Result<void> run_update(const UpdateCmd& cmd, std::ostream& out);
Result<void> run_limits(const LimitsCmd& cmd, std::ostream& out);
Result<void> run_env(std::ostream& out);
Result<void> run_login(const LoginCmd& cmd);
Result<void> run_logout();
Result<void> run_device_proof_command();

}  // namespace orvo
