/*
 * Splits an entered line into a command word and arguments, looks the word up in a fixed table and
 * runs the action found there. Actions change TuiState directly, start a worker or send text as a
 * message through submit_message; a word missing from the table goes to other, which tries the
 * skills and commands of the work folder. The Command passed along holds views into the entered
 * line, so whatever must outlive the call is copied into strings. Numbers typed as arguments are
 * read by parse_count and count from 1.
 */
#include "tui/slash/run.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "chat/memo.h"
#include "remote/wire/mode.h"
#include "runner/skills/skills.h"
#include "tui/complete/completion.h"
#include "tui/runner_facts.h"
#include "tui/slash/changes.h"
#include "tui/slash/mode_model.h"
#include "tui/slash/stops.h"
#include "tui/state/notice.h"
#include "tui/suggestions.h"
#include "tui/update/release_check.h"
#include "tui/view/json_read.h"
#include "tui/work/command_workers.h"
#include "tui/work/conversation_lists.h"
#include "tui/work/open_conversation.h"
#include "tui/work/project_workers.h"
#include "tui/work/send.h"

namespace tui {
namespace {

using Words = std::vector<std::string_view>;

struct Command {
  std::string_view line;  // the whole line
  std::string_view word;  // the command word
  Words args;             // the words after it
  Instant now;

