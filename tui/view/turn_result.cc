/*
 * Appends to the caller's lines the rows that tell how a turn ended. render() takes the first of
 * four ways that fits: merged, stopped, without an answer, or finished; each closes with a blank
 * row. The helpers append directly, so the order of the calls is the order on the screen. Texts
 * pass through the chat helpers that turn JSON items into text and take out bold marks, and then
 * through push_wrapped_paragraph, which fits them to the width.
 */
#include "tui/view/turn_result.h"

#include <string>
#include <vector>
#include "tui/view/fmt.h"

#include "base/utf8.h"
#include "chat/answer_text.h"
#include "remote/texts/display.h"
#include "remote/texts/labels.h"
#include "tui/view/action_cards.h"
#include "tui/view/content_block.h"
#include "tui/view/files.h"
#include "tui/view/json_read.h"
#include "tui/view/roles.h"
#include "tui/wrap/inline.h"

namespace tui::view {
namespace {

using orvo::chat::json_value_text;
using orvo::chat::strip_bold_markers;
using remote::json::Value;

// evidence() appends this mark to a label and later looks for it at the label's end to choose the
// colour, so both must use the same text.
constexpr std::string_view kDrift = "(분석 뒤 바뀜)";
constexpr size_t kEvidenceShown = 12;
// Nine keeps the number one digit wide, which the ten-column indent of the later rows in
// follow_ups() counts on.
constexpr size_t kFollowUpsShown = 9;

// Items may be plain strings or objects: {"text":"주의"} gives 주의.
std::string cleaned_item(const Value& v) {
  return strip_bold_markers(json_value_text(v));
}

bool is_blank(std::string_view s) {
  return utf8::trim(s).empty();
}

class ResultRenderer {
 public:
  ResultRenderer(Lines& lines, const TurnEntry& turn, const ViewContext& ctx)
      : lines_(lines), turn_(turn), ctx_(ctx), answer_(*turn.answer), r_(roles_of(ctx.theme)) {}

  // The order of the tests matters. The refusal count stands above whatever follows, a merged turn
  // shows its summary even if it has notes, and a stop is recognised before the answer is taken
  // for a finished one.
  void render() {
    if (turn_.refusals != 0)
      para(fmt("승인 요청을 거절했습니다(아니오 {}번)", turn_.refusals), r_.muted);
    if (answer_.find("merged_into")) {
      para(strip_bold_markers(str_member(answer_, "summary")), r_.muted);
      push_blank(lines_);
      return;
    }
    if (const auto stop = remote::job_stop_kind(turn_.state, answer_)) {
      stopped(*stop);
      push_blank(lines_);
      return;
    }
    // This does not end the rendering: a cancelled turn with an answer but no stop kind goes on to
    // finished() below this line.
    if (turn_.state == "cancelled" && turn_.cancel_requested)
      para("Esc(또는 Ctrl+C)로 중지했습니다.", r_.muted);
    if (answer_.is_null()) {
      para(turn_.state == "cancelled" ? "중지했습니다."
                                      : "요청을 완료하지 못했습니다. 다시 요청하십시오.",
           r_.muted);
      push_blank(lines_);
      return;
    }
    finished();
    push_blank(lines_);
  }

 private:
  void para(std::string text, const term::Style& style) {
    push_wrapped_paragraph(lines_, {term::Span(std::move(text), style)}, ctx_.width);
  }

  // A paragraph after "! ", later rows two blanks in.
  void warning(std::string text) {
    push_wrapped_paragraph(lines_, {term::Span(std::move(text), r_.amber)}, ctx_.width,
                           {term::Span("! ", r_.amber)}, term::Span("  ", r_.plain));
  }

  // Called only once job_stop_kind has given a kind; the answer must then have a "stopped" member,
  // since its record is read directly.
  void stopped(remote::StopKind stop) {
    const bool by_user = stop == remote::StopKind::Cancelled;
    const Value* record = answer_.find("stopped");
    // A stop by the user is told by the step it reached, with an absent count read as 0; the
    // summary and notes are shown only for the other kinds.
    if (by_user) {
      std::string line = remote::stopped_at_step_text(u64_member(*record, "steps").value_or(0));
      if (turn_.cancel_requested) line += " (Esc·Ctrl+C)";
      para(std::move(line), r_.amber);
    } else {
      para(strip_bold_markers(str_member(answer_, "summary")), r_.amber);
      for (const Value& note : array_member(answer_, "notes")) warning(cleaned_item(note));
    }
    const std::string partial = strip_bold_markers(str_member(*record, "partial"));
    if (!partial.empty() && !already_said(partial)) para("작성 중이던 응답: " + partial, r_.muted);
    render_files(lines_, answer_, ctx_.theme, ctx_.width);
    render_change_list(lines_, answer_, ctx_.theme, ctx_.width);
  }

