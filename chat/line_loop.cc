/*
 * Reads lines from the user and turns each into a message or a command until the input ends or a
 * command asks to quit. run_line_loop trims the line and drops blank ones, handle_line splits on
 * the leading slash, and run_command picks the action by the first word. The commands share one
 * ChatState, which they read and change in place. Command errors travel up as Result values and
 * are printed in handle_line, while a failed send is printed where it happens and goes no further.
 */
#include "chat/line_loop.h"

#include <unistd.h>

#include <variant>

#include "base/utf8.h"
#include "base/version.h"
#include "chat/answer_text.h"
#include "chat/changes.h"
#include "chat/conversations.h"
#include "chat/downloads.h"
#include "chat/line_hints.h"
#include "chat/memo.h"
#include "chat/models.h"
#include "chat/runner_mode.h"
#include "chat/schedules.h"
#include "chat/undo.h"
#include "chat/words.h"
#include "remote/texts/display.h"
#include "remote/texts/text.h"
#include "runner/skills/skills.h"
#include "update/fetch_release.h"
#include "update/in_chat.h"
#include "update/texts.h"

namespace orvo::chat {
namespace {

using Words = std::vector<std::string>;

// An absent word becomes none, which lets each command choose its own default.
std::optional<std::string> arg(const Words& words, size_t i) {
  return i < words.size() ? std::optional<std::string>(words[i]) : std::nullopt;
}

// The runner's work folder, when work runs there.
std::optional<std::string> local_folder(const ChatState& state) {
  // A connected runner alone is not enough: after /vm the link is still there, but its folder no
  // longer counts as the place of work.
  if (!state.runner || state.vm || !state.runner->state) return std::nullopt;
  return state.runner->state->info.folder;
}

void print_lines(const ChatState& state, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) print_line(state, line);
}

// Reports a failed send and returns nothing, so a command that sends still counts as having run.
// It leaves next_instruction alone.
void send_and_drain(ChatState& state, std::string_view text, const SendMessage& send) {
  Result<void> sent = send(state, text);
  if (!sent) print_line(state, text::mark_yellow(sent.error().render()));
}

// A message typed or made by a command; the instruction a card left behind
// is sent after a typed message only.
void send_message_line(ChatState& state, std::string_view text, const SendMessage& send) {
  send_and_drain(state, text, send);
  // The slot is asked again after each send, so an instruction left behind by a follow-up is sent
  // in its turn. A failed send does not stop the loop.
  while (std::optional<std::string> next = state.next_instruction.take()) {
    print_line(state, "\n> " + remote::clean_display_text(*next));
    send_and_drain(state, *next, send);
  }
}

// Commands call this before they dereference state.conversation; on false the user has already
// been told why, and the command returns without an error.
bool needs_conversation(ChatState& state, std::string_view missing) {
  if (state.conversation) return true;
  print_line(state, missing);
  return false;
}

Result<void> undo_command(ChatState& state, const Words& words) {
  if (!needs_conversation(state, "되돌릴 대화가 없습니다.")) return {};
  // The optional second word is parsed before the server is asked for anything, so a choice that
  // does not parse ends the command with nothing undone.
  const std::optional<UndoChoice> choice = ORVO_TRY(parse_undo_choice(arg(words, 1)));
  const UndoOutcome u = ORVO_TRY(
      undo_last_turn(*state.client, state.namespace_id, *state.conversation, state.runner, choice));
  print_line(state, u.report);
  print_line(state, text::mark_dim("되돌린 요청: " + strip_bold_markers(u.request)));
  return {};
}

Result<void> redo_command(ChatState& state, const Words& words) {
  if (!needs_conversation(state, "되돌릴 대화가 없습니다.")) return {};
  const std::optional<UndoChoice> choice = ORVO_TRY(parse_undo_choice(arg(words, 1)));
  // The printed report is the result of redo_revert itself; on an error the macro returns first
  // and nothing is printed here.
  print_line(state, ORVO_TRY(redo_revert(*state.client, state.namespace_id, *state.conversation,
                                         state.runner, choice)));
  return {};
}

Result<void> diff_command(ChatState& state, const std::string& line) {
  if (!needs_conversation(state, "변경 내용을 볼 대화가 없습니다.")) return {};
  const size_t blank = line.find(' ');
  // Takes the rest of the line rather than the second word, so a file name may contain blanks:
  // "/diff my notes.txt" asks for "my notes.txt". Without a blank the name is empty.
  const std::string file = blank == std::string::npos ? "" : line.substr(blank + 1);
  // The link is passed on only while work runs in its folder; after /vm, show_changes gets null.
  const auto runner = local_folder(state) ? state.runner : nullptr;
  print_lines(state, ORVO_TRY(show_changes(*state.client, state.namespace_id, *state.conversation,
                                           runner, file)));
  return {};
}

void help_command(ChatState& state) {
  print_line(state, help_text());
  const std::optional<std::string> folder = local_folder(state);
  if (!folder) return;
  // The folder is read again on each /help, so commands added while the chat runs are listed.
  const std::vector<skills::DotEntry> entries = skills::load_dot_folders(*folder);
  if (!entries.empty()) print_line(state, "저장소 명령:\n" + skills::list_text(entries));
}

void new_command(ChatState& state) {
  state.conversation.reset();
  // The remembered conversation is dropped and saved too; otherwise a later start that continues
  // the last conversation would pick up the one just left.
  state.memo.conv.erase(state_conv_memo_key(state));
  save_memo(state.memo);
  print_line(state, "새 대화를 시작합니다.");
}

void place_line(ChatState& state) {
  print_line(state, "실행 위치: " + runner_place_text(state));
}

// True when the new version was installed and the chat should end.
Result<bool> update_command(ChatState& state) {
  const update::ReleaseCheck check = ORVO_TRY(update::fetch_release(*state.client, orvo::kVersion));
  if (std::holds_alternative<update::UpToDate>(check)) {
    print_line(state, "지금 버전이 최신입니다.");
    return false;
  }
  if (const auto* none = std::get_if<update::NoAsset>(&check)) {
    print_line(state, remote::update::no_asset_yet_text(none->version));
    return false;
  }
  // The two returns above have dealt with the other outcomes, and std::get would throw if the
  // value held anything but a release. The result says whether the chat should end.
  return update::update_in_chat(*state.client, std::get<remote::wire::Release>(check), true,
                                *state.io.out);
}

// Runs one command; true when the chat should end.
Result<bool> run_command(ChatState& state, const std::string& line, const SendMessage& send) {
  const Words words = split_words(line);
  // Needs at least one word, which holds because handle_line passes only lines that start with a
  // slash.
  const std::string& name = words.front();
  if (name == "/q" || name == "/quit" || name == "/exit") return true;
  if (name == "/?" || name == "/help") {
    help_command(state);
  } else if (name == "/new") {
    new_command(state);
  } else if (name == "/list") {
    ORVO_TRY(run_list_command(state));
  } else if (name == "/open") {
    const std::optional<std::string> n = arg(words, 1);
    // A missing or unreadable number becomes 0 here, while /save below falls back to 1.
    ORVO_TRY(run_open_command(state, n ? parse_count(*n).value_or(0) : 0));
  } else if (name == "/model") {
    ORVO_TRY(run_model_command(state, arg(words, 1)));
  } else if (name == "/where") {
    place_line(state);
  } else if (name == "/vm") {
    // Only the flag changes. The runner stays connected, so /here can switch back without
    // attaching it again.
    state.vm = true;
    place_line(state);
  } else if (name == "/here") {
    if (!state.runner) {
      print_line(state,
                 "로컬 러너가 연결되어 있지 않습니다. 폴더에서 `orvo chat` 을 다시 실행하십시오.");
    } else {
      state.vm = false;
      place_line(state);
    }
  } else if (name == "/mode") {
    ORVO_TRY(mode_command(state, arg(words, 1)));
  } else if (name == "/save") {
    const std::optional<std::string> n = arg(words, 1);
    ORVO_TRY(save_command(state, n ? parse_count(*n).value_or(1) : 1));
  } else if (name == "/continue" || name == "/이어서") {
    if (needs_conversation(state, "이어서 할 중지한 작업이 없습니다.")) {
      // Both spellings of the command send this fixed text as an ordinary message; anything typed
      // after the command is ignored.
      send_and_drain(state, "이어서 계속", send);
    }
  } else if (name == "/compact" || name == "/압축") {
    if (needs_conversation(state, "압축할 대화가 없습니다."))
      send_and_drain(state, "/compact", send);
  } else if (name == "/goal" || name == "/plan") {
    send_and_drain(state, line, send);
  } else if (name == "/undo") {
    ORVO_TRY(undo_command(state, words));
  } else if (name == "/redo") {
    ORVO_TRY(redo_command(state, words));
  } else if (name == "/diff") {
    ORVO_TRY(diff_command(state, line));
  } else if (name == "/schedule" || name == "/schedules" || name == "/예약") {
    // Drops the command word, so the schedule code sees only the arguments: "/schedule run 3"
    // passes "run" and "3".
    for (std::string& text : ORVO_TRY(run_schedule_command(
             *state.client, state.namespace_id, Words(words.begin() + 1, words.end())))) {
      print_line(state, line_mode_hints(std::move(text)));
    }
  } else if (name == "/artifacts" || name == "/아티팩트") {
    print_lines(state,
                ORVO_TRY(run_artifacts_command(*state.client, state.namespace_id, arg(words, 1))));
  } else if (name == "/update") {
    return update_command(state);
  } else if (skills::expand_command(line, local_folder(state))) {
    // The expansion above only tests whether the name is known; what goes to `send` is the line as
    // typed.
    send_and_drain(state, line, send);
  } else {
    print_line(state, "모르는 명령입니다. /help 로 목록을 봅니다.");
  }
  // Reached by the commands that keep the chat open. Quitting and /update return their own answer
  // earlier.
  return false;
}

}  // namespace

