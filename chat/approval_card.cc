/*
 * Shows one approval ask on the terminal and settles it with a posted answer. The whole card is
 * printed first, then input typed ahead is thrown away, and only then does the loop read answers
 * until one maps to a final choice. That order keeps keys pressed before the question was visible
 * from approving it. Every way out of the loop posts through answer_ask, whose result is returned
 * except when no line could be read.
 */
#include "chat/approval_card.h"

#include <vector>

#include "base/utf8.h"
#include "chat/answer_ask.h"
#include "chat/approval_text.h"
#include "chat/card_input.h"
#include "chat/json_read.h"
#include "os/console.h"
#include "remote/approval/approval.h"
#include "remote/texts/display.h"
#include "remote/texts/text.h"

namespace orvo::chat {
namespace {

using remote::clean_display_text;
using remote::json::Value;

// kAllowOnce and kRemember are posted word for word as answers, and kRemember is also looked up
// among the ask's options, so they are more than display text.
constexpr std::string_view kAllowOnce = "이번만 허용";
constexpr std::string_view kRemember = "이 명령은 계속 허용";
constexpr std::string_view kIgnored =
    "  질문이 표시되기 전의 입력이므로 무시했습니다. 명령을 확인하고 다시 응답하십시오.";
// Lines continuation text up under the subject: two blanks, a two-syllable label four columns
// wide, the colon and five blanks make 12.
const std::string kIndent(12, ' ');

// Other is text kept as the next instruction and also rejects this ask; Refused is input that
// settles nothing and makes the card ask again.
enum class Choice { AllowOnce, Remember, Reject, Other, Refused };

// Compares the whole option, unlike refusal_option, which looks for a part of it.
bool has_option(const Value& ask, std::string_view text) {
  for (const Value& o : json_array_field(ask, "options")) {
    if (o.is_string() && o.as_string() == text) return true;
  }
  return false;
}

std::string subject_label(std::string_view kind) {
  if (kind == "read") return "파일";
  if (kind == "write") return "수정";
  if (kind == "mail") return "메일";
  if (kind == "messenger") return "전송";
  return "명령";
}

// Indents the lines of a mail or message without the visible marks a command gets.
std::string message_text(std::string_view text) {
  std::string out;
  for (char ch : text) {
    out += ch;
    if (ch == '\n') out += kIndent;
  }
  return out;
}

// The reject answer: the option "거절" (the server's own text for it).
bool reject(const ChatState& state, int64_t id) {
  return answer_ask(state, id, "거절");
}

// The single jamo are what the y, a and n keys type on the Korean two-set layout, so a forgotten
// input mode still works. Digits count only when `plain` is set, and "a" only when remembering is
// offered; otherwise each is a single character and ends as Refused.
Choice classify(std::string_view answer, bool remember_offered, bool plain) {
  if (answer == "y" || answer == "Y" || answer == "yes" || answer == "예" || answer == "ㅛ" ||
      (plain && answer == "1")) {
    return Choice::AllowOnce;
  }
  if (remember_offered && (answer == "a" || answer == "A" || answer == "ㅁ"))
    return Choice::Remember;
  if (answer == "n" || answer == "N" || answer == "no" || answer == "아니오" || answer == "ㅜ" ||
      (plain && answer == "2")) {
    return Choice::Reject;
  }
  // Counts characters, not bytes: "ㅋ" takes three bytes but is one character, so a slip of one key
  // never becomes an instruction.
  return utf8::length(answer) >= 2 ? Choice::Other : Choice::Refused;
}

}  // namespace

Result<bool> approval_card(ChatState& state, const Value& ask) {
  const int64_t id = json_i64(ask.find("id")).value_or(0);
  const Value* found = ask.find("detail");
  const Value detail = found ? *found : Value();
  const std::string kind = json_str_field(detail, "kind");
  const Value* change = detail.find("system_change");
  const bool system_change = change && change->is_string();
  const std::string cmd = json_str_field(detail, "cmd");

  print_line(state, text::mark_bold("\n" + approval_question(ask)));
  if (system_change) {
    print_line(state,
               text::mark_yellow("  이 컴퓨터에 프로그램을 설치하거나 시스템을 바꾸는 "
                                 "명령입니다(" +
                                 change->as_string() + "). 계속 허용으로 기억할 수 없습니다."));
  }
  // The limit of 40 holds for each block, so an edit can show 40 lines before and 40 after.
  const ApprovalDetails details = approval_card_details(detail, 40, "a(계속 허용)");
  for (const std::string& w : details.warnings) print_line(state, text::mark_yellow("  " + w));
  const bool message = kind == "mail" || kind == "messenger";
  // Cleaned before the marks and indents are added, so that these are not themselves subject to
  // cleaning.
  const std::string shown = clean_display_text(cmd);
  print_line(state, "  " + subject_label(kind) + ":     " +
                        (message ? message_text(shown) : visible_command_text(shown)));
  for (const std::string& b : details.body) print_line(state, "  " + b);
  const std::string cwd = json_str_field(detail, "cwd");
  if (!cwd.empty()) print_line(state, "  작업 위치: " + clean_display_text(cwd));
  const bool remember_listed = has_option(ask, kRemember);
  if (details.save_rule && remember_listed)
    print_line(state, text::mark_dim("  " + *details.save_rule));
  print_line(state, text::mark_dim("  " + approval_card_header(detail)));
  const Value* script_file = detail.find("script_file");
  if (remote::uses_build_tool(cmd) && !(script_file && *script_file == Value(true))) {
    print_line(state, text::mark_dim("  빌드 도구는 저장소의 설정에 적힌 명령을 실행합니다."));
  }

  // Decides both whether the prompt offers "a" and whether classify accepts it; the two must
  // agree.
  const bool remember = !system_change && remember_listed;
  // Gives nothing for a system change, which has its own warning above and its own reason for the
  // default.
  const std::optional<std::string> danger = approval_danger_text(detail);
  const bool default_no = system_change || danger || message;
  // The capital letter shows what an empty Enter means: "[y/a(계속 허용)/N/다른 지시]" when the default is
  // no and remembering is offered, "[Y/n/다른 지시]" when neither holds.
  const std::string prompt = std::string("허용하시겠습니까? [") + (default_no ? "y" : "Y") +
                             (remember ? "/a(계속 허용)" : "") + (default_no ? "/N" : "/n") +
                             "/다른 지시] ";
  // Only one reason for the default is printed, and the message case wins even if there is also a
  // danger text.
  if (message) {
    print_line(state,
               text::mark_yellow("  기본이 아니오입니다. Enter 는 보내지 않음, 보내려면 y."));
  } else if (danger) {
    print_line(state, text::mark_yellow("  실수 한 번의 값이 큰 명령이라 기본이 아니오입니다(" +
                                        *danger + "). Enter 는 아니오, 허용하려면 y."));
  } else if (system_change) {
    print_line(state, text::mark_yellow("  설치·시스템 변경 명령이라 기본이 아니오입니다(Enter 는 "
                                        "아니오, 허용하려면 y)."));
  }
  const bool plain = os::in_classic_console();
  if (plain) {
    print_line(state, text::mark_dim("  한글 입력 상태에서는 예는 1, 아니오는 2를 입력하십시오."));
  }
  // Must stay after the last line of the card. When something was thrown away, an empty Enter is
  // refused for as long as this card runs, since it may be left over from the same typing.
  const bool pending = flush_pending_input(state);
  if (pending) {
    print_line(state, text::mark_yellow("  질문이 표시되기 전에 입력한 내용은 무시했습니다. 이 "
                                        "질문에서는 빈 Enter 를 입력할 수 없습니다. y 또는 n 으로 "
                                        "응답하십시오."));
  }

  for (;;) {
    std::optional<std::string> line = read_card_answer(state, "  " + prompt, kIgnored);
    // No line means no decision, so the ask is rejected. The card counts as settled even if that
    // post fails; answer_ask has printed the failure by then.
    if (!line) {
      (void)reject(state, id);
      return true;
    }
    const std::string answer(utf8::trim(*line));
    Choice choice;
    if (answer.empty()) {
      if (pending) {
        print_line(state, text::mark_dim("  y(예)·n(아니오) 가운데 하나로 응답하십시오."));
        continue;
      }
      // An empty Enter takes the default the prompt showed with its capital letter.
      choice = default_no ? Choice::Reject : Choice::AllowOnce;
    } else {
      choice = classify(answer, remember, plain);
    }
    switch (choice) {
      case Choice::AllowOnce:
        return answer_ask(state, id, kAllowOnce);
      case Choice::Remember:
        return answer_ask(state, id, kRemember);
      case Choice::Reject:
        return reject(state, id);
      case Choice::Other:
        print_line(state,
                   "  아니오로 응답했습니다. 진행 중인 작업이 끝나면 이 글을 다음 지시로 "
                   "보냅니다: " +
                       clean_display_text(answer));
        // Stored before the rejection is posted, so the instruction is kept even when the post
        // fails.
        state.next_instruction.put(answer);
        return reject(state, id);
      case Choice::Refused:
        print_line(state, text::mark_dim("  y(예)·n(아니오) 가운데 하나로, 또는 두 글자 이상의 "
                                         "다른 지시로 응답하십시오."));
        // Continues the for loop, not the switch, and so prompts again.
        continue;
    }
  }
}

// Makes white space that could mislead visible: "a\tb  \nc" becomes "a⇥b␣␣⏎", a line feed, 12
// blanks and "c".
std::string visible_command_text(std::string_view cmd) {
  std::string out;
  size_t start = 0;
  for (;;) {
    const size_t end = cmd.find('\n', start);
    std::string_view line = cmd.substr(start, end == std::string_view::npos ? end : end - start);
    // Counts blanks at the very end of the line only; one that stands before a final tab is copied
    // as it is.
    size_t trailing = 0;
    while (trailing < line.size() && line[line.size() - 1 - trailing] == ' ') ++trailing;
    for (char ch : line.substr(0, line.size() - trailing)) {
      if (ch == '\t') {
        out += "⇥";
      } else {
        out += ch;
      }
    }
    for (size_t i = 0; i < trailing; ++i) out += "␣";
    if (end == std::string_view::npos) break;
    // A command ending in a line feed also passes here, so its last "⏎" is followed by an empty
    // indented line.
    out += "⏎\n" + kIndent;
    start = end + 1;
  }
  return out;
}

}  // namespace orvo::chat
