/*
 * Turns an ask into a card and answers what the drawer and key handler need to know about it.
 * new_card stores the ask, loads the first of several questions into it and then builds the gate,
 * in that order, because the gate's rows come from the ask's current options. The label, default
 * and note functions read the same ask and gate, so they stay in step only if reset_card_gate runs
 * after the ask or default_no_after_failure changes. Wrongly typed members are skipped or read as
 * missing, not reported.
 */
#include "tui/cards/card.h"

#include <algorithm>

#include "chat/approval_text.h"
#include "remote/texts/display.h"
#include "tui/gate/guard.h"
#include "tui/view/json_read.h"

namespace tui {
namespace {

using remote::clean_display_text;
using remote::json::Value;

// Compared exactly with the cleaned option texts, so an option that differs by one character does
// not offer the save row.
constexpr std::string_view kSaveRuleOption = "이 명령은 계속 허용";

// card_detail returns a reference, so the value for a missing detail has to outlive the call.
const Value kNull;
using view::str_member;

// Only a real boolean true counts; a 1 or the text "true" reads as false.
bool true_member(const Value& v, std::string_view name) {
  const Value* m = v.find(name);
  return m && m->is_bool() && m->as_bool();
}

// The label of an option of a question list: an object's "label" text, or
// the item itself when it is a text.
std::optional<std::string> option_label(const Value& item) {
  if (item.is_string()) return item.as_string();
  if (const Value* l = item.find("label"); l && l->is_string()) return l->as_string();
  return std::nullopt;
}

// Looks at the kind inside detail, which is separate from the ask's own kind that card_kind reads.
bool messenger_or_mail(const Card& card) {
  const std::string& kind = str_member(card_detail(card), "kind");
  return kind == "messenger" || kind == "mail";
}

bool must_answer_flag(const Card& card) {
  return true_member(card.ask, "must_answer");
}

// The default is cleaned before comparing, so the options passed in must be cleaned as well. The
// first equal option wins: a, b with default b gives 1.
std::optional<size_t> option_matching_default(const Card& card,
                                              const std::vector<std::string>& options) {
  const std::string wanted = clean_display_text(str_member(card.ask, "default"));
  const auto it = std::find(options.begin(), options.end(), wanted);
  if (it == options.end()) return std::nullopt;
  return static_cast<size_t>(it - options.begin());
}

}  // namespace

const std::string& card_kind(const Card& card) {
  return str_member(card.ask, "kind");
}

// The reference can point into card.ask, so do not keep it across a change to the ask.
const Value& card_detail(const Card& card) {
  const Value* d = card.ask.find("detail");
  return d ? *d : kNull;
}

bool card_system_change(const Card& card) {
  const Value* s = card_detail(card).find("system_change");
  // Only the type is checked, so an empty text also counts as a system change.
  return s && s->is_string();
}

Card new_card(bool is_question, uint64_t id, Value ask, Instant now) {
  Card card;
  card.is_question = is_question;
  card.id = id;
  card.arrived_at = now;
  card.ask = std::move(ask);
  if (is_question && card_kind(card) == "ask") {
    if (const Value* q = card_detail(card).find("questions"); q && q->is_array()) {
      // A copy, because load_current_question overwrites members of the ask while it reads the
      // questions.
      card.questions = q->as_array();
    }
  }
  load_current_question(card);
  reset_card_gate(card, now);
  return card;
}

void load_current_question(Card& card) {
  // Covers cards without a question list, where 0 >= 0 leaves the ask as it came, and an index
  // past the last question.
  if (card.question_index >= card.questions.size()) return;
  const Value& q = card.questions[card.question_index];
  std::string text;
  if (card.questions.size() >= 2) {
    text += "[" + std::to_string(card.question_index + 1) + "/" +
            std::to_string(card.questions.size()) + "] ";
  }
  if (const std::string& header = str_member(q, "header"); !header.empty()) {
    text += header + " · ";
  }
  text += str_member(q, "question");
  remote::json::Array labels;
  if (const Value* options = q.find("options"); options && options->is_array()) {
    for (const Value& item : options->as_array()) {
      // An item that is neither a text nor an object with a text label is dropped, so later rows
      // move up by one.
      if (std::optional<std::string> label = option_label(item)) labels.emplace_back(*label);
    }
  }
  if (!card.ask.is_object()) card.ask = remote::json::Object();
  remote::json::Object& ask = card.ask.as_object();
  // These overwrite the ask's top-level members while detail stays, so the code that builds gates
  // and labels needs no special case for several questions.
  ask.put("question", std::move(text));
  ask.put("options", std::move(labels));
  ask.put("must_answer", true);
}

void reset_card_gate(Card& card, Instant now) {
  if (!card.is_question) {
    const bool system_change = card_system_change(card);
    const std::vector<std::string> options = card_clean_options(card);
    // A system change wins even when the ask offers the rule: such a command has to be approved
    // each time.
    const bool can_save = !system_change && std::find(options.begin(), options.end(),
                                                      kSaveRuleOption) != options.end();
    const bool default_no = system_change || messenger_or_mail(card) ||
                            card_danger_text(card).has_value() || card.default_no_after_failure;
    card.approval_gate = gate::new_approval_gate(now, can_save, default_no);
    return;
  }
  const std::vector<std::string> options = card_clean_options(card);
  const bool strict = must_answer_flag(card) || card_is_scope(card);
  std::optional<size_t> preselect;
  // With no matching default, row 0 is selected; when there are no options at all, that is the
  // typed-text row.
  if (!strict) preselect = option_matching_default(card, options).value_or(0);
  const uint8_t mode = strict && !card_is_pick(card) ? gate::kModeNoNumbers : gate::kModeQuestion;
  // Two options give three rows, with typed text at index 2, the same place card_option_labels
  // puts its extra label.
  card.question_gate = gate::new_gate(now, options.size() + 1, preselect, options.size(), mode);
}

std::vector<std::string> card_option_labels(const Card& card) {
  if (card.is_question) {
    std::vector<std::string> labels = card_clean_options(card);
    labels.emplace_back("기타 입력(직접 적기)");
    return labels;
  }
  std::vector<std::string> labels;
  if (!card.approval_gate) return labels;
  // The gate's codes fix the row order, so a card that defaults to No lists No first without any
  // sorting here.
  for (gate::ApprovalChoice code : card.approval_gate->codes) {
    switch (code) {
      case gate::ApprovalChoice::AllowOnce:
        labels.emplace_back("예");
        break;
      case gate::ApprovalChoice::AllowAndSave:
        labels.emplace_back("예, 규칙 저장 후 계속 허용");
        break;
      case gate::ApprovalChoice::Reject:
        labels.emplace_back("아니오");
        break;
      case gate::ApprovalChoice::OtherInstruction:
        labels.emplace_back("기타 입력(아니오로 응답하고 다른 지시 입력)");
        break;
    }
  }
  return labels;
}

std::optional<size_t> card_default_choice(const Card& card) {
  if (!card.is_question) {
    // The mode without number keys is what marks an approval as defaulting to No; other approvals
    // show no marker.
    if (!card.approval_gate || card.approval_gate->gate.mode != gate::kModeNoNumbers) {
      return std::nullopt;
    }
    const auto& codes = card.approval_gate->codes;
    const auto it = std::find(codes.begin(), codes.end(), gate::ApprovalChoice::Reject);
    if (it == codes.end()) return std::nullopt;
    return static_cast<size_t>(it - codes.begin());
  }
  if (must_answer_flag(card)) return std::nullopt;
  // Unlike the preselection in reset_card_gate, an unmatched default gives no marker here. A scope
  // card is the reverse: it can have a marker with no row selected.
  return option_matching_default(card, card_clean_options(card));
}

// The first reason that applies is the one shown, so a system change that is also dangerous gets
// only the system change text.
std::optional<std::string> card_default_note(const Card& card) {
  if (!card.is_question) {
    if (card_system_change(card)) {
      return "설치·시스템 변경 명령이라 기본이 아니오입니다. 허용하려면 Tab 으로 카드로 와서 아래 "
             "화살표로 예를 선택하고 Enter.";
    }
    if (messenger_or_mail(card)) {
      return "보낸 뒤에는 취소할 수 없어 기본이 아니오입니다. 보내려면 Tab 으로 카드로 와서 아래 "
             "화살표로 예를 선택하고 Enter.";
    }
    if (std::optional<std::string> danger = card_danger_text(card)) {
      return "실수 한 번의 값이 큰 명령이라 기본이 아니오입니다(" + *danger +
             "). 허용하려면 Tab 으로 카드로 와서 아래 화살표로 예를 선택하고 Enter.";
    }
    if (card.default_no_after_failure) {
      return "아니오 응답을 보내지 못해 다시 질문합니다. 기본값을 아니오로 두었습니다.";
    }
  }
  // Has to come before the must-answer test: loaded questions set must_answer themselves and would
  // otherwise be described as hard to undo.
  if (!card.questions.empty() || card_is_pick(card)) {
    return "미리 선택해 두지 않았습니다. Tab 으로 카드로 와서 선택해 Enter.";
  }
  if (card_must_answer(card)) {
    return "되돌리기 어렵거나 조직 밖으로 나가는 질문이라 미리 선택해 두지 않았습니다. Tab 으로 "
           "카드로 와서 선택해 Enter.";
  }
  return std::nullopt;
}

bool card_must_answer(const Card& card) {
  return card.is_question && must_answer_flag(card);
}

bool card_is_scope(const Card& card) {
  return card_kind(card) == "scope";
}

gate::Gate& card_gate(Card& card) {
  if (card.approval_gate) return card.approval_gate->gate;
  // The caller may write to the gate, so a missing one is created and stored in the card; the
  // const overload returns a shared empty gate instead.
  if (!card.question_gate) card.question_gate.emplace();
  return *card.question_gate;
}

const gate::Gate& card_gate(const Card& card) {
  static const gate::Gate kNone;
  if (card.approval_gate) return card.approval_gate->gate;
  return card.question_gate ? *card.question_gate : kNone;
}

std::optional<std::string> card_danger_text(const Card& card) {
  return orvo::chat::approval_danger_text(card_detail(card));
}

}  // namespace tui
