/*
 * Applies the events about projects, models and conversations to the screen state, and starts the
 * follow-up work they call for. handle_project_event picks the handler by event type. Opening a
 * project sets the namespace first, then refreshes the lists and takes up any resume request; an
 * opened conversation is then remembered under that namespace and the runner's folder. Lists
 * arrive on their own time, so each one is put into a picker only if a picker of its kind is still
 * open. Choices that should outlast the session go into the memo, which is saved after each
 * change.
 */
#include "tui/events/project_events.h"

#include "chat/context_text.h"
#include "chat/json_read.h"
#include "chat/project_choice.h"
#include "remote/texts/display.h"
#include "tui/events/picker_rows.h"
#include "tui/events/turn_events.h"
#include "tui/gate/turn_json.h"
#include "tui/runner_facts.h"
#include "tui/state/notice.h"
#include "tui/view/fmt.h"
#include "tui/work/conversation_lists.h"
#include "tui/work/open_conversation.h"
#include "tui/work/pollers.h"
#include "tui/work/project_workers.h"

namespace tui {

using remote::json::Value;

namespace {

// Null when no picker is open or it is of another kind, so a late list cannot fill the wrong one.
// The pointer goes into state.overlay and dies when the overlay is replaced.
Picker* picker_of(TuiState& state, PickerKind kind) {
  Picker* p = std::get_if<Picker>(&state.overlay);
  return p && p->kind == kind ? p : nullptr;
}

// Falls back to 0 when no row is marked, and also for an empty list, where 0 is not a valid index.
size_t first_marked(const std::vector<PickerRow>& rows) {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].marked) return i;
  }
  return 0;
}

// The key joins the namespace and the folder, so each pair remembers its own last conversation.
// Without a namespace there is no key and nothing is saved.
void remember_conversation(TuiState& state, uint64_t conversation_id) {
  if (!state.namespace_id) return;
  state.memo.conv[orvo::chat::conv_memo_key(static_cast<int64_t>(*state.namespace_id),
                                            runner_folder(state))] =
      static_cast<int64_t>(conversation_id);
  orvo::chat::save_memo(state.memo);
}

}  // namespace

void on_project_opened(TuiState& state, ev::ProjectOpened e) {
  state.project_name = e.project;
  state.project_label = e.project_id;
  state.namespace_name = e.namespace_name;
  // Must be compared before the new id is stored below, or it would be true every time. With no
  // namespace open yet it is false, so the screen is cleared.
  const bool same_namespace = state.namespace_id == e.namespace_id;
  state.namespace_id = e.namespace_id;
  // Counts belong to a namespace and are read anew, so they are dropped even when the namespace
  // stays the same.
  state.namespace_counts.reset();
  orvo::chat::remember_folder_choice(state.memo, runner_folder(state), e.project_id);
  state.memo.namespace_name = e.namespace_name;
  orvo::chat::save_memo(state.memo);
  if (!same_namespace) {
    state.transcript.clear();
    state.conversation_id.reset();
    state.conversation_title.clear();
  }
  // The note goes in after the transcript of another namespace was emptied,
  // so that it is seen.
  if (e.note) push_notice(state, std::move(*e.note), kNoticePlain);
  refresh_conversation_lists(state);
  // Taking the request out leaves monostate behind, so it is acted on once and opening another
  // project later does not repeat it.
  ResumeRequest resume = std::exchange(state.resume_request, std::monostate{});
  if (std::holds_alternative<ResumePicker>(resume)) {
    open_conversation_picker(state, true);
  } else if (const auto* open = std::get_if<ResumeOpen>(&resume)) {
    spawn_open_conversation(state, open->conversation_id);
  }
}

// Ignored when the project picker was closed before the list came.
void on_project_list(TuiState& state, ev::ProjectList e) {
  Picker* picker = picker_of(state, PickerKind::Project);
  if (!picker) return;
  // With no project open and just one to choose from, it is opened without asking. Clearing the
  // overlay destroys the picker that the pointer refers to, so this branch must return before the
  // code below uses it.
  if (!state.project_name && e.rows.size() == 1) {
    state.overlay = std::monostate{};
    spawn_open_project(state, e.rows.front().id);
    return;
  }
  sort_project_rows(e.rows);
  picker->loading = false;
  // The rows are built after sorting, since the selected index counts positions in this final
  // order.
  picker->rows = collect_project_rows_a(e.rows, state.project_label);
  picker->selected = first_marked(picker->rows);
}

// Installs the picker first because on_project_list fills only one that is already open. The
// shortcut there applies too: a single row with no project open closes this picker again at once.
void on_project_picker_opened(TuiState& state, ev::ProjectPickerOpened e) {
  Picker picker;
  picker.title = "프로젝트 선택 (이름을 쓰면 새로 만듭니다)";
  picker.loading = true;
  picker.kind = PickerKind::Project;
  state.overlay = std::move(picker);
  on_project_list(state, ev::ProjectList{std::move(e.rows)});
}

void on_repo_projects_found(TuiState& state, ev::RepoProjectsFound e) {
  // Sorted before the rows are built, since collect_registered_projects keeps this order for the
  // projects after the registered ones.
  sort_project_rows(e.all);
  Picker picker;
  picker.title = "이 폴더의 저장소가 등록된 프로젝트를 선택하십시오";
  picker.rows = collect_registered_projects(e.registered, std::move(e.all));
  picker.kind = PickerKind::Project;
  state.overlay = std::move(picker);
}

