/*
 * Applies notices, runner reports, mode changes, update results and undo results to the screen
 * state, and passes card events on to their own handlers. handle_notice_card_event picks the
 * handler by the event's type and reports whether there was one. Several handlers set fields that
 * the status row reads later, such as server_unreachable, runner_lost and pending_release. The
 * update path runs over several events: a check stores the release, then installs it or marks it
 * pending, and the install result ends the program or reports the failure.
 */
#include "tui/events/notice_events.h"

#include "base/version.h"
#include "remote/texts/display.h"
#include "remote/wire/mode.h"
#include "tui/events/card_events.h"
#include "tui/input/input.h"
#include "tui/state/notice.h"
#include "tui/update/in_chat_update.h"
#include "tui/work/open_conversation.h"
#include "update/texts.h"
#include "update/update.h"
#include "update/update_notice.h"

namespace tui {
namespace {

std::string joined_clean(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    // Tests the text so far, not the position, so empty lines at the start add no line break.
    if (!out.empty()) out += "\n";
    out += remote::clean_display_text(line);
  }
  return out;
}

}  // namespace

void on_runner_line(TuiState& state, ev::RunnerLine e) {
  // Reachability is read from the wording of the line, so these prefixes must stay equal to the
  // texts the runner sends, or the lost-connection warning would not follow the connection.
  if (e.line.starts_with("서버에 닿지 않습니다")) {
    state.server_unreachable = true;
  } else if (e.line.starts_with("서버에 다시 닿았습니다")) {
    state.server_unreachable = false;
  }
  if (state.busy()) {
    // Being busy is not enough: with no active turn the line is still intact and falls through to
    // the notice below.
    if (TurnEntry* turn = find_active_turn(state.transcript)) {
      turn->steps.push_back(Step{{}, std::move(e.line), false, false, true});
      return;
    }
  }
  push_notice(state, "[로컬] " + e.line, kNoticePlain);
}

void on_runner_stopped(TuiState& state, ev::RunnerStopped e) {
  push_notice(state,
              "로컬 러너가 멈췄습니다: " + e.error +
                  ". 서버 내 가상 실행 환경으로 바꾸지 않습니다. 폴더에서 orvo 를 다시 띄우거나 "
                  "/vm 으로 서버 내 가상 실행 환경을 선택합니다.",
              kNoticeError);
  // Moved only after the notice has used the text. state.runner is left set, which lets
  // location_label show the stopped local runner instead of the virtual environment.
  state.runner_lost = std::move(e.error);
}

void on_mode_changed(TuiState& state, const ev::ModeChanged& e, Instant now) {
  if (e.result) {
    flash(state, "실행 권한: " + std::string(remote::mode_korean_name(*e.result)), kNoticeSuccess,
          now);
    // Auto gets a second, error-level notice besides the short flash, because commands then run
    // without asking.
    if (*e.result == remote::Mode::Auto) {
      push_notice(state,
                  "실행 권한을 '전체 자동 실행'으로 바꿨습니다. 명령을 묻지 않고 돌립니다. "
                  "서버가 잘못 동작하거나 침해되면 이 컴퓨터에서 원치 않는 명령이 실행될 수 "
                  "있습니다.",
                  kNoticeError);
    }
  } else {
    flash(state, "실행 권한을 바꾸지 못했습니다: " + e.result.error(), kNoticeError, now);
  }
}

