// How the screen applies the events that choose where the conversation
// happens.
//   ProjectOpened: the note as a notice; the project and namespace become
//     the open ones and are remembered for the folder; another namespace
//     empties the transcript and closes the conversation; the lists are read
//     again; the command line's resume choice is carried out.
//   ProjectOpenFailed: "프로젝트를 열지 못했습니다: {}"; nothing else changes.
//   ProjectList, ProjectPickerOpened, RepoProjectsFound: fill or open the
//     project picker (a single project while none is open is opened at
//     once).
//   CardActionDone: a card shown again, a switch to another project, or a
//     refresh of the turn's actions.
//   ModelList, DefaultModel: the models; the server's default only when no
//     model is chosen, and never an empty id.
//   ConversationList, FolderConversations, NamespaceCounts: the lists and
//     the counts of the open namespace.
//   ConversationOpened: the conversation's turns become the transcript.
#pragma once

#include "tui/message/ui_event.h"
#include "tui/state/tui_state.h"

namespace tui {

void on_project_opened(TuiState& state, ev::ProjectOpened e);
void on_project_list(TuiState& state, ev::ProjectList e);
void on_project_picker_opened(TuiState& state, ev::ProjectPickerOpened e);
void on_repo_projects_found(TuiState& state, ev::RepoProjectsFound e);
void on_card_action_done(TuiState& state, ev::CardActionDone e, Instant now = Clock::now());
void on_model_list(TuiState& state, ev::ModelList e);
void on_default_model(TuiState& state, ev::DefaultModel e);
void on_folder_conversations(TuiState& state, ev::FolderConversations e);
void on_conversation_opened(TuiState& state, ev::ConversationOpened e);

// Applies the events above and the counts, lists and open failures; false
// for any other event.
bool handle_project_event(TuiState& state, UiEvent& event);

}  // namespace tui
