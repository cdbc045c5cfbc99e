/*
 * Prints a finished answer, given as JSON, as lines of terminal text. render_answer first deals
 * with stopped jobs and null answers, then writes the sections in a fixed order, handing each
 * block to print_block. Output goes through Printer, which adds style marks, to print_answer_line,
 * which expands them and writes under the print lock. Besides printing, it refills
 * state.answer_files, whose order gives the numbers offered with /save.
 */
#include "chat/render_answer.h"

#include <cstdio>
#include <ostream>
#include <vector>

#include "base/utf8.h"
#include "chat/answer_text.h"
#include "chat/json_read.h"
#include "chat/list_texts.h"
#include "client/download.h"
#include "remote/texts/display.h"
#include "remote/texts/labels.h"
#include "remote/texts/markdown.h"
#include "remote/texts/text.h"

namespace orvo::chat {
namespace {

using remote::clean_display_text;
using remote::json::Array;
using remote::json::Value;

constexpr size_t kTableWidth = 40;
constexpr size_t kHandoverLines = 400;
constexpr size_t kEvidenceLabels = 12;

std::string text_of(const Value& v, std::string_view name) {
  return strip_bold_markers(json_str_field(v, name));
}

std::string item_text(const Value& v) {
  return strip_bold_markers(json_value_text(v));
}

// The views point into text, which must outlive them. Each line feed starts a new line, so
// "a\r\nb\n" gives "a", "b" and an empty last line, and empty text gives one empty line, never an
// empty vector.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> out;
  for (;;) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) return out;
    text.remove_prefix(nl + 1);
  }
}

// Keeps a reference to the state, so it must not outlive it. Styles are added as marks, which
// print_answer_line expands according to state.color.
class Printer {
 public:
  explicit Printer(const ChatState& state) : state_(state) {}
  void plain(std::string_view s) const { print_answer_line(state_, s); }
  void bold(std::string_view s) const { print_answer_line(state_, text::mark_bold(s)); }
  void dim(std::string_view s) const { print_answer_line(state_, text::mark_dim(s)); }
  void warn(std::string_view s) const { print_answer_line(state_, text::mark_yellow(s)); }
  // A rendered table: its lines without the last line feed.
  void block(std::string s) const {
    while (s.ends_with('\n')) s.pop_back();
    // The whole table goes out as one string, so the lock is taken once and other output under
    // print_lock cannot come between its rows. print_answer_line adds the final line feed again.
    plain(s);
  }

 private:
  const ChatState& state_;
};

// Rows of a table block: each array element's members as item texts.
std::vector<std::vector<std::string>> table_rows(const Array& rows) {
  std::vector<std::vector<std::string>> out;
  for (const Value& r : rows) {
    std::vector<std::string> cells;
    if (const Array* a = r.if_array()) {
      for (const Value& c : *a) cells.push_back(item_text(c));
    }
    out.push_back(std::move(cells));
  }
  return out;
}

// Works line by line but takes a table as one unit. A line with a bar starts a table only when the
// next line is a separator; otherwise it is handled like other text. A line that opens with a code
// fence never counts as a table row.
void print_paragraph(const Printer& out, std::string_view text) {
  const std::vector<std::string_view> lines = split_lines(text);
  const auto row_line = [](std::string_view l) {
    const std::string_view t = utf8::trim(l);
    return t.find('|') != std::string_view::npos && !t.starts_with("```");
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (row_line(line) && i + 1 < lines.size() && text::is_table_separator(lines[i + 1])) {
      const std::vector<std::string> head = text::split_table_row(line);
      std::vector<std::vector<std::string>> rows;
      // The data rows start after the header and the separator. With a header at 4 and rows at 6
      // and 7, j stops at 8 and i becomes 7, so the loop's ++i goes on at 8.
      size_t j = i + 2;
      for (; j < lines.size() && !utf8::trim(lines[j]).empty() && row_line(lines[j]); ++j) {
        rows.push_back(text::split_table_row(lines[j]));
      }
      out.block(text::render_table(head, rows, kTableWidth));
      i = j - 1;
      continue;
    }
    const std::string_view lead = utf8::trim_start(line);
    if (text::is_rule_line(lead)) {
      std::string rule;
      for (int k = 0; k < 24; ++k) rule += "─";
      out.plain(rule);
    } else if (lead.starts_with('#')) {
      std::string_view h = lead;
      while (h.starts_with('#')) h.remove_prefix(1);
      // The number of hash signs is lost: every heading level prints as the same bold line.
      out.bold(strip_bold_markers(utf8::trim(h)));
    } else {
      out.plain(strip_bold_markers(line));
    }
  }
}