void on_release_checked(TuiState& state, ev::ReleaseChecked e, Instant now) {
  // Failures and "nothing newer" are reported only for a check the user asked for; an automatic
  // one stays quiet.
  if (const std::string* error = std::get_if<std::string>(&e.result)) {
    if (e.manual) push_notice(state, "업데이트를 확인하지 못했습니다: " + *error, kNoticeError);
    return;
  }
  if (std::holds_alternative<ev::NoNewerRelease>(e.result)) {
    if (e.manual) {
      flash(state, std::string("지금 버전이 최신입니다. (") + orvo::kVersion + ")", kNoticeSuccess,
            now);
    }
    return;
  }
  // Stored for automatic and manual checks alike, so the version badge appears even when no notice
  // is pushed. The version reference below points into this stored release.
  state.pending_release = std::get<remote::wire::Release>(std::move(e.result));
  const std::string& version = state.pending_release->version;
  if (!e.manual) {
    if (orvo::update::should_notify_version(orvo::update::NoticeKind::Cli, version)) {
      push_notice(state,
                  joined_clean(remote::update::new_version_notice(
                      orvo::kVersion, *state.pending_release, state.server)),
                  kNoticePlain);
    }
    return;
  }
  // Checked before is_idle, so a second manual check during an install does not start another one.
  if (state.update_installing) {
    flash(state, kInstallInFlightText, kNoticePlain, now);
    return;
  }
  if (is_idle(state)) {
    install_pending_update(state, now);
    return;
  }
  state.update_pending = true;
  push_notice(
      state,
      remote::clean_display_text(remote::update::deferred_update_text(version, "이 대화의 작업")),
      kNoticePlain);
}

void on_update_installed(TuiState& state, const ev::UpdateInstalled& e) {
  // Cleared before the result is looked at, so after a failure a manual check can install again.
  state.update_installing = false;
  if (e.failed) {
    push_notice(state, remote::update::update_failed_text(e.text), kNoticeError);
    return;
  }
  push_notice(state,
              remote::clean_display_text(remote::update::swapped_restart_text(e.text, false)),
              kNoticeSuccess);
  orvo::update::mark_installed(true);
  state.quit = true;
}

void on_undo_done(TuiState& state, ev::UndoDone e, Instant now) {
  if (!e.result) {
    push_notice(state, std::move(e.result.error()), kNoticeError);
    return;
  }
  ev::UndoSuccess& done = *e.result;
  // The undone text returns only to an empty input box, so a draft is not overwritten.
  if (done.input_text && state.input.chars.empty()) input::set_text(state.input, *done.input_text);
  flash(state, std::move(done.message), kNoticeSuccess, now);
  // The user may have moved to another conversation meanwhile; only the one still on screen is
  // opened again.
  if (state.conversation_id == done.conversation_id) {
    spawn_open_conversation(state, done.conversation_id);
  }
}

bool handle_notice_card_event(TuiState& state, UiEvent& event) {
  // The event is moved from only inside a branch that handles it, so a false result leaves it as
  // it was.
  return std::visit(
      [&](auto& e) -> bool {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ev::Notice>) {
          push_notice(state, std::move(e.text), e.level);
        } else if constexpr (std::is_same_v<E, ev::TextBlock>) {
          state.transcript.emplace_back(BlockEntry{std::move(e.lines)});
          // Back to the bottom, where the new block was added; scroll counts the lines below the
          // view.
          state.scroll = 0;
        } else if constexpr (std::is_same_v<E, ev::CardOpened>) {
          on_card_opened(state, std::move(e));
        } else if constexpr (std::is_same_v<E, ev::CardRetry>) {
          on_card_retry(state, std::move(e));
        } else if constexpr (std::is_same_v<E, ev::AskGone>) {
          on_ask_gone(state, e);
        } else if constexpr (std::is_same_v<E, ev::CardClosed>) {
          on_card_closed(state, std::move(e));
        } else if constexpr (std::is_same_v<E, ev::Answered>) {
          on_answered(state, std::move(e));
        } else if constexpr (std::is_same_v<E, ev::RunnerLine>) {
          on_runner_line(state, std::move(e));
        } else if constexpr (std::is_same_v<E, ev::RunnerStopped>) {
          on_runner_stopped(state, std::move(e));
        } else if constexpr (std::is_same_v<E, ev::ModeChanged>) {
          on_mode_changed(state, e);
        } else if constexpr (std::is_same_v<E, ev::ReleaseChecked>) {
          on_release_checked(state, std::move(e));
        } else if constexpr (std::is_same_v<E, ev::UpdateInstalled>) {
          on_update_installed(state, e);
        } else if constexpr (std::is_same_v<E, ev::UndoDone>) {
          on_undo_done(state, std::move(e));
        } else {
          return false;
        }
        return true;
      },
      event);
}

}  // namespace tui
