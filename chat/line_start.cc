/*
 * Takes the chat from parsed options to a running session and cleans up after it. run_line_chat
 * fills ChatState step by step: project, model and resumed conversation come first, then the local
 * runner with its handlers, then either one question or the line loop. Steps that may refuse to
 * start the chat come no later than the runner's own start, so an early return has no runner to
 * detach. After that, failures of the handlers are only warnings, and both endings go through
 * end_runner.
 */
#include "chat/line_start.h"

#include <unistd.h>

#include <charconv>
#include <iostream>

#include "base/thread.h"
#include "base/utf8.h"
#include "chat/conversations.h"
#include "chat/interrupt.h"
#include "chat/json_read.h"
#include "chat/local_runner.h"
#include "chat/memo.h"
#include "chat/models.h"
#include "chat/project_choice.h"
#include "chat/run_printer.h"
#include "os/console.h"
#include "remote/texts/display.h"
#include "remote/texts/text.h"
#include "runner/connect/attach.h"
#include "runner/connect/job.h"
#include "update/fetch_release.h"

namespace orvo::chat {
namespace {

namespace json = remote::json;

// Counted in terminal columns, not bytes or characters: a Hangul syllable normally takes two, so
// about twenty of them fit.
constexpr size_t kTitleColumns = 40;

// A step the chat goes on without: its failure is one warning line.
void warn_unless(const Result<void>& done, std::string_view what) {
  if (done) return;
  std::cerr << "경고: " << what << ": " << text::expand_style_marks(done.error().render(), false)
            << "\n";
  std::cerr.flush();
}

// What -r settles: a conversation, none (a new one), or the end of the chat.
struct Resumed {
  std::optional<int64_t> conversation;
  bool end = false;
};

Result<int64_t> parse_conversation_number(std::string_view text) {
  int64_t n = 0;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  // std::from_chars accepts a minus sign but no plus, so "+12" is read as 12 only because the sign
  // is skipped here.
  if (begin != end && *begin == '+') ++begin;
  const auto [at, ec] = std::from_chars(begin, end, n);
  // The whole text must be used up: "12a" stops at the letter and fails, as do an empty text and a
  // number too large for 64 bits.
  if (begin == end || ec != std::errc() || at != end) return fail("번호가 아닙니다");
  return n;
}

std::string list_line(const json::Value& conversation) {
  char id[32];
  // Pads the number to six columns so that the rows line up. A 64-bit number takes at most 20
  // characters, so the buffer has room for it.
  std::snprintf(id, sizeof id, "%6lld",
                static_cast<long long>(json_i64(conversation.find("id")).value_or(0)));
  std::string title = remote::clean_display_text(json_str_field(conversation, "title"));
  if (text::display_width(title) > kTitleColumns) {
    title = text::truncate_to_width(title, kTitleColumns);
  }
  return std::string(id) + "  " + title + " · " + conversation_state_word(conversation) + " · " +
         format_local_time(json_str_field(conversation, "updated_at"));
}

Result<Resumed> choose_from_list(const client::Client& c, const ChatState& state,
                                 const std::optional<std::string>& folder, bool interactive) {
  const FolderConversations found =
      filter_conversations_by_folder(ORVO_TRY(list_conversations(c, state.namespace_id)), folder);
  // An empty list starts a new conversation for a user at a terminal but ends the chat otherwise,
  // since nobody is there to go on typing.
  if (found.conversations.empty()) {
    if (interactive) {
      print_line(state, "이 프로젝트에 대화가 없습니다. 새 대화로 시작합니다.");
      return Resumed{};
    }
    print_line(state, "이 프로젝트에 대화가 없습니다.");
    return Resumed{.conversation = std::nullopt, .end = true};
  }
  print_line(state, found.narrowed ? "이 폴더에서 한 대화(번호 · 제목 · 상태 · 마지막 시각):"
                                   : "이 프로젝트의 대화(번호 · 제목 · 상태 · 마지막 시각):");
  for (const json::Value& conversation : found.conversations) {
    print_line(state, list_line(conversation));
  }
  if (!interactive) {
    print_line(state, "이을 대화는 orvo -r <번호> 로 엽니다.");
    return Resumed{.conversation = std::nullopt, .end = true};
  }
  // Written without a line break so that the answer is typed on the same line; the flush makes it
  // visible before the read blocks.
  std::cout << "이을 대화 번호(Enter 는 새 대화): ";
  std::cout.flush();
  std::string line;
  if (!std::getline(std::cin, line)) {
    // End of input is not an error. The line is then empty, and the chat starts a new conversation
    // just as it does for Enter.
    if (!std::cin.eof()) return fail("표준 입력을 읽지 못했습니다");
  }
  const std::string_view typed = utf8::trim(line);
  if (typed.empty()) return Resumed{};
  const int64_t n = ORVO_TRY(parse_conversation_number(typed));
  // The loaded conversation is not kept. The call serves as a check: a number that cannot be
  // loaded fails before the runner is started.
  ORVO_TRY(load_conversation(c, state.namespace_id, n));
  return Resumed{.conversation = n, .end = false};
}

Result<Resumed> resume_choice(const ChatOptions& options, const ChatState& state,
                              const std::optional<std::string>& folder, bool interactive) {
  const client::Client& c = *state.client;
  switch (options.resume.kind) {
    case ResumeKind::NoResume:
      return Resumed{};
    case ResumeKind::Conversation:
      ORVO_TRY(load_conversation(c, state.namespace_id, options.resume.conversation));
      return Resumed{.conversation = options.resume.conversation, .end = false};
    case ResumeKind::ChooseFromList:
      return choose_from_list(c, state, folder, interactive);
  }
  return Resumed{};
}

void print_banner(const ChatState& state) {
  std::string model_label = "사용 가능한 모델 없음";
  if (state.model) {
    // A failed lookup leaves an empty list, so the banner still appears and the name is worked out
    // from the id alone.
    const json::Array rows = fetch_model_policy(*state.client, true).value_or(json::Array());
    model_label = "모델 " + model_display_name(rows, *state.model);
  }
  print_line(state, text::mark_bold("orvo chat · " + state.client->server + " · " + state.project +
                                    "/" + state.namespace_name + " · " + model_label));
  print_line(state, "실행 위치: " + runner_place_text(state));
  if (state.conversation)
    print_line(state, text::mark_dim("앞의 대화를 이어 갑니다(/new 로 새 대화)."));
  print_line(state, text::mark_dim("/help 로 명령을 봅니다. 끝내려면 /quit 또는 Ctrl-C."));
}

void end_runner(const std::shared_ptr<connect::RunnerLink>& runner) {
  if (runner) connect::stop_and_detach(*runner);
}

}  // namespace

std::string conversation_state_word(const json::Value& conversation) {
  // A missing state gives an empty word. One that is present but not a string becomes an empty
  // text, matches no name below and ends as "기타".
  const json::Value* state = conversation.find("last_state");
  if (!state) return "";
  const std::string word = state->is_string() ? state->as_string() : "";
  if (word == "done") return "완료";
  if (word == "failed") return "실패";
  if (word == "queued") return "대기";
  if (word == "running") return "진행 중";
  if (word == "cancelled") return "중지됨";
  return "기타";
}

Result<uint32_t> run_line_chat(const ChatOptions& options, const client::Login& login,
                               const LineChatParts& parts) {
  ChatState state;
  state.client = std::make_shared<client::Client>(login.client);
  const client::Client& c = *state.client;
  // With a question on the command line the chat is not interactive even at a terminal, so the
  // list of conversations asks for no number.
  state.interactive = !options.prompt && isatty(STDIN_FILENO);
  if (state.interactive) update::check_on_chat_start(c, std::cout);
  state.color = text::enable_color();
  state.progress_to_stderr = options.prompt.has_value();
  state.json = options.json;
  state.vm = options.vm;
  state.allow_external = options.allow_external;

  state.memo = load_memo(c.server);
  const std::optional<std::string> key = folder_key(options);
  const ProjectChoice place =
      ORVO_TRY(choose_project(c, options, state.memo, state.interactive, key));
  state.project = place.project;
  state.namespace_name = place.namespace_name;
  // The namespace must be set before resume_choice, which lists and loads conversations with it.
  state.namespace_id = place.namespace_id;

  std::optional<std::string> model;
  if (options.model) {
    const json::Array rows = ORVO_TRY(fetch_model_policy(c, options.vm));
    // Only a model named in the options is matched against the server's list; the remembered one
    // is taken over as it is.
    model = ORVO_TRY(match_model_flag(rows, *options.model));
  } else {
    model = state.memo.model;
  }

  const Resumed resumed = ORVO_TRY(resume_choice(options, state, key, state.interactive));
  // The list was only shown, so the chat ends with success before a runner is started.
  if (resumed.end) return 0;

  const RunnerLog log{.print_lock = state.print_lock,
                      .prompt = state.progress_to_stderr,
                      .color = state.color,
                      .out = &std::cout,
                      .err = &std::cerr};
  // The callback holds its own copy of the log settings, and the streams they point to are the
  // standard ones, so it does not depend on this function's locals.
  state.runner = ORVO_TRY(start_local_runner(
      c, login.session.cookie, options,
      [log](std::string_view text) { print_runner_log(log, text); }, std::nullopt));
  if (state.runner) start_runner_watch(state.runner, std::cerr);
  // Installed after the runner has started, because the handler keeps the link it must detach.
  // Without a runner it still stops turns and ends the process.
  warn_unless(install_line_interrupt(state.stop, state.runner),
              "Ctrl-C 를 받을 준비를 하지 못했습니다");
  if (state.runner) {
    warn_unless(
        os::on_console_close([runner = state.runner] { connect::stop_and_detach(*runner); }),
        "터미널이 닫힐 때 러너를 떼어 낼 준비를 하지 못했습니다");
  }
  // Without this thread the chat's own reference holds the link while the
  // chat runs, which is as long as anything needs it.
  (void)start_detached("러너 붙잡기", [held = state.runner] { connect::idle_thread_loop(held); });

  if (resumed.conversation) {
    state.conversation = resumed.conversation;
  } else if (options.cont && options.resume.kind == ResumeKind::NoResume) {
    // Used only when no resume option was given. Someone who was shown the list and pressed Enter
    // asked for a new conversation, so the remembered one must not return.
    const auto entry = state.memo.conv.find(state_conv_memo_key(state));
    if (entry != state.memo.conv.end()) state.conversation = entry->second;
  }
  state.model = model ? model : fetch_models(c);
  // A resumed conversation becomes the remembered one before the save below, so a later start can
  // continue it.
  if (resumed.conversation) state.memo.conv[state_conv_memo_key(state)] = *resumed.conversation;
  save_memo(state.memo);

  if (options.prompt) {
    // A failed question detaches the runner as well: nothing is left
    // registered on the server for a process that is ending.
    Result<uint32_t> code = parts.ask_once(state, *options.prompt);
    // The answer is held in `code` first, so the runner is detached whether the question succeeded
    // or failed.
    end_runner(state.runner);
    return code;
  }
  print_banner(state);
  const uint32_t code = run_line_loop(state, parts.send);
  end_runner(state.runner);
  return code;
}

}  // namespace orvo::chat
