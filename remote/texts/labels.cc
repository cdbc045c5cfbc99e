/*
 * Turns job operations, browser actions, goals, stop reasons and execution modes into short Korean
 * texts. An operation goes through op_label, which visits the variant with OpLabel, passes
 * snapshot and browser operations on to their own label functions, and cleans the finished line
 * once. Goal and run data arrive as JSON and are read through the small member helpers, which
 * replace a missing or mistyped member by an empty text, zero or no value. The functions keep no
 * state between calls, and the texts they return own their memory.
 */
#include "remote/texts/labels.h"

#include <variant>

#include "base/utf8.h"
#include "remote/texts/display.h"

namespace remote {
namespace {

using std::to_string;

// A string member's text; empty when it is missing or not a string.
std::string text_member(const json::Value& object, std::string_view name) {
  const json::Value* v = object.find(name);
  return v && v->is_string() ? v->as_string() : std::string();
}

// A member's JSON text ("12.5", "40"); empty when it is missing.
std::string json_member(const json::Value& object, std::string_view name) {
  // Writes the value back as JSON instead of reading it as a number, so 12.5 stays "12.5" and 40
  // stays "40" without added decimals.
  const json::Value* v = object.find(name);
  return v ? json::to_compact_text(*v) : std::string();
}

// A non-negative integer member; 0 otherwise.
uint64_t count_member(const json::Value& object, std::string_view name) {
  // The kind is checked before as_unsigned is called. A negative or fractional number has another
  // kind, so -1 and 2.5 both count as 0.
  const json::Value* v = object.find(name);
  return v && v->kind() == json::Kind::Unsigned ? v->as_unsigned() : 0;
}

// Unlike text_member, keeps a missing or mistyped member apart from an empty string. The status
// checks rely on this: an optional without a value equals none of the words it is compared with.
std::optional<std::string> string_member(const json::Value& object, std::string_view name) {
  const json::Value* v = object.find(name);
  if (!v || !v->is_string()) return std::nullopt;
  return v->as_string();
}

std::string rounds_text(uint64_t done, uint64_t most) {
  return to_string(done) + "/" + to_string(most);
}

// Lines of a text: the line feeds, plus one when text follows the last one.
uint64_t line_count(std::string_view text) {
  // "a\nb" has one line feed and text after it, which makes 2; "a\nb\n" has two line feeds and
  // nothing after them, also 2. Empty text gives 0, and the empty() test must come first because
  // back() needs at least one character.
  uint64_t lines = 0;
  for (char c : text) lines += c == '\n';
  if (!text.empty() && text.back() != '\n') ++lines;
  return lines;
}

// std::visit needs a call operator for every alternative of SnapAct, so an alternative added there
// does not compile until it gets a text here.
std::string snapshot_label(const wire::SnapAct& act) {
  struct {
    std::string operator()(const wire::snap::Track&) const { return "스냅숏 기록"; }
    std::string operator()(const wire::snap::Files&) const { return "스냅숏 사이 바뀐 파일"; }
    std::string operator()(const wire::snap::Diff& d) const {
      return "스냅숏 비교 " + to_string(d.paths.size()) + "개";
    }
    std::string operator()(const wire::snap::Patch& p) const {
      return "스냅숏 변경 내용 " + p.path;
    }
    std::string operator()(const wire::snap::Restore& r) const {
      return "파일 " + to_string(r.files.size()) + "개 되돌리기";
    }
    std::string operator()(const wire::snap::Undo& u) const {
      // Without apply, the undo is a check beforehand, and the label leaves out the count so that
      // it does not read as files already being put back.
      if (!u.apply) return "되돌리기 전 확인";
      return "파일 " + to_string(u.plan.items.size()) + "개 되돌리기";
    }
  } visitor;
  return std::visit(visitor, act);
}

// One overload for each kind of operation; like the snapshot visitor, it must cover the whole
// variant. The overloads insert paths, commands and names as they came, because op_label cleans
// the result. Code that calls the visitor directly would get uncleaned text.
struct OpLabel {
  std::string operator()(const wire::op::Read& o) const { return "읽기 " + o.path; }
  std::string operator()(const wire::op::ReadBytes& o) const { return "읽기 " + o.path; }
  std::string operator()(const wire::op::Search& o) const {
    return "검색 `" + o.pattern + "` (" + o.path + ")";
  }
  std::string operator()(const wire::op::FindName& o) const { return "파일 찾기 " + o.name; }
  std::string operator()(const wire::op::Glob& o) const {
    return "파일 찾기 `" + o.pattern + "` (" + o.path + ")";
  }
  std::string operator()(const wire::op::List& o) const { return "폴더 보기 " + o.path; }
  std::string operator()(const wire::op::DotScan&) const { return "저장소 설정 폴더 확인"; }
  std::string operator()(const wire::op::Line& o) const {
    return "근거 확인 " + o.path + ":" + to_string(o.line);
  }
  std::string operator()(const wire::op::Commits& o) const {
    std::string hashes;
    // The separator goes before each hash but the first, so "abc" and "def" give "abc, def", and
    // an empty list leaves just the leading words.
    for (size_t i = 0; i < o.hashes.size(); ++i) hashes += (i > 0 ? ", " : "") + o.hashes[i];
    return "커밋 번호 확인 " + hashes;
  }
  std::string operator()(const wire::op::Exec& o) const {
    // The two flags are independent, which gives four forms. With both set, "npm test" becomes
    // "백그라운드 명령(승인됨) npm test".
    const std::string where = o.background ? "백그라운드 " : "";
    return where + (o.approved ? "명령(승인됨) " : "명령 ") + o.cmd;
  }
  std::string operator()(const wire::op::BgRead& o) const {
    return "백그라운드 bg-" + to_string(o.bg) + " 출력 읽기";
  }
  std::string operator()(const wire::op::BgList&) const { return "백그라운드 명령 목록"; }
  std::string operator()(const wire::op::PrepareOut&) const { return "내보내기 폴더 준비"; }
  std::string operator()(const wire::op::ListOut&) const { return "만든 파일 목록"; }
  std::string operator()(const wire::op::FetchOut& o) const { return "만든 파일 보내기 " + o.name; }
  std::string operator()(const wire::op::ClearOut&) const { return "내보내기 폴더 정리"; }
  std::string operator()(const wire::op::SetMode& o) const {
    // with_ro_particle returns the quoted mode name with its Korean particle already attached, as
    // in '읽기 전용'으로, so only a space and the verb follow.
    return "실행 권한을 " + with_ro_particle(o.mode) + " 내림";
  }
  std::string operator()(const wire::op::RaiseMode& o) const {
    return o.by + " 님이 실행 권한을 " + with_ro_particle(o.mode) + " 올리자고 요청";
  }
  std::string operator()(const wire::op::Notice& o) const { return o.text; }
  std::string operator()(const wire::op::Cancel& o) const {
    return "실행 " + to_string(o.run_id) + " 의 명령 중지";
  }
  std::string operator()(const wire::op::Browser& o) const {
    const std::string label = browser_action_label(o.action);
    // The approval mark is added after the label is complete, so an unknown action gets it too:
    // "브라우저(승인됨)".
    return o.approved ? label + "(승인됨)" : label;
  }
  std::string operator()(const wire::op::BrowserInstall&) const { return "브라우저 받아 설치"; }
  std::string operator()(const wire::op::Fetch& o) const { return "웹 가져오기 " + o.url; }
  std::string operator()(const wire::op::Write& o) const {
    // The first literal is made a std::string because two character pointers cannot be joined with
    // +.
    return std::string("파일 ") + (o.append ? "이어 쓰기 " : "쓰기 ") + o.path + " (" +
           to_string(line_count(o.content)) + "줄)";
  }
  std::string operator()(const wire::op::Edit& o) const { return "파일 고치기 " + o.path; }
  std::string operator()(const wire::op::Perm& o) const {
    return "권한 규칙 " + to_string(o.set.rules.size()) + "개, 계속 허용 " +
           to_string(o.set.saved.size()) + "개 받음";
  }
  std::string operator()(const wire::op::Snapshot& o) const { return snapshot_label(o.act); }
  std::string operator()(const wire::op::Upload&) const {
    return "이 폴더의 분석용 사본을 서버에 업로드";
  }
  std::string operator()(const wire::op::UploadPlan&) const {
    return "이 폴더에서 올릴 파일 목록 만들기";
  }
};

// Closing line of the ask, allowlist and auto cards. Its uses convert it explicitly, since a
// string_view does not turn into a std::string by itself inside a list of strings.
constexpr std::string_view kResponsibility = "이 설정으로 생기는 결과는 설정한 사람의 책임입니다.";

}  // namespace

std::string op_label(const wire::Op& op) {
  return clean_display_text(std::visit(OpLabel{}, op));
}

// The member texts are returned as they came; for a Browser operation op_label cleans them
// afterwards. An unknown, missing or mistyped action word falls through to the bare "브라우저".
std::string browser_action_label(const json::Value& action) {
  const std::string word = text_member(action, "action");
  if (word == "open") return "브라우저 열기 " + text_member(action, "url");
  if (word == "click") return "브라우저 누르기 " + text_member(action, "ref");
  // Names the target alone. The typed text is left out of the label, so what is entered into a
  // field does not appear in it.
  if (word == "type") return "브라우저 입력 " + text_member(action, "ref");
  if (word == "select")
    return "브라우저 선택 " + text_member(action, "ref") + " = " + text_member(action, "value");
  if (word == "key") return "브라우저 키 " + text_member(action, "key");
  if (word == "click_xy")
    return "브라우저 누르기 화면 위치(" + json_member(action, "x") + "%, " +
           json_member(action, "y") + "%)";
  if (word == "back") return "브라우저 뒤로";
  if (word == "text") return "브라우저 글 읽기";
  if (word == "snapshot") return "브라우저 화면 보기";
  if (word == "screenshot") return "브라우저 화면 캡처";
  if (word == "close") return "브라우저 닫기";
  return "브라우저";
}

std::optional<std::string> goal_status_label(const json::Value& goal) {
  const auto status = string_member(goal, "status");
  if (status == "complete") return "목표 달성";
  if (status == "paused") return "목표 멈춤";
  if (status == "active")
    return "목표 " + rounds_text(count_member(goal, "rounds"), count_member(goal, "max_rounds"));
  return std::nullopt;
}

// Accepts the same three statuses as goal_status_label, and the two must stay in step: the active
// branch takes its round count from that label.
std::optional<std::string> goal_line(const json::Value& goal) {
  const auto status = string_member(goal, "status");
  std::string line;
  if (status == "complete") {
    line = "목표 달성";
  } else if (status == "paused") {
    line = "목표 멈춤";
  } else if (status == "active") {
    // The dereference holds because goal_status_label returns a text whenever the status is
    // "active", which this branch has just checked.
    const std::string status_label = *goal_status_label(goal);
    // The view points into status_label, which must outlive it. For 3 of 10 rounds, "목표 3/10"
    // loses its first word and becomes "3/10", and the line ends in "이어 가기 3/10". The prefix must
    // stay the same as in goal_status_label, or the word would remain in the line.
    std::string_view rounds = status_label;
    while (rounds.starts_with("목표 ")) rounds.remove_prefix(std::string_view("목표 ").size());
    line = "목표 진행 중 · 이어 가기 " + std::string(rounds);
  } else {
    return std::nullopt;
  }
  if (const auto reason = string_member(goal, "reason")) {
    // A reason of nothing but white space adds no colon. Cleaning the reason is enough, because
    // the rest of the line is fixed text and digits.
    const std::string_view trimmed = utf8::trim(*reason);
    if (!trimmed.empty()) line += ": " + clean_display_text(trimmed);
  }
  return line;
}

std::optional<std::string> goal_progress_text(const json::Value& event) {
  const json::Value* goal = event.find("goal");
  if (!goal || !goal->is_object()) return std::nullopt;
  const auto kind = string_member(*goal, "kind");
  if (kind == "continue")
    return "목표 이어 가기 " +
           rounds_text(count_member(*goal, "round"), count_member(*goal, "max"));
  // The objective is free text and is cleaned; the continue text above holds just two numbers and
  // needs no cleaning.
  if (kind == "kickoff") return "/goal " + clean_display_text(text_member(*goal, "objective"));
  return std::nullopt;
}

// The state picks which member of "stopped" counts: "interrupted" for a failed run, "reason" for a
// cancelled one. Without a "stopped" object there is no kind, whatever the state.
std::optional<StopKind> job_stop_kind(std::string_view state, const json::Value& run) {
  const json::Value* stopped = run.find("stopped");
  if (!stopped || !stopped->is_object()) return std::nullopt;
  if (state == "failed") {
    const json::Value* interrupted = stopped->find("interrupted");
    // The type is tested before the value is read, so the string "yes" does not count as true.
    if (interrupted && interrupted->is_bool() && interrupted->as_bool()) return StopKind::CutOff;
    return std::nullopt;
  }
  if (state == "cancelled") {
    const auto reason = string_member(*stopped, "reason");
    if (reason == "time_limit") return StopKind::TimeLimit;
    if (reason == "lost" || reason == "member" || reason == "account" ||
        reason == "account_deleted")
      return StopKind::CutOff;
    // A missing, mistyped or unlisted reason also ends here, so a cancelled run with a "stopped"
    // object gets a kind in every case.
    return StopKind::Cancelled;
  }
  return std::nullopt;
}

std::string stopped_at_step_text(uint64_t steps) {
  if (steps == 0) return "중지 · 작업 단계 전에 중지함";
  return "중지 · " + to_string(steps) + "단계까지 함";
}

std::string folder_label(const wire::RunnerInfo& info) {
  // Trailing slashes go first; otherwise "/home/u/proj/" would have an empty last part. "/" and ""
  // become empty and end as "folder". A path without any slash is returned whole.
  std::string_view folder = info.folder;
  while (folder.ends_with('/')) folder.remove_suffix(1);
  const size_t slash = folder.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? folder : folder.substr(slash + 1);
  return last.empty() ? "folder" : std::string(last);
}

ModeChangeInfo mode_change_info(Mode target) {
  ModeChangeInfo info;
  info.title = "실행 권한을 " + with_ro_particle(target) + " 변경하시겠습니까?";
  info.mode = mode_wire_name(target);
  info.no_label = "아니오, 지금대로 둡니다";
  info.yes_label = "예, 이해했고 허용합니다";
  // Must agree with the texts below: the two modes flagged here either run nothing or ask before
  // each command.
  info.cautious = target == Mode::ReadOnly || target == Mode::Ask;
  // There is no default case, so a mode without its own case would return a card with empty lines.
  switch (target) {
    case Mode::ReadOnly:
      info.lines = {"명령을 돌리지 않습니다. 파일 읽기·찾기만 합니다."};
      break;
    case Mode::Ask:
      info.lines = {
          "명령마다 이 컴퓨터의 승인 카드로 묻고, 허용한 명령만 이 컴퓨터에서 내 권한으로 돕니다.",
          std::string(kResponsibility)};
      break;
    case Mode::Allowlist:
      info.lines = {
          "허용 목록에 든 명령은 승인 없이 이 컴퓨터에서 내 권한으로 돕니다. 격리가 없고, "
          "네트워크와 원본 파일에 닿습니다.",
          "설치·시스템 변경 명령은 허용 목록으로 통과하지 않고 계속 묻습니다.",
          std::string(kResponsibility)};
      break;
    case Mode::Auto:
      info.lines = {
          "모든 명령이 승인 없이 이 컴퓨터에서 내 권한으로 바로 돕니다. 설치·시스템 변경·프로세스 "
          "끄기 명령도 묻지 않습니다. 격리가 없고, 네트워크와 원본 파일에 닿습니다.",
          "컴퓨터 전체를 지우거나 끄는 명령과 이 러너 자신까지 끄는 명령은 돌리지 않습니다.",
          "서버가 잘못 동작하거나 침해되면 이 컴퓨터에서 원치 않는 명령이 실행될 수 있습니다.",
          std::string(kResponsibility)};
      break;
  }
  return info;
}

// Read-only has a card of its own but is not offered in this list.
std::vector<ModeChangeInfo> mode_change_choices() {
  return {mode_change_info(Mode::Ask), mode_change_info(Mode::Allowlist),
          mode_change_info(Mode::Auto)};
}

std::string lost_reason_label(std::string_view reason) {
  static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
      {"big", "크기 상한 초과"},           {"time", "보관 시간 초과"},
      {"many", "파일 수 상한 초과"},       {"repo", "저장소 폴더"},
      {"name", "지원하지 않는 파일 이름"}, {"link", "링크를 거치는 경로"},
      {"quota", "보관 용량 초과"},         {"secret", "비밀 파일"},
      {"folder", "보관 제외 폴더"},        {"locked", "다른 프로그램에서 사용 중"},
      {"ignored", "git 무시 목록"},        {"expired", "보관본 없음"},
      {"unreadable", "읽지 못한 파일"},
  };
  // Words are compared exactly, so "BIG" or an empty reason gets the general text after the loop.
  for (const auto& [word, label] : kLabels)
    if (word == reason) return std::string(label);
  return "복원 실패";
}

}  // namespace remote
