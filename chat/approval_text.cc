/*
 * Builds the wording of an approval card from the ask's "detail" record, without printing or
 * reading anything. Small readers fetch the members and fall back to a default when one is missing
 * or of the wrong type, so a partial record still gives a card. Texts from the record are cleaned
 * before they join a line. The question, header, details and danger text are made separately, and
 * the caller decides their order.
 */
#include "chat/approval_text.h"

#include <algorithm>

#include "remote/approval/approval.h"
#include "remote/texts/display.h"
#include "remote/wire/mode.h"

namespace orvo::chat {
namespace {

using remote::clean_display_text;
using remote::json::Value;

// Returns a reference into `v`, or to a shared empty string, which lets callers hold the result
// without a copy while the record lives.
const std::string& text_of(const Value& v, std::string_view name) {
  static const std::string empty;
  const Value* m = v.find(name);
  return m && m->is_string() ? m->as_string() : empty;
}

// An empty string counts as present here, which text_of alone cannot tell from a missing member.
bool has_text(const Value& v, std::string_view name) {
  const Value* m = v.find(name);
  return m && m->is_string();
}

// Only a JSON true counts; the string "true" or the number 1 gives false.
bool flag_of(const Value& v, std::string_view name) {
  const Value* m = v.find(name);
  return m && m->is_bool() && m->as_bool();
}

// Zero stands for a missing count too, which render_clipped_block makes up for from the text
// itself.
uint64_t count_of(const Value& v, std::string_view name) {
  const Value* m = v.find(name);
  return m && m->kind() == remote::json::Kind::Unsigned ? m->as_unsigned() : 0;
}

std::string fmt_count(uint64_t n) {
  return std::to_string(n);
}

// A mode that does not parse gives an empty label, not the raw word.
std::string mode_label(const Value& detail) {
  std::optional<remote::Mode> m = remote::parse_mode(text_of(detail, "mode"));
  return m ? std::string(remote::mode_korean_name(*m)) : std::string();
}

// Any word not listed, the empty one included, is treated as sh.
remote::Shell shell_of(std::string_view word) {
  if (word == "powershell" || word == "power_shell") return remote::Shell::PowerShell;
  if (word == "cmd") return remote::Shell::Cmd;
  return remote::Shell::Sh;
}

// The lines of a text as the card shows them: split at line feeds, without
// an empty piece after a final line feed.
std::vector<std::string_view> text_lines(std::string_view text) {
  // "a\n\nb\n" gives "a", "" and "b": empty lines in the middle are kept. The pieces are views, so
  // the text must outlive them.
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      out.push_back(text.substr(start));
      break;
    }
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string joined_saves(const std::vector<std::string>& saves) {
  std::string out;
  for (const std::string& s : saves) {
    if (!out.empty()) out += ", ";
    out += s;
  }
  return out;
}

// Says in advance what choosing to remember would store. Without a usable string in "saves" there
// is no rule to show, and the result is nullopt.
std::optional<std::string> save_rule(const Value& detail, std::string_view remember_label) {
  std::vector<std::string> saves;
  if (const Value* s = detail.find("saves"); s && s->is_array()) {
    for (const Value& item : s->as_array()) {
      if (item.is_string()) saves.push_back(clean_display_text(item.as_string()));
    }
  }
  if (saves.empty()) return std::nullopt;
  // "*" means the whole folder only when it stands alone; beside other entries it is listed like
  // them. The command branch ignores this and always lists the entries.
  const bool whole = saves.size() == 1 && saves[0] == "*";
  const std::string& action = text_of(detail, "save_action");
  std::string rule;
  if (action == "edit") {
    rule = whole ? "이 폴더의 모든 파일 쓰기와 수정" : "파일 쓰기와 수정 " + joined_saves(saves);
  } else if (action == "read") {
    rule = whole ? "이 폴더의 모든 파일 읽기" : "파일 읽기 " + joined_saves(saves);
  } else {
    rule = "명령 " + joined_saves(saves);
  }
  return std::string(remember_label) + " 선택 시 저장 규칙: " + rule +
         ". 적용 범위: 이 컴퓨터의 이 폴더, 모든 대화, 규칙 삭제 전까지. 설정 > 로컬 폴더의 권한 "
         "규칙에서 삭제합니다.";
}

}  // namespace

std::string approval_question(const Value& ask) {
  const Value* detail = ask.find("detail");
  // Without a detail the kind is empty, which leads to the question about running a command.
  const std::string kind = detail ? text_of(*detail, "kind") : std::string();
  if (kind == "read") return "이 컴퓨터의 파일 읽기를 허용하시겠습니까?";
  if (kind == "write") return "이 컴퓨터의 파일 수정을 허용하시겠습니까?";
  if (kind == "mail") return "이 메일을 보내시겠습니까?";
  if (kind == "messenger") return "이 메시지를 보내시겠습니까?";
  return "이 컴퓨터에서 명령 실행을 허용하시겠습니까?";
}

std::string approval_card_header(const Value& detail) {
  const std::string host = clean_display_text(text_of(detail, "host"));
  const std::string& kind = text_of(detail, "kind");
  if (kind == "read") {
    return host + " · 실행 권한: " + mode_label(detail) +
           ". 모델의 설명이 아니라 실제로 읽을 파일입니다. 응답할 때까지 대기합니다.";
  }
  if (kind == "write") {
    return host + " · 실행 권한: " + mode_label(detail) +
           ". 모델의 설명이 아니라 실제로 적용할 수정 내용입니다. 응답할 때까지 대기합니다.";
  }
  if (kind == "mail" || kind == "messenger") {
    // Names the sending account in place of the host, and leaves out the permission mode.
    return clean_display_text(text_of(detail, "account")) +
           " · 모델의 설명이 아니라 실제로 보낼 내용입니다.";
  }
  const std::string& shell = text_of(detail, "shell");
  std::string out = host + " · " + clean_display_text(shell) +
                    " · 실행 권한: " + mode_label(detail) +
                    ". 모델의 설명이 아니라 실제로 실행할 명령입니다. 응답할 때까지 대기합니다.";
  // Tests the raw shell word, not the cleaned one that was put in the line.
  if (shell == "cmd") out += " Windows cmd 에서는 계속 허용으로 기억하지 않습니다.";
  return out;
}

// Adds the title, at most `limit` lines and, if anything is left out, a note on how much. The
// totals come from the record and may exceed the text, which can itself be only the first part of
// the content.
void render_clipped_block(std::vector<std::string>& lines, size_t limit, std::string_view title,
                          std::string_view text, uint64_t total_lines, uint64_t total_bytes) {
  lines.emplace_back(title);
  const std::vector<std::string_view> pieces = text_lines(text);
  uint64_t shown = 0, covered = 0;
  for (std::string_view piece : pieces) {
    if (shown >= limit) break;
    lines.push_back("  " + clean_display_text(piece));
    ++shown;
    // The added 1 is the line feed that text_lines took away.
    covered += piece.size() + 1;
  }
  // A last line without a line feed was counted one byte too long: "ab\ncd" adds up to 6 but has 5
  // bytes.
  covered = std::min<uint64_t>(covered, text.size());
  // A total that is missing or too small is raised to what the text holds, so a hidden part is
  // still reported.
  total_lines = std::max<uint64_t>(total_lines, pieces.size());
  total_bytes = std::max<uint64_t>(total_bytes, text.size());
  // With "a\nb\nc\n", a limit of 2 and totals of 3 lines and 6 bytes, 4 bytes are covered and the
  // note reports 1 line and 2 bytes.
  const uint64_t hidden = total_bytes > covered ? total_bytes - covered : 0;
  std::string note;
  if (shown < total_lines) {
    note = "나머지 " + fmt_count(total_lines - shown) + "줄(" + fmt_count(hidden) + "바이트)은";
  } else if (covered < total_bytes) {
    // Every counted line is shown but bytes are missing, as when the text stops inside its last
    // line: 100 bytes shown of 250 leaves 150.
    note = "나머지 " + fmt_count(hidden) + "바이트는";
  }
  if (!note.empty()) {
    lines.push_back("  … 이 카드에 보이지 않는 " + note +
                    " 볼 수 없습니다. 승인하면 보지 않은 부분도 함께 적용합니다.");
  }
}

ApprovalDetails approval_card_details(const Value& detail, size_t line_limit,
                                      std::string_view remember_label) {
  ApprovalDetails out;
  const std::string& kind = text_of(detail, "kind");
  // Mail and messages get a hint to check recipient and body, since the words about a command hard
  // to undo would not fit them.
  if (has_text(detail, "danger")) {
    const std::string danger = clean_display_text(text_of(detail, "danger"));
    if (kind == "mail" || kind == "messenger") {
      out.warnings.push_back(danger + ". " +
                             (kind == "mail" ? "받는 사람과 본문" : "보낼 곳과 본문") +
                             "을 확인하십시오.");
    } else {
      out.warnings.push_back("되돌리기 어려운 명령입니다: " + danger +
                             ". 대상과 범위를 확인하십시오. 계속 허용으로 저장할 수 없습니다.");
    }
  }
  if (flag_of(detail, "secret_like")) {
    // A stated reason replaces the general warning, so one of the two is shown.
    if (has_text(detail, "secret_why")) {
      out.warnings.push_back(clean_display_text(text_of(detail, "secret_why")) + ".");
    } else {
      out.warnings.push_back(
          "비밀값처럼 보이는 부분이 있습니다. 아래는 마스킹하지 않은 원문입니다. 숨겨진 명령이 "
          "없는지 확인하십시오.");
    }
  }

  // Any other value, or none, leaves the body empty, and the card then shows the subject line
  // alone.
  const std::string& op = text_of(detail, "op");
  if (op == "write" || op == "append") {
    const uint64_t lines = count_of(detail, "lines"), bytes = count_of(detail, "bytes");
    const std::string title = std::string(op == "write" ? "쓸 내용" : "이어 쓸 내용") + " (" +
                              fmt_count(lines) + "줄, " + fmt_count(bytes) + "바이트)";
    render_clipped_block(out.body, line_limit, title, text_of(detail, "content"), lines, bytes);
  } else if (op == "edit") {
    const uint64_t bl = count_of(detail, "before_lines"), al = count_of(detail, "after_lines");
    // Both blocks use the full line limit, so a long old text does not take room from the new one.
    render_clipped_block(out.body, line_limit, "변경 전 (" + fmt_count(bl) + "줄)",
                         text_of(detail, "before"), bl, count_of(detail, "before_bytes"));
    render_clipped_block(out.body, line_limit, "변경 후 (" + fmt_count(al) + "줄)",
                         text_of(detail, "after"), al, count_of(detail, "after_bytes"));
    // Without this line the two blocks would look like a change in a single place.
    if (flag_of(detail, "all")) out.body.emplace_back("일치하는 곳을 모두 바꿉니다.");
  }
  out.save_rule = save_rule(detail, remember_label);
  return out;
}

std::optional<std::string> approval_danger_text(const Value& detail) {
  // Checked first, as the card explains a system change itself and must not give a second reason.
  if (has_text(detail, "system_change")) return std::nullopt;
  // The command is judged here from its text, shell and folder, and a reason found this way wins
  // over the record's own "danger", which serves only when none is found.
  if (std::optional<std::string> reason = remote::approval_danger_reason(
          text_of(detail, "cmd"), shell_of(text_of(detail, "shell")), text_of(detail, "cwd"))) {
    return clean_display_text(*reason);
  }
  if (has_text(detail, "danger")) return clean_display_text(text_of(detail, "danger"));
  return std::nullopt;
}

}  // namespace orvo::chat