  // std::nullopt means that no word followed the command, which several commands take as a request
  // for their picker.
  std::optional<std::string_view> arg() const {
    return args.empty() ? std::nullopt : std::optional(args.front());
  }
};

void place_notice(TuiState& state) {
  push_notice(state, "실행 위치: " + work_environment_line(state), kNoticePlain);
}

// The memo entry of this place is erased as well, so the old conversation is no longer recorded as
// the one open here. That needs a project, because without one the key would be built from
// namespace 0. The mode, the model and the vm flag stay as they are.
void new_conversation(TuiState& state, const Command& c) {
  state.conversation_id.reset();
  state.conversation_title.clear();
  state.context_usage.reset();
  state.goal.reset();
  state.transcript.clear();
  if (state.namespace_id) {
    state.memo.conv.erase(conversation_place_key(state));
    orvo::chat::save_memo(state.memo);
  }
  refresh_conversation_lists(state);
  flash(state, "새 대화를 시작합니다", kNoticePlain, c.now);
}

void continue_stopped(TuiState& state, const Command& c) {
  if (last_stopped_steps(state)) {
    submit_message(state, "이어서 계속");
  } else {
    flash(state, "이어서 할 중지한 작업이 없습니다", kNoticeError, c.now);
  }
}

void compact(TuiState& state, const Command& c) {
  if (state.conversation_id) {
    submit_message(state, "/compact");
  } else {
    flash(state, "압축할 대화가 없습니다", kNoticeError, c.now);
  }
}

// No argument opens the picker, a known mode is switched to, and any other word only shows the
// accepted ones.
void mode(TuiState& state, const Command& c) {
  if (!c.arg()) {
    open_mode_picker(state);
  } else if (std::optional<remote::Mode> m = remote::parse_mode(*c.arg())) {
    set_mode(state, *m);
  } else {
    flash(state, "/mode read|ask|allow|auto", kNoticeError, c.now);
  }
}

void here(TuiState& state, const Command&) {
  if (!state.runner) {
    push_notice(state, "로컬 러너가 연결되어 있지 않습니다. 폴더에서 `orvo` 를 다시 실행하십시오.",
                kNoticeError);
    return;
  }
  // Reached only with a runner; without one the return above leaves vm as it was, and the reported
  // place does not change.
  state.vm = false;
  place_notice(state);
}

void files(TuiState& state, const Command& c) {
  // A missing argument and one that is not a number both open the picker, while a number outside
  // the list is an error. 0 parses as a number, so it has to be refused before the index n - 1 is
  // formed.
  const std::optional<uint64_t> n = c.arg() ? parse_count(*c.arg()) : std::nullopt;
  if (!n) {
    open_files_picker(state, c.now);
    return;
  }
  const std::vector<GeneratedFile> list = generated_files(state);
  if (*n == 0 || *n > list.size()) {
    flash(state, "그 번호의 파일이 없습니다", kNoticeError, c.now);
    return;
  }
  download_generated_file(state, list[*n - 1].id, list[*n - 1].name);
}

// Takes the file from the raw line, not from args, so that blanks inside a name survive. For
// "/diff src/a b.txt" the first white space is at offset 5, and the trimmed remainder is "src/a
// b.txt". A line without white space leaves rest empty, which asks for the changes of every file.
void diff(TuiState& state, const Command& c) {
  std::string_view rest;
  for (size_t i = 0; i < c.line.size();) {
    // utf8::next moves i past the character, so the start is kept to cut the line there.
    const size_t at = i;
    if (utf8::is_white_space(utf8::next(c.line, i))) {
      rest = c.line.substr(at);
      break;
    }
  }
  show_changes_command(state, std::string(utf8::trim(rest)), c.now);
}

void open(TuiState& state, const Command& c) {
  // The conversations of the folder take precedence, and the full list counts only when there are
  // none. A number therefore refers to whichever list is in use at that moment.
  const std::vector<remote::json::Value>& rows =
      state.folder_conversations.empty() ? state.conversations : state.folder_conversations;
  const std::optional<uint64_t> n = c.arg() ? parse_count(*c.arg()) : std::nullopt;
  if (!n || *n < 1 || *n > rows.size()) {
    open_conversation_picker(state, false);
    return;
  }
  const int64_t id = view::i64_member(rows[*n - 1], "id").value_or(0);
  spawn_open_conversation(state, static_cast<uint64_t>(id));
}

void details(TuiState& state, const Command&) {
  state.details_open = !state.details_open;
  // Turns already on the screen are all set to the new value, which overrides any that were
  // expanded or collapsed one by one.
  for (TranscriptEntry& entry : state.transcript)
    if (auto* turn = std::get_if<TurnEntry>(&entry)) turn->expanded = state.details_open;
}

void list_command(TuiState& state, const Command& c, bool artifacts) {
  if (!state.namespace_id) {
    flash(state, "프로젝트를 먼저 선택합니다", kNoticeError, c.now);
    return;
  }
  ListCommandRequest request{*state.namespace_id, {}, artifacts};
  // The words are copied because the request goes to a worker, and the views in args lead into the
  // caller's line.
  for (std::string_view w : c.args) request.words.emplace_back(w);
  spawn_schedule_artifacts_worker(state.events_tx, state.client, std::move(request));
}

void other(TuiState& state, const Command& c) {
  std::optional<std::filesystem::path> folder;
  // An empty folder name is treated like no folder at all, so the lookup is not given an empty
  // path.
  if (std::optional<std::string> f = runner_folder(state); f && !f->empty()) folder = *f;
  // The expansion serves only as a test that the command exists; the message sent is the line as
  // typed.
  if (orvo::skills::expand_command(c.line, folder)) {
    submit_message(state, std::string(c.line));
  } else {
    flash(state, "모르는 명령입니다. /help 로 목록을 봅니다", kNoticeError, c.now);
  }
}

using Action = std::function<void(TuiState&, const Command&)>;

// Built on the first call and then shared. The keys are views, which works because each name is a
// string literal. emplace keeps the first entry, so a name added twice would still run the earlier
// action.
const std::map<std::string_view, Action>& commands() {
  static const std::map<std::string_view, Action> table = [] {
    std::map<std::string_view, Action> t;
    const auto add = [&t](std::initializer_list<std::string_view> words, Action a) {
      for (std::string_view w : words) t.emplace(w, a);
    };
    add({"/quit", "/q", "/exit"}, [](TuiState& s, const Command&) { s.quit = true; });
    add({"/help", "/?"}, [](TuiState& s, const Command& c) {
      refresh_skills(s, c.now);
      s.overlay = HelpOverlay{};
      s.help_by_question_mark = false;
    });
    add({"/new", "/clear"}, new_conversation);
    add({"/continue", "/이어서"}, continue_stopped);
    add({"/compact", "/압축"}, compact);
    // The whole line is sent, command word included, and not just its arguments.
    add({"/goal", "/plan"},
        [](TuiState& s, const Command& c) { submit_message(s, std::string(c.line)); });
    add({"/undo"},
        [](TuiState& s, const Command& c) { undo_redo_command(s, true, c.arg(), c.now); });
    add({"/redo"},
        [](TuiState& s, const Command& c) { undo_redo_command(s, false, c.arg(), c.now); });
    add({"/sessions", "/resume", "/list"},
        [](TuiState& s, const Command&) { open_conversation_picker(s, false); });
    add({"/project", "/projects"}, [](TuiState& s, const Command&) { open_project_picker(s); });
    add({"/model", "/models"}, [](TuiState& s, const Command& c) {
      if (c.arg())
        choose_model_by_name(s, *c.arg());
      else
        open_model_picker(s);
    });
    add({"/mode"}, mode);
    add({"/here"}, here);
    // Unlike /here this needs no runner, so it succeeds in any state.
    add({"/vm"}, [](TuiState& s, const Command&) {
      s.vm = true;
      place_notice(s);
    });
    add({"/where"}, [](TuiState& s, const Command&) { place_notice(s); });
    add({"/files", "/save"}, files);
    add({"/diff"}, diff);
    add({"/open"}, open);
    add({"/details"}, details);
    add({"/update"}, [](TuiState& s, const Command& c) {
      flash(s, "새 버전을 확인합니다", kNoticePlain, c.now);
      start_release_check(s, true, c.now);
    });
    add({"/artifacts", "/아티팩트"},
        [](TuiState& s, const Command& c) { list_command(s, c, true); });
    add({"/schedule", "/schedules", "/예약"},
        [](TuiState& s, const Command& c) { list_command(s, c, false); });
    return t;
  }();
  return table;
}

}  // namespace

std::optional<uint64_t> parse_count(std::string_view text) {
  // Only one sign is removed: "+1" gives 1, while "++1" fails at the second plus and "+" alone is
  // empty.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t n = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(ch - '0');
    // Tests for overflow before multiplying. With n at 1844674407370955161 the digit 5 still fits
    // and gives UINT64_MAX, but for the digit 6 the limit drops to 1844674407370955160 and the
    // text is refused.
    if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

std::string conversation_place_key(const TuiState& state) {
  std::optional<std::string> folder = runner_folder(state);
  // An empty folder counts as unknown, so that both cases share one key.
  if (folder && folder->empty()) folder.reset();
  return orvo::chat::conv_memo_key(static_cast<int64_t>(state.namespace_id.value_or(0)), folder);
}

void run_slash_command(TuiState& state, std::string_view line, Instant now) {
  Command c{line, {}, {}, now};
  Words words = utf8::split_white_space(line);
  // A blank line leaves the word empty; it matches no table entry and goes to other.
  if (!words.empty()) {
    c.word = words.front();
    c.args.assign(words.begin() + 1, words.end());
  }
  const auto& table = commands();
  if (auto it = table.find(c.word); it != table.end()) {
    it->second(state, c);
  } else {
    other(state, c);
  }
}

}  // namespace tui