  // Whether the model's text in the transcript already begins with the
  // partial answer.
  bool already_said(std::string_view partial) const {
    while (partial.ends_with("…")) partial.remove_suffix(std::string_view("…").size());
    // "Hello **world**…" becomes "Hello world", which begins the form of "- Hello world and more",
    // so it counts as said. Both sides must go through the same form.
    const std::string form = comparison_form(partial);
    // An empty form is the beginning of every text and would match any said step.
    if (form.empty()) return false;
    for (const Step& s : turn_.steps)
      if (s.kind == "said" && comparison_form(s.text).starts_with(form)) return true;
    return false;
  }

  void finished() {
    const std::string& summary = str_member(answer_, "summary");
    // The test uses the stripped text, so a summary made of bold marks alone adds no row;
    // inline_spans gets the raw one because it turns the marks into styles.
    if (!strip_bold_markers(summary).empty()) {
      push_wrapped_paragraph(lines_, wrap::inline_spans(summary, r_.bold, ctx_.theme), ctx_.width);
    }
    for (const Value& v : array_member(answer_, "assumptions")) warning(cleaned_item(v));
    for (const Value& v : array_member(answer_, "cautions")) warning(cleaned_item(v));
    for (const Value& block : array_member(answer_, "blocks"))
      render_content_block(lines_, block, ctx_.theme, ctx_.width);

    // Collected before they are shown, because the notes further down are compared with them.
    // Blank ones are dropped here, so that they do not open an empty group.
    std::vector<std::string> notices;
    for (const Value& v : array_member(answer_, "notices")) {
      std::string text = json_value_text(v);
      if (!is_blank(text)) notices.push_back(std::move(text));
    }
    if (!notices.empty()) {
      push_blank(lines_);
      for (const std::string& n : notices) warning(n);
    }
    push_blank(lines_);

    evidence();
    model_line();
    render_files(lines_, answer_, ctx_.theme, ctx_.width);
    render_change_list(lines_, answer_, ctx_.theme, ctx_.width);
    for (const Value& note : array_member(answer_, "notes")) {
      // The comparison ignores differences in spacing: a note "두 단어" is left out when a notice
      // says "두  단어".
      if (!orvo::chat::lacks_normalized_text(notices, note)) continue;
      push_wrapped_paragraph(lines_, {term::Span(json_value_text(note), r_.muted)}, ctx_.width,
                             {term::Span("참고  ", r_.muted)}, term::Span("      ", r_.plain));
    }
    details();
    render_action_cards(lines_, turn_, ctx_);
    follow_ups();
  }

  void evidence() {
    Spans spans;
    const auto& items = array_member(answer_, "evidence");
    for (size_t i = 0; i < items.size() && i < kEvidenceShown; ++i) {
      std::string label = orvo::chat::source_ref_label(items[i]);
      if (const Value* drift = items[i].find("drift");
          drift && drift->is_bool() && drift->as_bool())
        label += kDrift;
      if (!spans.empty()) spans.emplace_back("  ", r_.plain);
      // Read before the label is moved into the span below; afterwards its content is no longer
      // reliable.
      const bool drifted = label.ends_with(kDrift);
      spans.emplace_back(std::move(label), drifted ? r_.amber : r_.blue);
    }
    if (spans.empty()) return;
    push_wrapped_paragraph(lines_, spans, ctx_.width, {term::Span("근거  ", r_.muted)},
                           term::Span("      ", r_.plain));
  }

