// The workers that open a project for the full screen, and the start-up
// workers that tui::run starts.
//
//   start_screen_workers(state, {.choice = ..., .facts = repo_facts(state)});
//
// Each worker runs on a detached thread with copies of what it needs and a
// clone of the screen's sender, and ends in exactly one of ProjectOpened,
// ProjectOpenFailed, ProjectPickerOpened or RepoProjectsFound (the models
// worker: ModelList and, when no model is chosen, DefaultModel). List
// failures count as empty lists; other failures carry error_text.
//   open_repo_project: the project registered for the folder's repository:
//     none (the caller goes on), one (opened, with the match's note) or
//     several (RepoProjectsFound with all projects).
//   open_project_worker: no choice: the repository's project, else the
//     default project, else the picker with every project.
//   remembered_project_worker: a remembered choice gives way to the
//     repository's project (--project does not); a remembered project that
//     cannot be opened falls back to the default project with a note; with
//     -c the folder's last conversation of that namespace is opened too
//     (failures there are dropped).
//   switch_project_worker: a project named or picked by the user.
//   project_list_worker: ProjectList (empty on failure).
//   models_worker: the model list for where the work runs; the server's
//     default model when none is chosen.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "chat/project_choice.h"
#include "tui/message/channel.h"
#include "tui/state/tui_state.h"

namespace tui {

using RepoFacts = orvo::chat::FolderFacts;
using SharedClient = std::shared_ptr<orvo::client::Client>;

// The local runner's git and Subversion facts; none without a runner or in
// the virtual environment.
RepoFacts repo_facts(const TuiState& state);

std::optional<UiEvent> open_repo_project(const orvo::client::Client& c, const RepoFacts& facts,
                                         const std::optional<std::string>& remembered,
                                         const std::string& namespace_name);

struct OpenProjectJob {
  EventSender tx;
  SharedClient client;
  RepoFacts facts;
  std::string namespace_name;
};
struct RememberedProjectJob {
  EventSender tx;
  SharedClient client;
  std::string choice;
  bool from_flag = false;  // --project
  std::string namespace_name;
  std::optional<std::string> folder;
  RepoFacts facts;
  std::map<std::string, int64_t> conv;  // the memo's last conversations, copied
  bool continue_last = false;           // -c with no other resume choice
};
struct SwitchProjectJob {
  EventSender tx;
  SharedClient client;
  std::string project;
  std::string namespace_name;
};
struct ModelsJob {
  EventSender tx;
  SharedClient client;
  bool no_local_runner = false;
  bool no_model_chosen = false;
};

void open_project_worker(OpenProjectJob job);
void remembered_project_worker(RememberedProjectJob job);
void switch_project_worker(SwitchProjectJob job);
void project_list_worker(EventSender tx, SharedClient client);
void models_worker(ModelsJob job);

// On the screen thread: the project picker, loading, with its list worker.
void open_project_picker(TuiState& state);
// On the screen thread: opens a project by id text or name.
void spawn_open_project(TuiState& state, const std::string& project);

// What tui::run hands over to start the screen's workers.
struct ScreenStart {
  std::optional<std::string> choice;  // --project, else the folder's remembered project
  bool choice_from_flag = false;
  bool continue_last = false;  // -c with no other resume choice
  RepoFacts facts;
};
// Starts the project worker (remembered or not) and the models worker.
void start_screen_workers(TuiState& state, ScreenStart start);

}  // namespace tui
