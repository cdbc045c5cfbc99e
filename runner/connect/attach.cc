/*
 * Builds a runner link from a folder and options, registers it, and takes it down again. attach
 * runs the sequence: prepare_state checks the folder and builds the executor state, new_link wraps
 * it with the client, and register_runner announces it. A failure before registration just
 * returns; a failed registration also removes the state's run folder. LinkSlot shares the finished
 * link between threads under its mutex.
 */
#include "runner/connect/attach.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "client/own_secrets.h"
#include "os/folders.h"
#include "os/memory.h"
#include "remote/approval/allow_rules.h"
#include "runner/connect/hello.h"
#include "runner/files/paths.h"

namespace orvo::connect {

namespace fs = std::filesystem;

void LinkSlot::fill(std::shared_ptr<RunnerLink> link) {
  std::lock_guard lock(mu_);
  // The first link wins; a later fill is ignored, so readers never see the link change once set.
  if (!link_) link_ = std::move(link);
}

std::shared_ptr<RunnerLink> LinkSlot::get() const {
  std::lock_guard lock(mu_);
  return link_;
}

Result<std::string> check_work_folder(const std::string& folder) {
  std::error_code ec;
  // Links and dot segments are resolved before the comparisons below, so "/usr/.." becomes "/" and
  // is refused as the root.
  const fs::path canon = fs::canonical(folder, ec);
  if (ec) return fail(Error(ec.message()).context("폴더를 찾을 수 없습니다: " + folder));
  if (!fs::is_directory(canon, ec)) return fail("폴더가 아닙니다: " + canon.string());
  if (canon == canon.root_path()) {
    return fail("파일 시스템의 루트는 선택할 수 없습니다. 작업할 프로젝트 폴더를 선택하십시오.");
  }
  // Only the home folder itself is refused; folders beneath it pass. With no known home the check
  // is skipped.
  if (std::optional<std::string> home = os::home_dir(); home && canon == fs::path(*home)) {
    return fail(
        "홈 폴더 자체는 선택할 수 없습니다(비밀 파일이 많습니다). 작업할 프로젝트 폴더를 "
        "선택하십시오.");
  }
  return canon.string();
}

Result<std::shared_ptr<exec::RunnerState>> prepare_state(const ConnectOptions& options,
                                                         const AttachExtras& extras) {
  const std::string folder = ORVO_TRY(check_work_folder(options.folder));
  files::WorkspacePaths paths = ORVO_TRY(files::workspace_paths(folder));
  remote::wire::RunnerInfo info = hello::build_runner_info(paths, options.name);
  if (extras.client_label) info.client = *extras.client_label;
  std::vector<remote::AllowRule> rules;
  for (const std::string& value : options.allow) {
    // Parsing a rule needs info.shell, so the description is built first and moved into the state
    // only after this loop. One bad rule fails the whole preparation.
    auto rule = remote::rule_words(value, info.shell);
    if (!rule) return fail("허용 규칙 `" + value + "` 을 쓸 수 없습니다: " + rule.error());
    rules.push_back(*std::move(rule));
  }
  auto state = exec::new_state(std::move(paths), std::move(info), options.mode, std::move(rules));
  // An empty say leaves the sink that new_state set up.
  if (extras.say) state->say = extras.say;
  return state;
}

std::shared_ptr<RunnerLink> new_link(std::shared_ptr<client::Client> client,
                                     std::shared_ptr<exec::RunnerState> state,
                                     std::vector<std::string> allow,
                                     std::function<void(const std::string&)> on_reconnect) {
  auto link = std::make_shared<RunnerLink>();
  link->allow = std::move(allow);
  link->client = std::move(client);
  link->state = std::move(state);
  link->on_reconnect = std::move(on_reconnect);
  // The key is only read here, never made: a runner without one holds none.
  link->held = client::device_secrets();
  return link;
}

Result<std::shared_ptr<RunnerLink>> attach(std::shared_ptr<client::Client> client,
                                           const ConnectOptions& options, AttachExtras extras) {
  os::keep_large_buffers();
  auto state = ORVO_TRY(prepare_state(options, extras));
  // on_reconnect is moved out of extras only now, after prepare_state has read them; the allow
  // texts are copied, as options is const.
  auto link =
      new_link(std::move(client), std::move(state), options.allow, std::move(extras.on_reconnect));
  auto registered = register_runner(*link);
  // The folder is cleaned up before the registration error is returned, and cleanup errors are
  // dropped so they cannot replace it.
  if (!registered) {
    discard_unregistered(*link);
    return fail(std::move(registered).error());
  }
  return link;
}

void discard_unregistered(RunnerLink& link) {
  std::error_code ignored;
  // The link may have no state, and an empty run_folder means there is nothing to remove.
  if (link.state && !link.state->run_folder.empty())
    fs::remove_all(link.state->run_folder, ignored);
}

void stop_and_detach(RunnerLink& link) {
  // Set before detach, so a thread that checks the flag while detaching is under way already sees
  // the stop.
  link.stopped->store(true);
  detach(link);
}

}  // namespace orvo::connect