  // Only "error" and "rule" suppress the model part, so an answer without an origin counts as
  // written by the model. A rule's answer that took 2340 ms shows just "─ 2.3초", and with no run
  // time either there is no line.
  void model_line() {
    Spans spans;
    const std::string& origin = str_member(answer_, "origin");
    if (origin != "error" && origin != "rule") {
      spans.emplace_back("모델이 작성한 응답", r_.violet);
      const std::string& model = str_member(answer_, "model");
      if (!model.empty() && ctx_.model_label)
        spans.emplace_back(" · " + remote::clean_display_text(ctx_.model_label(model)), r_.muted);
    }
    if (turn_.elapsed) {
      const double seconds = std::chrono::duration<double>(*turn_.elapsed).count();
      spans.emplace_back((spans.empty() ? "" : " · ") + decimal(seconds, 1) + "초", r_.muted);
    }
    if (spans.empty()) return;
    push_wrapped_paragraph(lines_, spans, ctx_.width, {term::Span("─ ", r_.faint)});
  }

  // Gives one entry per detail line. A blank item of an array is dropped, but an empty line inside
  // a string is kept: "a\n\nb" gives three lines. Any other value becomes one line of compact
  // JSON.
  std::vector<std::string> detail_lines() const {
    std::vector<std::string> out;
    const Value* details = answer_.find("details");
    if (!details || details->is_null()) return out;
    if (const auto* items = details->if_array()) {
      for (const Value& v : *items) {
        std::string text = remote::clean_display_text(
            v.is_string() ? v.as_string() : remote::json::to_compact_text(v));
        if (!is_blank(text)) out.push_back(std::move(text));
      }
    } else if (const auto* s = details->if_string()) {
      if (is_blank(*s)) return out;
      // The loop ends after the piece that has no line end behind it, so "a\n" gives "a" and an
      // empty line.
      for (size_t at = 0;;) {
        const size_t nl = s->find('\n', at);
        out.push_back(remote::clean_display_text(
            std::string_view(*s).substr(at, nl == std::string::npos ? nl : nl - at)));
        if (nl == std::string::npos) break;
        at = nl + 1;
      }
    } else {
      out.push_back(remote::clean_display_text(remote::json::to_compact_text(*details)));
    }
    return out;
  }

  void details() {
    const std::vector<std::string> lines = detail_lines();
    if (lines.empty()) return;
    if (!turn_.expanded) {
      para(fmt("자세히 {}줄 · Ctrl+O 펼치기", lines.size()), r_.muted);
      return;
    }
    // "자세히  " is eight columns wide, as a Hangul syllable takes two, so eight blanks align the
    // other rows with it.
    for (size_t i = 0; i < lines.size(); ++i)
      push_wrapped_paragraph(lines_, {term::Span(lines[i], r_.muted)}, ctx_.width,
                             {term::Span(i == 0 ? "자세히  " : "        ", r_.muted)},
                             term::Span("        ", r_.plain));
  }

  void follow_ups() {
    std::vector<std::string> texts;
    for (const Value& v : array_member(answer_, "follow_ups")) texts.push_back(cleaned_item(v));
    if (texts.empty() || turn_.id != ctx_.last_turn_id) return;
    push_blank(lines_);
    for (size_t i = 0; i < texts.size() && i < kFollowUpsShown; ++i)
      push_wrapped_paragraph(lines_, {term::Span(texts[i], r_.text)}, ctx_.width,
                             {term::Span(i == 0 ? "이어서  " : "        ", r_.muted),
                              term::Span(fmt("{} ", i + 1), r_.red)},
                             term::Span(std::string(10, ' '), r_.plain));
  }

  // References to the caller's objects, with answer_ pointing into the turn's own answer: the
  // renderer must not outlive the call, and the turn must not change during it.
  Lines& lines_;
  const TurnEntry& turn_;
  const ViewContext& ctx_;
  const Value& answer_;
  const Roles r_;
};

}  // namespace

// Going byte by byte is sound in UTF-8, as the four marks are ASCII and never occur inside a
// longer character. Blanks are collapsed last, because "more | x" without its bar has two in a
// row.
std::string comparison_form(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '*' || ch == '-' || ch == '`' || ch == '|') continue;
    kept += ch;
  }
  // Removing every "*" removes every "**" as well.
  return orvo::chat::collapse_spaces(kept);
}

void render_turn_result(Lines& lines, const TurnEntry& turn, const ViewContext& ctx) {
  ResultRenderer(lines, turn, ctx).render();
}

}  // namespace tui::view