// Ends in one of two ways: with the downloaded text of the view, or with a pointer to the web
// page. A block that is no handover, a failed download, invalid UTF-8 and blank content all lead
// to the second, and the download error is not shown.
void print_view(const ChatState& state, const Printer& out, const Value& block) {
  out.plain("");
  out.plain("연결 보기: " + text_of(block, "title") + " · " + text_of(block, "scope"));
  const Array& rows = json_array_field(block, "rows");
  if (!rows.empty()) {
    out.block(text::render_table({"종류", "수"}, table_rows(rows), kTableWidth));
  } else {
    out.plain("경로를 찾지 못했습니다.");
  }
  if (std::optional<int64_t> view = is_model_view_handover(block)) {
    const std::string path = "/api/namespaces/" + std::to_string(state.namespace_id) +
                             "/exports/view-md/" + std::to_string(*view);
    Result<std::string> bytes = client::download_bytes(*state.client, path);
    if (bytes && utf8::is_valid(*bytes) && !utf8::trim(*bytes).empty()) {
      out.plain("");
      const std::vector<std::string_view> lines = split_lines(*bytes);
      for (size_t i = 0; i < lines.size() && i < kHandoverLines; ++i) {
        out.plain(strip_bold_markers(lines[i]));
      }
      return;
    }
  }
  out.plain("웹 화면의 연결 탭에서 그림을 봅니다.");
}

void print_block(const ChatState& state, const Printer& out, const Value& block) {
  const Value* type = block.find("type");
  // A block without a text type prints nothing, like one of an unknown type, and the rest of the
  // answer still shows.
  if (!type || !type->is_string()) return;
  const std::string& t = type->as_string();
  if (t == "list") {
    for (const Value& item : json_array_field(block, "items")) out.plain("- " + item_text(item));
  } else if (t == "path") {
    out.plain("경로: " + format_ref_label(json_str_field(block, "node")) +
              " (웹 화면에서 볼 수 있습니다)");
  } else if (t == "view") {
    print_view(state, out, block);
  } else if (t == "table") {
    std::vector<std::string> head;
    for (const Value& h : json_array_field(block, "head")) head.push_back(json_value_text(h));
    out.plain("");
    out.block(text::render_table(head, table_rows(json_array_field(block, "rows")), kTableWidth));
    out.plain("");
  } else if (t == "paragraph") {
    print_paragraph(out, json_str_field(block, "text"));
  }
}

// Array elements give one entry each, a string one entry per line, and any other value one entry
// of compact JSON: ["a",{"b":1}] gives a and {"b":1}. Missing and null give none.
std::vector<std::string> detail_lines(const Value* details) {
  std::vector<std::string> out;
  if (!details || details->is_null()) return out;
  if (const Array* a = details->if_array()) {
    for (const Value& e : *a) {
      out.push_back(
          clean_display_text(e.is_string() ? e.as_string() : remote::json::to_compact_text(e)));
    }
  } else if (details->is_string()) {
    for (std::string_view l : split_lines(details->as_string())) {
      out.push_back(clean_display_text(l));
    }
  } else {
    out.push_back(clean_display_text(remote::json::to_compact_text(*details)));
  }
  return out;
}

// A cancelled job gets a line built from its step count, other kinds get the summary and notes.
// Both then show the partial text, the changes and the file names.
void print_stopped(const Printer& out, const Value& answer, remote::StopKind kind) {
  out.plain("");
  if (kind == remote::StopKind::Cancelled) {
    const Value* steps = json_at(answer, "/stopped/steps");
    // The kind is checked before as_unsigned, so a missing or negative step count counts as 0.
    out.warn(remote::stopped_at_step_text(
        steps && steps->kind() == remote::json::Kind::Unsigned ? steps->as_unsigned() : 0));
  } else {
    out.warn(text_of(answer, "summary"));
    for (const Value& n : json_array_field(answer, "notes")) out.warn("! " + item_text(n));
  }
  const Value* partial = json_at(answer, "/stopped/partial");
  if (partial && partial->is_string()) {
    const std::string p = strip_bold_markers(partial->as_string());
    if (!p.empty()) out.dim("작성 중이던 응답: " + p);
  }
  for (const std::string& l : change_labels(answer)) out.dim(l);
  size_t n = 0;
  for (const Value& f : json_array_field(answer, "files")) {
    out.plain("파일 " + std::to_string(++n) + ". " + text_of(f, "name"));
  }
  out.dim(
      kind == remote::StopKind::Cancelled
          ? "다른 지시를 입력하면 진행된 작업을 이어서 계속합니다 · 그대로 이어 가려면 /continue"
          : "그대로 이어 가려면 /continue · 고쳐 말하거나 범위를 좁혀 보내도 여기까지 한 작업을 "
            "이어받습니다");
}

}  // namespace

