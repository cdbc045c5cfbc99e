// Keeping a failing worker off the screen. A worker thread that fails with
// an exception it did not expect (the thread's fatal error) reports it to
// the process's panic hook on its own thread before it ends; while the full
// screen runs, the chat's hook is installed:
//   on the screen thread (the UI thread id): the terminal is given back
//     first, then the hook that was there before writes its report;
//   on any other thread: the first failure is kept, as its place (file,
//     line and column), a line end and its message, cleaned for display; the
//     screen loop ends at its next pass and the chat reports it. Nothing is
//     written over the screen and later failures do not replace the first.
// Without the chat's hook the default report goes to standard error.
//
//   spawn_worker(body, refused)  a detached thread whose unexpected
//                        exception goes to the panic hook, with the place
//                        the worker was started from; when the system
//                        refuses the thread, refused(error) runs on the
//                        calling thread instead and reports the worker's
//                        failure the way the worker would have
//   notice_refusal(tx)   a `refused` for a worker nothing waits on: an error
//                        notice with the reason
//   install_chat_panic_hook(slot, restore) / remove_chat_panic_hook()
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>

#include "base/error.h"
#include "tui/message/channel.h"

namespace tui {

struct PanicInfo {
  std::source_location where;
  std::string message;
};

// The first failure of a worker, shared between the hook and the screen.
class PanicSlot {
 public:
  // Keeps the text unless one is kept already.
  void offer(std::string text);
  std::optional<std::string> peek() const;
  std::optional<std::string> take();

 private:
  mutable std::mutex mu_;
  std::optional<std::string> text_;
};

using PanicHook = std::function<void(const PanicInfo&)>;

// The process's hook; the default writes the report to standard error.
void report_panic(const PanicInfo& info);
// "{file}:{line}:{column}\n{message}", cleaned for display.
std::string panic_text(const PanicInfo& info);
// The report of the default hook.
std::string default_panic_report(const PanicInfo& info);

// Records the calling thread as the UI thread, the first time only.
void set_ui_thread();
bool on_ui_thread();

// Installs the chat's hook in place of the current one; `restore` gives the
// terminal back. remove_chat_panic_hook drops it: the default applies again.
void install_chat_panic_hook(std::shared_ptr<PanicSlot> slot, std::function<void()> restore);
void remove_chat_panic_hook();

using Refused = std::function<void(const Error&)>;

void spawn_worker(std::function<void()> body, Refused refused,
                  std::source_location where = std::source_location::current());
Refused notice_refusal(EventSender tx);

}  // namespace tui
