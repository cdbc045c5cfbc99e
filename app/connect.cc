#include "app/connect.h"

#include <unistd.h>

#include <iostream>
#include <memory>

#include "base/thread.h"
#include "client/client.h"
#include "client/device/device.h"
#include "client/retry.h"
#include "os/console.h"
#include "os/first_line.h"
#include "os/interrupt.h"
#include "os/jobs.h"
#include "runner/connect/attach.h"
#include "runner/connect/banner.h"
#include "runner/connect/ide.h"
#include "runner/connect/job.h"
#include "runner/connect/link.h"

namespace orvo::connect {

namespace {

constexpr long kRunnerTimeoutSeconds = 60;
constexpr int kInterruptedCode = 130;

// Ctrl-C and the ways a terminal or the system end a process all lead here.
// A runner that could not be stopped in order does not start: its commands
// would outlive it and the server would wait for it.
Result<void> on_stop_request(std::function<void()> handler) {
  ORVO_TRY_CTX(os::on_interrupt(handler), "러너를 멈출 준비를 하지 못했습니다");
  ORVO_TRY_CTX(os::on_console_close(std::move(handler)), "러너를 멈출 준비를 하지 못했습니다");
  return {};
}

void on_ctrl_c(const LinkSlot& slot) {
  if (auto link = slot.get()) {
    stop_and_detach(*link);
    std::cout << "\n" << kStoppedText << "\n";
  }
  os::exit_now(kInterruptedCode);
}

void on_ctrl_c_ide(const LinkSlot& slot, const client::Client& logout_client) {
  if (auto link = slot.get()) stop_and_detach(*link);
  client::logout(logout_client);
  os::exit_now(kInterruptedCode);
}

// The IDE's later lines: a detach line or the end of its input ends the
// runner. The flag goes up before the detach, so no job starts after it.
void watch_ide_input(std::shared_ptr<LinkSlot> slot, client::Client logout_client,
                     std::shared_ptr<EventWriter> events) {
  wait_for_detach(STDIN_FILENO);
  if (auto link = slot->get()) stop_and_detach(*link);
  client::logout(logout_client);
  write_event(*events, stopped_event());
  os::exit_now(0);
}

void note_unregistered_device(const client::Client& c) {
  client::Sent me = client::get(c, "/api/me");
  if (me && device::needs_registration(*me)) {
    std::cerr << "단말 등록 없이 로그인한 세션입니다. `orvo login` 으로 다시 로그인하면 이 "
                 "컴퓨터가 단말로 등록됩니다.\n";
    std::cerr.flush();
  }
}

Result<device::IdeSession> read_handed_session() {
  const std::string line =
      ORVO_TRY_CTX(os::read_first_line(STDIN_FILENO), "표준 입력으로 세션을 받지 못했습니다");
  return with_context(device::read_ide_session(line), "표준 입력의 세션 모양이 올바르지 않습니다");
}

}  // namespace

Result<void> run_connect(const ConnectOptions& options) {
  os::become_runner_process();
  client::Login login = ORVO_TRY(client::require_login(kRunnerTimeoutSeconds));
  note_unregistered_device(login.client);
  auto slot = std::make_shared<LinkSlot>();
  ORVO_TRY(on_stop_request([slot] { on_ctrl_c(*slot); }));
  auto link = ORVO_TRY(attach(std::make_shared<client::Client>(login.client), options, {}));
  slot->fill(link);
  std::cout << print_banner(*link, login.session.user) << "\n";
  std::cout.flush();
  Result<void> polled = poll_jobs(link);
  // The loop ends cleanly only once the Ctrl-C handler stopped the runner;
  // that thread ends the process.
  if (polled) idle_thread_loop(link);
  // Without job objects nothing would end the commands this runner started
  // once the process is gone.
  stop_and_detach(*link);
  return polled;
}

Result<void> run_connect_ide(const ConnectOptions& options) {
  os::become_runner_process();
  auto events = std::make_shared<EventWriter>();
  device::IdeSession session = ORVO_TRY(read_handed_session());
  ORVO_TRY(check_ide_session(session));
  auto runner_client = std::make_shared<client::Client>(
      ORVO_TRY(client::new_client(session.server, session.cookie, kRunnerTimeoutSeconds)));
  client::Client logout_client = ORVO_TRY(client::quick_client(*runner_client));
  auto slot = std::make_shared<LinkSlot>();
  ORVO_TRY(on_stop_request([slot, logout_client] { on_ctrl_c_ide(*slot, logout_client); }));

  AttachExtras extras;
  extras.client_label = "ide";
  extras.say = [events](std::string_view text) { emit_say(*events, text); };
  auto state = ORVO_TRY(prepare_state(options, extras));
  // Without its watcher the IDE could never end the runner.
  ORVO_TRY(start_detached("IDE 입력 지켜보기", watch_ide_input, slot, logout_client, events));
  const remote::wire::RunnerInfo& info = state->info;
  auto link = new_link(runner_client, state, options.allow,
                       emit_rejoined(events, info.folder, info.host, session.user));
  auto registration = register_runner(*link);
  if (!registration) {
    write_event(*events, error_event(registration.error()));
    discard_unregistered(*link);
    client::logout(logout_client);
    return fail(std::move(registration).error());
  }
  slot->fill(link);
  write_event(*events, attached_event(info, exec::current_mode(*state), runner_id(*link),
                                      *registration, session.user));
  Result<void> polled = poll_jobs(link);
  // Stopped by the input watcher or Ctrl-C, whose thread ends the process.
  if (polled) idle_thread_loop(link);
  write_event(*events, error_event(polled.error()));
  stop_and_detach(*link);
  client::logout(logout_client);
  return polled;
}

}  // namespace orvo::connect
