/*
 * Takes the process arguments through parsing to one command handler and turns the outcome into an
 * exit code. Ordinary results travel back as Result<void> to exit_on_error, which prints an error
 * and settles standard output. Parser exits, relaunches and nonzero conversation codes leave
 * through end_process instead, which settles the output itself before exiting. Old update files
 * are cleared and the arguments remembered before parsing, so that a conversation that installed
 * an update can be started again.
 */
#include "app/main.h"

#include <cstdlib>
#include <iostream>
#include <type_traits>

#include "app/chat.h"
#include "app/connect.h"
#include "app/options.h"
#include "app/upload.h"
#include "os/standard_output.h"
#include "remote/texts/display.h"
#include "update/update.h"

namespace orvo {
namespace {

[[noreturn]] void end_process(int code) {
  // settle_standard_output may replace the code, so its return value is the one to exit with.
  // std::exit does not unwind the stack: destructors of the callers' local objects do not run.
  code = os::settle_standard_output(code);
  std::cerr.flush();
  std::exit(code);
}

Result<void> run_conversation(const std::optional<std::string>& folder, const ChatFlags& f) {
  ChatOptions o;
  // The checks run in the order mode, format, resume, and the first failure returns. With all
  // three values wrong, only the --mode error is reported.
  if (f.mode) o.mode = ORVO_TRY(check_mode(*f.mode));
  o.json = ORVO_TRY(check_format(f.format)) == OutputFormat::JsonLines;
  o.resume = ORVO_TRY(check_resume(f.resume));
  o.folder = folder;
  o.project = f.project;
  o.namespace_name = f.namespace_name;
  o.model = f.model;
  o.allow = f.allow;
  o.name = f.name;
  o.prompt = f.prompt;
  o.vm = f.vm;
  o.cont = f.cont;
  o.yes = f.yes;
  o.plain = f.plain;
  o.allow_external = f.allow_external;

  const uint32_t code = ORVO_TRY(chat::run_chat(o));
  // Tested before the conversation's code, so after an update the process ends with the relaunched
  // child's code and the conversation's own code is dropped.
  if (update::was_installed()) {
    const std::string exe = ORVO_TRY(update::current_exe_path());
    const int child = ORVO_TRY(update::relaunch(exe, update::build_restart_args()));
    end_process(child);
  }
  // Zero returns normally and leaves settling the output to exit_on_error.
  if (code != 0) end_process(exit_code_of(code));
  return {};
}

Result<void> run_command(const Commands& command) {
  return std::visit(
      [](const auto& c) -> Result<void> {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, LoginCmd>) {
          return run_login(c);
        } else if constexpr (std::is_same_v<T, LogoutCmd>) {
          return run_logout();
        } else if constexpr (std::is_same_v<T, StatusCmd>) {
          return run_status(std::cout);
        } else if constexpr (std::is_same_v<T, ConnectCmd>) {
          ConnectOptions o;
          o.mode = ORVO_TRY(check_mode(c.mode));
          o.folder = c.folder.value_or(".");
          o.allow = c.allow;
          o.name = c.name;
          // With --ide the yes flag is dropped, even when it was given.
          o.yes = c.yes && !c.ide;
          return c.ide ? connect::run_connect_ide(o) : connect::run_connect(o);
        } else if constexpr (std::is_same_v<T, UploadCmd>) {
          UploadOptions o;
          o.folder = c.folder.value_or(".");
          o.project = c.project;
          o.namespace_name = c.namespace_name;
          o.name = c.name;
          o.yes = c.yes;
          o.list = c.list;
          return upload::run_upload_command(o);
        } else if constexpr (std::is_same_v<T, ChatCmd>) {
          return run_conversation(c.folder, c.flags);
        } else if constexpr (std::is_same_v<T, DeleteCmd>) {
          return chat::run_delete_command(c.id, c.project, c.namespace_name, c.yes);
        } else if constexpr (std::is_same_v<T, UpdateCmd>) {
          return run_update(c, std::cout);
        } else if constexpr (std::is_same_v<T, LimitsCmd>) {
          return run_limits(c, std::cout);
        } else if constexpr (std::is_same_v<T, EnvCmd>) {
          return run_env(std::cout);
        } else {
          // A new alternative in Commands without a branch above fails to compile here instead of
          // running the device proof.
          static_assert(std::is_same_v<T, DeviceProofCmd>);
          return run_device_proof_command();
        }
      },
      command);
}

}  // namespace

int exit_code_of(uint32_t code) {
  // 255 passes unchanged and 256 becomes 1. Where the system keeps only the low eight bits of an
  // exit code, a plain 256 would read as success.
  return code > 255 ? 1 : static_cast<int>(code);
}

std::string error_report(const Error& e) {
  return "orvo: " + remote::clean_display_text(e.render()) + "\n";
}

Result<void> main(const std::vector<std::string>& args) {
  // Also fixes the executable's path for a relaunch after an update.
  update::remove_old_files();
  // The program name is skipped. The emptiness test is needed because begin() + 1 is invalid on an
  // empty vector.
  if (!args.empty()) update::remember_process_args({args.begin() + 1, args.end()});
  ParseResult parsed = parse_cli(args);
  if (!parsed.cli) {
    std::cout << parsed.exit.out;
    std::cerr << parsed.exit.err;
    end_process(parsed.exit.code);
  }
  const Cli& cli = *parsed.cli;
  if (!cli.command) return run_conversation(cli.folder, cli.flags);
  return run_command(*cli.command);
}

int exit_on_error(const std::vector<std::string>& args) {
  os::watch_standard_output();
  auto r = main(args);
  if (!r) std::cerr << error_report(r.error());
  // Settled after the error is printed, so a report about undelivered output follows the command's
  // own error.
  const int code = os::settle_standard_output(r ? 0 : 1);
  std::cerr.flush();
  return code;
}

}  // namespace orvo
