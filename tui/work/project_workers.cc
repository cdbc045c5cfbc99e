/*
 * Opens the project the screen works in and fetches the project and model lists, keeping server
 * calls off the screen thread. The functions at the end run on the screen thread: they copy what a
 * job needs out of TuiState and spawn a worker. The worker asks the server and answers through the
 * event sender, without touching TuiState. When a worker is refused, its handler posts an event in
 * its place, so the screen still hears an outcome. The project worker and the models worker at
 * start-up are independent, and their events may arrive in either order.
 */
#include "tui/work/project_workers.h"

#include "chat/memo.h"
#include "chat/models.h"
#include "chat/namespaces.h"
#include "chat/projects.h"
#include "chat/repo_match.h"
#include "runner/connect/link.h"
#include "runner/exec/state.h"
#include "tui/events/picker_rows.h"
#include "tui/loop/panic.h"
#include "tui/message/error_text.h"
#include "tui/work/no_server.h"
#include "tui/work/open_conversation.h"

namespace tui {

namespace chat = orvo::chat;

namespace {

// A failed read gives an empty list, so a caller cannot tell it from a server without projects.
std::vector<ProjectRow> listed_projects(const orvo::client::Client& c) {
  auto rows = chat::list_projects(c);
  return rows ? screen_rows(*rows) : std::vector<ProjectRow>{};
}

ev::ProjectOpened opened_event(const chat::NamespaceInfo& info, const std::string& namespace_name,
                               std::optional<std::string> note) {
  return {info.project, info.project_key, namespace_name, std::move(note),
          static_cast<uint64_t>(info.namespace_id)};
}

UiEvent open_failed(const Error& e) {
  return ev::ProjectOpenFailed{error_text(e)};
}

// The handler owns its sender, so it does not depend on the job, which has by then moved into the
// worker's closure.
Refused opening_refused(EventSender tx) {
  return [tx = std::move(tx)](const Error& e) { send_event(tx, open_failed(e)); };
}

// A name gets the note when another project bears it too; a number never.
std::optional<std::string> clash_note(const orvo::client::Client& c, const chat::ProjectArg& arg,
                                      const chat::NamespaceInfo& info) {
  if (std::holds_alternative<chat::ProjectNumber>(arg)) return std::nullopt;
  return chat::project_name_clash_note(c, info);
}

}  // namespace

RepoFacts repo_facts(const TuiState& state) {
  RepoFacts facts;
  // The order of the tests matters: the runner pointer is checked before its state, and both
  // before the info below is read.
  if (!state.runner || state.vm || !state.runner->state) return facts;
  const auto& info = state.runner->state->info;
  facts.git = info.git;
  if (info.svn) facts.svn = remote::SvnInfo{*info.svn, info.svn_root, info.svn_uuid};
  return facts;
}

// An empty result means that no project matched and the caller should go on. A matched project
// that cannot be opened is an event too, so the caller stops there and does not fall back to
// another project.
std::optional<UiEvent> open_repo_project(const orvo::client::Client& c, const RepoFacts& facts,
                                         const std::optional<std::string>& remembered,
                                         const std::string& namespace_name) {
  const chat::RepoMatch match = chat::match_folder_repo(c, facts.git, facts.svn, remembered);
  if (const auto* several = std::get_if<chat::RepoMatchSeveral>(&match)) {
    return ev::RepoProjectsFound{screen_rows(several->rows), listed_projects(c)};
  }
  const auto* one = std::get_if<chat::RepoMatchOne>(&match);
  if (!one) return std::nullopt;
  auto info = chat::post_namespace(c, one->key, namespace_name);
  if (!info) return open_failed(info.error());
  return opened_event(*info, namespace_name, one->note);
}

void open_project_worker(OpenProjectJob job) {
  if (auto event = open_repo_project(*job.client, job.facts, std::nullopt, job.namespace_name)) {
    send_event(job.tx, std::move(*event));
    return;
  }
  std::vector<ProjectRow> rows = listed_projects(*job.client);
  // The first default row decides. If opening it fails, ProjectOpenFailed is the answer and the
  // picker is not tried.
  for (const ProjectRow& row : rows) {
    if (!row.is_default) continue;
    auto info = chat::post_namespace(*job.client, row.id, job.namespace_name);
    send_event(job.tx, info ? UiEvent(opened_event(*info, job.namespace_name, std::nullopt))
                            : open_failed(info.error()));
    return;
  }
  // Reached when no row is the default, which includes an empty list after a failed read: the
  // picker then opens with no rows.
  send_event(job.tx, ev::ProjectPickerOpened{std::move(rows)});
}

void remembered_project_worker(RememberedProjectJob job) {
  const orvo::client::Client& c = *job.client;
  if (!job.from_flag) {
    // The choice goes along so that the match can weigh it: in the tests a remembered 1, the
    // default, gives way to the repository's project 7, while a remembered 12 stays.
    if (auto event = open_repo_project(c, job.facts, job.choice, job.namespace_name)) {
      send_event(job.tx, std::move(*event));
      return;
    }
  }
  // Parsed after the repository step, so a remembered text that cannot be parsed is reported only
  // if the repository decided nothing.
  auto arg = chat::parse_project_arg(job.choice);
  if (!arg) {
    send_event(job.tx, open_failed(arg.error()));
    return;
  }
  // The last argument allows the fallback to the default project. A project given by flag must
  // open or fail.
  auto open = chat::open_namespace_or_pick(c, chat::project_arg_text(*arg), job.namespace_name,
                                           !job.from_flag);
  if (!open) {
    send_event(job.tx, open_failed(open.error()));
    return;
  }
  // The fallback note comes first: the name the user chose was not opened, so a clash on it says
  // nothing about the project on screen.
  std::optional<std::string> note =
      open->fell_back
          ? std::optional<std::string>("기억한 프로젝트를 열 수 없어 기본 프로젝트로 엽니다.")
          : clash_note(c, *arg, open->info);
  // Sent before the conversation is read, so the project shows without that delay and its event
  // precedes ConversationOpened.
  send_event(job.tx, opened_event(open->info, job.namespace_name, std::move(note)));

  if (!job.continue_last) return;
  // The key uses the namespace that was really opened, so after a fallback it is the default
  // project's. Namespace 100 and folder /home/kim/app give "100@/home/kim/app". An id of zero or
  // less counts as nothing remembered and must be dropped before the cast to unsigned.
  const auto found = job.conv.find(chat::conv_memo_key(open->info.namespace_id, job.folder));
  if (found == job.conv.end() || found->second <= 0) return;
  auto conversation = read_conversation(c, static_cast<uint64_t>(open->info.namespace_id),
                                        static_cast<uint64_t>(found->second));
  if (conversation) send_event(job.tx, std::move(*conversation));
}

void switch_project_worker(SwitchProjectJob job) {
  auto arg = chat::parse_project_arg(job.project);
  if (!arg) {
    send_event(job.tx, open_failed(arg.error()));
    return;
  }
  // The text of the parsed argument is posted, not what the user typed, so " 열둘 " with its spaces
  // still finds project 12.
  auto info = chat::post_namespace(*job.client, chat::project_arg_text(*arg), job.namespace_name);
  if (!info) {
    send_event(job.tx, open_failed(info.error()));
    return;
  }
  send_event(job.tx, opened_event(*info, job.namespace_name, clash_note(*job.client, *arg, *info)));
}

void project_list_worker(EventSender tx, SharedClient client) {
  send_event(tx, ev::ProjectList{listed_projects(*client)});
}

void models_worker(ModelsJob job) {
  auto rows = chat::fetch_model_policy(*job.client, job.no_local_runner);
  // Posted even when the fetch failed, then without rows, and before the default model is asked
  // for.
  send_event(job.tx, ev::ModelList{rows ? std::move(*rows) : std::vector<remote::json::Value>{}});
  if (!job.no_model_chosen) return;
  send_event(job.tx, ev::DefaultModel{chat::fetch_models(*job.client)});
}

// The picker is shown as loading first and the list follows as an event. All ways out post a
// ProjectList, also without a client or when the worker is refused; a way out without one would
// leave the picker loading.
void open_project_picker(TuiState& state) {
  Picker picker;
  picker.title = "프로젝트 선택 (이름을 쓰면 새로 만듭니다)";
  picker.loading = true;
  picker.kind = PickerKind::Project;
  state.overlay = std::move(picker);
  if (!state.client) {
    send_event(state.events_tx, ev::ProjectList{});
    return;
  }
  const EventSender& tx = state.events_tx;
  spawn_worker([tx, client = state.client] { project_list_worker(tx, client); },
               [tx](const Error& e) {
                 notice_refusal(tx)(e);
                 send_event(tx, ev::ProjectList{});
               });
}

void spawn_open_project(TuiState& state, const std::string& project) {
  if (!state.client) {
    send_event(state.events_tx, ev::ProjectOpenFailed{kNoServerText});
    return;
  }
  SwitchProjectJob job{state.events_tx, state.client, project, state.namespace_name};
  // The lambda is mutable because the job is moved out of it into the worker, which takes it by
  // value.
  spawn_worker([job = std::move(job)]() mutable { switch_project_worker(std::move(job)); },
               opening_refused(state.events_tx));
}

void start_screen_workers(TuiState& state, ScreenStart start) {
  if (!state.client) {
    send_event(state.events_tx, ev::ProjectOpenFailed{kNoServerText});
    return;
  }
  if (start.choice) {
    // The folder comes from the local runner and stays unset in the virtual environment, like the
    // repository facts.
    std::optional<std::string> folder;
    if (state.runner && !state.vm && state.runner->state)
      folder = state.runner->state->paths.folder;
    // The memo's conversations are copied here on the screen thread, so later changes to the memo
    // do not reach the worker.
    RememberedProjectJob job{state.events_tx,        state.client,         *start.choice,
                             start.choice_from_flag, state.namespace_name, std::move(folder),
                             std::move(start.facts), state.memo.conv,      start.continue_last};
    spawn_worker([job = std::move(job)]() mutable { remembered_project_worker(std::move(job)); },
                 opening_refused(state.events_tx));
  } else {
    OpenProjectJob job{state.events_tx, state.client, std::move(start.facts), state.namespace_name};
    spawn_worker([job = std::move(job)]() mutable { open_project_worker(std::move(job)); },
                 opening_refused(state.events_tx));
  }
  const bool no_model = !state.model || state.model->empty();
  // In the virtual environment the work does not run locally, so a linked runner counts as none
  // there.
  ModelsJob models{state.events_tx, state.client, !state.runner || state.vm, no_model};
  spawn_worker([models = std::move(models)]() mutable { models_worker(std::move(models)); },
               [tx = state.events_tx](const Error& e) {
                 notice_refusal(tx)(e);
                 // An empty list stands in for the worker's answer. No DefaultModel follows, even
                 // when no model is chosen.
                 send_event(tx, ev::ModelList{});
               });
}

}  // namespace tui
