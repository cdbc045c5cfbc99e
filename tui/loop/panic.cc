/*
 * Routes a failure to whichever hook is installed. spawn_worker catches what a worker throws and
 * calls report_panic on that same thread; the chat's hook then asks on_ui_thread whether to write
 * a report or fill the PanicSlot. set_ui_thread must have run before that, or every thread counts
 * as a worker.
 */
#include "tui/loop/panic.h"

#include <atomic>
#include <exception>
#include <iostream>
#include <thread>
#include <utility>

#include "base/thread.h"
#include "remote/texts/display.h"
#include "tui/message/error_text.h"
#include "tui/state/turn.h"

namespace tui {
namespace {

// Guards `hook` alone; each PanicSlot has its own mutex.
std::mutex hook_mu;
PanicHook hook;  // empty: the default report

std::once_flag ui_once;
std::thread::id ui_thread;
std::atomic<bool> ui_set{false};

void default_hook(const PanicInfo& info) {
  std::cerr << default_panic_report(info) << std::flush;
}

}  // namespace

void PanicSlot::offer(std::string text) {
  std::lock_guard lock(mu_);
  if (!text_) text_ = std::move(text);
}

std::optional<std::string> PanicSlot::peek() const {
  std::lock_guard lock(mu_);
  return text_;
}

std::optional<std::string> PanicSlot::take() {
  std::lock_guard lock(mu_);
  // A plain move would leave the optional engaged, and offer would then refuse the next text.
  return std::exchange(text_, std::nullopt);
}

std::string panic_text(const PanicInfo& info) {
  return remote::clean_display_text(std::string(info.where.file_name()) + ":" +
                                    std::to_string(info.where.line()) + ":" +
                                    std::to_string(info.where.column()) + "\n" + info.message);
}

std::string default_panic_report(const PanicInfo& info) {
  return "thread panicked at " + panic_text(info) + "\n";
}

void report_panic(const PanicInfo& info) {
  PanicHook h;
  {
    // The hook is copied under the lock and called after its release, so a hook may itself install
    // or remove hooks without deadlock.
    std::lock_guard lock(hook_mu);
    h = hook;
  }
  if (h)
    h(info);
  else
    default_hook(info);
}

void set_ui_thread() {
  std::call_once(ui_once, [] {
    // The id is written before the flag, and on_ui_thread reads the flag first, so a true flag
    // means the id is complete.
    ui_thread = std::this_thread::get_id();
    ui_set.store(true);
  });
}

bool on_ui_thread() {
  return ui_set.load() && ui_thread == std::this_thread::get_id();
}

void install_chat_panic_hook(std::shared_ptr<PanicSlot> slot, std::function<void()> restore) {
  std::lock_guard lock(hook_mu);
  // A second install wraps the first hook, yet one remove drops the whole chain.
  PanicHook previous = hook ? hook : PanicHook(default_hook);
  hook = [slot = std::move(slot), restore = std::move(restore), previous](const PanicInfo& info) {
    if (on_ui_thread()) {
      restore();
      previous(info);
      return;
    }
    slot->offer(panic_text(info));
  };
}

void remove_chat_panic_hook() {
  std::lock_guard lock(hook_mu);
  hook = nullptr;
}

void spawn_worker(std::function<void()> body, Refused refused, std::source_location where) {
  Result<void> started = orvo::start_detached("화면 작업", [body = std::move(body), where] {
    // An exception that left the thread's function would end the process through std::terminate.
    try {
      body();
    } catch (const std::exception& e) {
      report_panic({where, e.what()});
    } catch (...) {
      report_panic({where, "알 수 없는 예외"});
    }
  });
  if (!started) refused(started.error());
}

Refused notice_refusal(EventSender tx) {
  return [tx = std::move(tx)](const Error& e) {
    send_event(tx, ev::Notice{error_text(e), kNoticeError});
  };
}

}  // namespace tui