std::string help_text() {
  // Adjacent literals join into one string, so a line of the help ends only where "\n" is written,
  // not where the source breaks.
  return "글을 쓰고 Enter 로 보냅니다. 명령:\n"
         "  /new 새 대화  /list 대화 목록  /open N 대화 열기\n"
         "  /model [번호|id] 모델 선택  /where 작업 환경  /vm 가상 실행 환경으로  /here 로컬로\n"
         "  /mode read|ask|allow|auto 실행 권한(확인 없이 바로)  /save N 생성한 파일 다운로드\n"
         "  /continue 중지한 작업 계속  /compact 대화 압축  /undo 마지막 요청 되돌리기  /redo "
         "되돌리기 취소  /diff [파일] 변경 내용  /goal 목표 [pause|resume|clear] 목표 달성까지 "
         "계속 "
         "실행  /plan 작업 계획 수립\n"
         "  /artifacts [번호] 아티팩트 목록·다운로드  /schedule [run|pause|resume 번호] 예약 실행 "
         "목록·실행\n"
         "  /update 새 버전 확인·업데이트  /quit 종료.\n"
         "  Ctrl-C 한 번: 진행 중인 작업 중지, 작업이 없으면 종료. 중지한 뒤 지시를 수정해 "
         "입력하면 "
         "진행된 작업을 이어서 계속합니다.";
}

LineEnd handle_line(ChatState& state, const std::string& line, const SendMessage& send) {
  // The slash must be the very first character, which is why the loop trims before calling.
  if (!line.starts_with('/')) {
    send_message_line(state, line, send);
    return LineEnd::Next;
  }
  Result<bool> ran = run_command(state, line, send);
  if (!ran) {
    print_line(state, ran.error().render());
    return LineEnd::Next;
  }
  return *ran ? LineEnd::Quit : LineEnd::Next;
}

uint32_t run_line_loop(ChatState& state, const SendMessage& send) {
  for (;;) {
    const std::optional<std::string> read = read_answer_line(state, "\n> ");
    if (!read) return 0;
    // Trimming can leave nothing, and the check below keeps such lines away from handle_line.
    const std::string line(utf8::trim(*read));
    if (line.empty()) continue;
    if (handle_line(state, line, send) == LineEnd::Quit) return 0;
  }
}

}  // namespace orvo::chat
