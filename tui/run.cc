#include "tui/run.h"

#include <signal.h>
#include <unistd.h>

#include <iostream>

#include "base/thread.h"
#include "chat/local_runner.h"
#include "chat/memo.h"
#include "chat/project_choice.h"
#include "os/console.h"
#include "runner/connect/attach.h"
#include "tui/loop/panic.h"
#include "tui/loop/parts.h"
#include "tui/loop/restore.h"
#include "tui/loop/runner_watch.h"
#include "tui/loop/screen_loop.h"
#include "tui/loop/watchdog.h"
#include "tui/loop/width_probe.h"
#include "tui/message/error_text.h"
#include "tui/state/notice.h"
#include "tui/term/ansi.h"
#include "tui/term/ansi_backend.h"
#include "tui/term/control.h"
#include "tui/term/events.h"
#include "tui/term/signals.h"
#include "tui/term/tty.h"
#include "tui/update/release_check.h"
#include "tui/work/project_workers.h"

namespace tui {

namespace ansi = term::ansi;
using orvo::connect::RunnerLink;

namespace {

constexpr int kIn = STDIN_FILENO, kOut = STDOUT_FILENO;

ResumeRequest resume_of(const orvo::ResumeChoice& r) {
  switch (r.kind) {
    case orvo::ResumeKind::ChooseFromList:
      return ResumePicker{};
    case orvo::ResumeKind::Conversation:
      return ResumeOpen{static_cast<uint64_t>(r.conversation)};
    case orvo::ResumeKind::NoResume:
      break;
  }
  return std::monostate{};
}

// Best effort: the write's error is dropped.
void put(std::string_view bytes) {
  (void)term::write_all(kOut, bytes);
}

// The terminal as the screen has it while the loop runs.
struct Screen {
  std::unique_ptr<term::EventReader> reader;
  std::unique_ptr<term::AnsiBackend> backend;
  std::optional<term::Terminal> terminal;
};

// Takes the terminal, in this order: raw mode, the alternate screen, the
// title saved on the title stack, bracketed paste, the width probe, and a
// cleared drawing surface with the cursor where it was. Only the title,
// bracketed paste and the probe may fail without ending the chat; an error
// leaves what was done for the end to give back.
Result<void> take_terminal(Screen& s) {
  s.reader = ORVO_TRY(term::EventReader::open(kIn, kOut));
  ORVO_TRY(term::enable_raw_mode(kIn));
  ORVO_TRY(term::write_all(kOut, ansi::kEnterAltScreen));
  put(ansi::kPushTitle);
  put(ansi::kEnableBracketedPaste);
  term::EventReader* reader = s.reader.get();
  ambiguous_width_flag().store(probe_ambiguous_width(
      {[reader] { return reader->cursor_position(kOut, std::chrono::seconds(1)); },
       [](std::string_view bytes) { return term::write_all(kOut, bytes); }}));
  s.backend = std::make_unique<term::AnsiBackend>(term::tty_io(kOut, reader));
  s.terminal.emplace(ORVO_TRY(term::Terminal::create(*s.backend)));
  const term::Position at = ORVO_TRY(s.terminal->get_cursor());
  ORVO_TRY(s.terminal->clear());
  ORVO_TRY(s.terminal->set_cursor(at));
  return s.terminal->flush();
}

Result<void> run_screen(Screen& screen, TuiState& state, EventReceiver& events,
                        std::shared_ptr<std::atomic<bool>> interrupted,
                        std::shared_ptr<PanicSlot> panic) {
  ORVO_TRY(take_terminal(screen));
  term::EventReader* reader = screen.reader.get();
  // A worker's event ends the wait for the terminal at once.
  reader->wake_on(events.wake_fd());
  LoopInput input{[reader](std::chrono::milliseconds wait) { return reader->poll(wait); },
                  [reader] { return reader->read(); }};
  ScreenLoop loop(state, events, *screen.terminal, std::move(input), screen_parts(kOut),
                  std::move(interrupted), std::move(panic));
  try {
    return loop.run([] { return Clock::now(); });
  } catch (const std::exception& e) {
    // A failure on the screen thread: the hook gives the terminal back
    // before its report, and the failure goes on to end the process.
    report_panic({std::source_location::current(), e.what()});
    throw;
  }
}

}  // namespace

Result<uint32_t> run(const orvo::ChatOptions& flags, std::shared_ptr<orvo::client::Client> client,
                     const orvo::client::Session& session) {
  auto [tx, rx] = event_channel();
  const orvo::chat::Memo memo = orvo::chat::load_memo(client->server);
  std::shared_ptr<RunnerLink> runner = ORVO_TRY(orvo::chat::start_local_runner(
      *client, session.cookie, flags, RunnerLineSink(tx), std::nullopt));

  if (runner) {
    spawn_worker([tx, runner] { watch_runner(tx, runner); },
                 [tx, runner](const Error& e) {
                   // A runner that cannot poll leaves the server at once.
                   orvo::connect::stop_and_detach(*runner);
                   send_event(tx, ev::RunnerStopped{error_text(e)});
                 });
  }
  auto interrupted = std::make_shared<std::atomic<bool>>(false);
  const Result<int> sigint =
      term::watch_signal(SIGINT, [interrupted] { interrupted->store(true); });
  // The terminal hanging up or the process asked to end: the runner leaves
  // the server, and the terminal is given back before the process ends.
  const Result<void> closing = orvo::os::on_console_close([runner] {
    if (runner) orvo::connect::stop_and_detach(*runner);
    restore_terminal();
  });
  auto done = std::make_shared<std::atomic<bool>>(false);
  const Result<void> watching = orvo::start_detached(
      "Ctrl-C 감시", watchdog, interrupted, done, [runner] { expire_chat(runner); },
      WatchdogClock{});

  const std::optional<std::string> folder =
      runner && !flags.vm ? std::optional<std::string>(runner->state->info.folder) : std::nullopt;
  const std::optional<std::string> choice =
      orvo::chat::folder_remembered_value(flags, memo, folder);
  TuiState state = new_state({.server = session.server,
                              .user = session.user,
                              .client = client,
                              .runner = runner,
                              .vm = flags.vm,
                              .namespace_flag = flags.namespace_name,
                              .model_flag = flags.model,
                              .allow_external = flags.allow_external,
                              .resume = resume_of(flags.resume),
                              .memo = memo,
                              .theme = detect_theme(),
                              .events_tx = tx,
                              .now = Clock::now()});
  // The chat goes on without them; the screen says what is missing.
  for (const Result<void>* missing : {&closing, &watching})
    if (!*missing) push_notice(state, error_text(missing->error()), kNoticeError);
  start_release_check(state, false);
  start_screen_workers(
      state, {.choice = choice,
              .choice_from_flag = flags.project.has_value(),
              .continue_last = flags.cont && flags.resume.kind == orvo::ResumeKind::NoResume,
              .facts = repo_facts(state)});

  set_ui_thread();
  auto panic = std::make_shared<PanicSlot>();
  install_chat_panic_hook(panic, [] { restore_terminal(); });

  Screen screen;
  Result<void> ended = run_screen(screen, state, rx, interrupted, panic);

  done->store(true);
  restore_terminal();
  remove_chat_panic_hook();
  if (sigint) term::unwatch_signal(*sigint);
  if (runner) orvo::connect::stop_and_detach(*runner);
  const std::optional<std::string> failure = panic->take();
  if (!ended) return fail(std::move(ended).error());
  return say_goodbye(failure, runner != nullptr, std::cout, std::cerr);
}

uint32_t say_goodbye(const std::optional<std::string>& failure, bool had_runner, std::ostream& out,
                     std::ostream& err) {
  if (failure) {
    err << "orvo: 작업 중 오류로 대화를 끝냈습니다: " << *failure << "\n" << std::flush;
    return 1;
  }
  out << "orvo 대화를 끝냈습니다." << (had_runner ? " 로컬 러너 연결 해제를 요청했습니다." : "")
      << "\n"
      << std::flush;
  return 0;
}

}  // namespace tui