// After the message, the first case that applies wins: a further card, then a project to open,
// then a refresh of the turn in the shown conversation.
void on_card_action_done(TuiState& state, ev::CardActionDone e, Instant now) {
  if (!e.message.empty()) push_notice(state, std::move(e.message), kNoticePlain);
  if (e.card) {
    // Goes to the front, so it is dealt with before the cards that already wait.
    state.cards.push_front(std::move(*e.card));
    return;
  }
  if (e.open_project) {
    flash(state,
          view::fmt("{} 프로젝트로 전환했습니다.", remote::clean_display_text(e.project_name)),
          kNoticeSuccess, now);
    if (e.keep_conversation && state.conversation_id)
      state.resume_request = ResumeOpen{*state.conversation_id};
    // The resume request has to be set before this starts, because on_project_opened takes it to
    // return to the conversation.
    spawn_open_project(state, *e.open_project);
    return;
  }
  if (state.conversation_id) spawn_turn_refresh(state, *state.conversation_id, e.turn_id);
}

// The list is kept even when no model picker is open.
void on_model_list(TuiState& state, ev::ModelList e) {
  state.models = std::move(e.rows);
  if (Picker* picker = picker_of(state, PickerKind::Model)) {
    picker->loading = false;
    picker->rows = collect_model_rows(state.models, state.model);
    picker->selected = first_marked(picker->rows);
  }
}

void on_default_model(TuiState& state, ev::DefaultModel e) {
  // No default, or an empty one, leaves the screen without a model.
  if (state.model || !e.model || e.model->empty()) return;
  // Copied here and moved on the next line; the other way round the state would get an emptied
  // string.
  state.model = e.model;
  state.memo.model = std::move(e.model);
  orvo::chat::save_memo(state.memo);
}

void on_folder_conversations(TuiState& state, ev::FolderConversations e) {
  state.folder_conversations = std::move(e.rows);
  if (Picker* picker = picker_of(state, PickerKind::Conversation)) {
    picker->loading = false;
    picker->rows = collect_conversation_rows(state.folder_conversations, state.conversation_id);
  }
}

void on_conversation_opened(TuiState& state, ev::ConversationOpened e) {
  state.conversation_id = e.conversation_id;
  state.conversation_title = std::move(e.title);
  state.goal = std::move(e.goal);
  state.context_usage.reset();
  // Walks from the newest turn back and stops at the first with a readable usage. If turns 1 and 2
  // of three carry one, the value of turn 2 is shown; if none does, it stays unset.
  for (auto it = e.turns.rbegin(); it != e.turns.rend(); ++it) {
    const Value* context = orvo::chat::json_at(*it, "/answer/context");
    if (!context) continue;
    if (auto usage = orvo::chat::context_usage(*context)) {
      state.context_usage = ContextUsage{usage->first, usage->second};
      break;
    }
  }
  remember_conversation(state, e.conversation_id);
  state.transcript.clear();
  for (const Value& turn : e.turns) {
    TurnEntry entry = gate::turn_entry_from_json(turn);
    // Actions are handled only for turns that have ended, and before the entry is moved into the
    // transcript.
    if (!is_live_state(entry.state)) handle_turn_actions(state, entry);
    state.transcript.push_back(std::move(entry));
  }
  state.scroll = 0;
}

// The branches are chosen at compile time for each event type. A handled event is moved from and
// must not be used again; for any other type the answer is false and the event is untouched.
bool handle_project_event(TuiState& state, UiEvent& event) {
  return std::visit(
      [&](auto& e) -> bool {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ev::ProjectOpened>) {
          on_project_opened(state, std::move(e));
        } else if constexpr (std::is_same_v<E, ev::ProjectOpenFailed>) {
          push_notice(state, "프로젝트를 열지 못했습니다: " + e.error, kNoticeError);
        } else if constexpr (std::is_same_v<E, ev::ProjectList>) {
          on_project_list(state, std::move(e));
        } else if constexpr (std::is_same_v<E, ev::ProjectPickerOpened>) {
          on_project_picker_opened(state, std::move(e));
        } else if constexpr (std::is_same_v<E, ev::RepoProjectsFound>) {
          on_repo_projects_found(state, std::move(e));
        } else if constexpr (std::is_same_v<E, ev::CardActionDone>) {
          on_card_action_done(state, std::move(e));
        } else if constexpr (std::is_same_v<E, ev::ModelList>) {
          on_model_list(state, std::move(e));
        } else if constexpr (std::is_same_v<E, ev::DefaultModel>) {
          on_default_model(state, std::move(e));
        } else if constexpr (std::is_same_v<E, ev::ConversationList>) {
          state.conversations = std::move(e.rows);
        } else if constexpr (std::is_same_v<E, ev::NamespaceCounts>) {
          // Counts that arrive after a switch to another namespace are dropped, so they never show
          // under the wrong one.
          if (state.namespace_id && *state.namespace_id == e.namespace_id)
            state.namespace_counts = std::move(e.counts);
        } else if constexpr (std::is_same_v<E, ev::FolderConversations>) {
          on_folder_conversations(state, std::move(e));
        } else if constexpr (std::is_same_v<E, ev::ConversationOpened>) {
          on_conversation_opened(state, std::move(e));
        } else {
          return false;
        }
        return true;
      },
      event);
}

}  // namespace tui