void print_answer_line(const ChatState& state, std::string_view line) {
  // The lock covers the write and the flush, so other threads writing under the same lock cannot
  // break into a line. Code that already holds print_lock must not call this.
  std::lock_guard lock(*state.print_lock);
  *state.io.out << text::expand_style_marks(line, state.color) << '\n';
  state.io.out->flush();
}

void render_answer(ChatState& state, const Value& answer, std::string_view final_state,
                   std::chrono::nanoseconds elapsed) {
  const Printer out(state);
  if (std::optional<remote::StopKind> kind = remote::job_stop_kind(final_state, answer)) {
    print_stopped(out, answer, *kind);
    return;
  }
  if (answer.is_null()) {
    out.plain(final_state == "cancelled" ? "중지했습니다."
                                         : "요청을 완료하지 못했습니다. 다시 요청하십시오.");
    return;
  }
  out.plain("");
  const std::string origin = json_str_field(answer, "origin");
  // Used in the last line alone: a missing or other origin gives "(모델이 작성한 응답 · 3.2초)", error and
  // rule just "(3.2초)".
  const std::string label = origin == "error" || origin == "rule" ? "" : "모델이 작성한 응답";
  out.bold(text_of(answer, "summary"));
  for (std::string_view member : {"assumptions", "cautions"}) {
    for (const Value& item : json_array_field(answer, member)) out.warn("! " + item_text(item));
  }
  const Array& blocks = json_array_field(answer, "blocks");
  for (const Value& block : blocks) print_block(state, out, block);
  // Kept so that the notes further down can be left out when they repeat a notice.
  std::vector<std::string> notices;
  for (const Value& item : json_array_field(answer, "notices")) {
    std::string t = json_value_text(item);
    if (utf8::trim(t).empty()) continue;
    out.warn("! " + t);
    notices.push_back(std::move(t));
  }
  const std::vector<std::string> labels =
      collect_file_labels(json_array_field(answer, "evidence"), kEvidenceLabels);
  if (!labels.empty()) {
    std::string joined;
    for (const std::string& l : labels) joined += (joined.empty() ? "" : ", ") + l;
    out.dim("근거: " + joined);
  }
  for (const std::string& l : change_labels(answer)) out.dim(l);
  // The number shown for /save is a file's position in this list, counted from 1 because the size
  // is read after the push. Handover files continue the same count: after two files, the first
  // handover file is [3].
  state.answer_files.clear();
  for (const Value& f : json_array_field(answer, "files")) {
    const int64_t id = std::max<int64_t>(json_i64(f.find("id")).value_or(0), 0);
    const std::string name = json_str_field(f, "name");
    // A missing or negative size prints as 0.
    const int64_t size = std::max<int64_t>(json_i64(f.find("size")).value_or(0), 0);
    state.answer_files.push_back({id, name});
    const std::string n = std::to_string(state.answer_files.size());
    out.plain("파일 [" + n + "] " + name + " (" + std::to_string(size) + "바이트) · /save " + n +
              " 로 지금 폴더에 다운로드");
  }
  for (auto& [id, name] : collect_handover_files(blocks)) {
    state.answer_files.push_back({id, name});
    const std::string n = std::to_string(state.answer_files.size());
    out.plain("파일 [" + n + "] " + name + " · /save " + n + " 로 지금 폴더에 다운로드");
  }
  for (const Value& note : json_array_field(answer, "notes")) {
    if (lacks_normalized_text(notices, note)) out.dim("참고: " + json_value_text(note));
  }
  for (const std::string& l : detail_lines(answer.find("details"))) {
    if (!utf8::trim(l).empty()) out.dim("자세히: " + l);
  }
  // With progress on stderr the follow-ups and the timing line are left out; everything above is
  // printed either way.
  if (state.progress_to_stderr) return;
  const std::vector<std::string> follow_ups =
      collect_plain_texts(json_array_field(answer, "follow_ups"));
  if (!follow_ups.empty()) {
    std::string joined;
    for (const std::string& f : follow_ups) joined += (joined.empty() ? "" : " / ") + f;
    out.dim("이어서 할 만한 일: " + joined);
  }
  char seconds[32];
  // One decimal of a second: 12.345 seconds give "12.3초". Even the largest 64-bit nanosecond count
  // has just ten digits of seconds, so 32 bytes are enough.
  std::snprintf(seconds, sizeof seconds, "%.1f초", std::chrono::duration<double>(elapsed).count());
  out.dim("(" + label + (label.empty() ? "" : " · ") + seconds + ")");
}

}  // namespace orvo::chat
