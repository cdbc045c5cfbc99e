#include "runner/connect/job.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include "remote/texts/labels.h"
#include "runner/browser/install.h"
#include "runner/connect/link.h"
#include "runner/connect/upload_ops.h"
#include "runner/exec/dispatch.h"

namespace orvo::connect {

namespace wire = remote::wire;

namespace {

bool announced(const wire::Op& op) {
  if (std::holds_alternative<wire::op::SetMode>(op) ||
      std::holds_alternative<wire::op::RaiseMode>(op) ||
      std::holds_alternative<wire::op::Notice>(op)) {
    return false;
  }
  if (const auto* r = std::get_if<wire::op::ReadBytes>(&op)) return r->offset == 0;
  if (const auto* s = std::get_if<wire::op::Snapshot>(&op)) {
    if (const auto* undo = std::get_if<wire::snap::Undo>(&s->act)) {
      return undo->apply && !undo->plan.items.empty();
    }
    return std::holds_alternative<wire::snap::Restore>(s->act);
  }
  return true;
}

void erase_all(std::string& text, std::string_view what) {
  if (what.empty()) return;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
    text.erase(at, what.size());
  }
}

}  // namespace

std::optional<std::string> progress_line(const wire::Op& op, std::string_view folder_slash) {
  if (!announced(op)) return std::nullopt;
  std::string label = remote::op_label(op);
  if (!folder_slash.empty()) erase_all(label, std::string(folder_slash) + "/");
  return "  - " + label;
}

std::string exec_summary(const wire::ExecOut& out) {
  if (out.refused) return "    거부: " + *out.refused;
  if (out.bg && out.bg->job && out.bg->job->running) {
    return "    백그라운드 bg-" + std::to_string(out.bg->job->id) + " 실행 중";
  }
  if (out.timed_out) return "    시간 초과로 멈춤";
  if (out.exit) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(out.elapsed_ms) / 1000.0);
    return "    끝(exit " + std::to_string(*out.exit) + ", " + seconds + "초)";
  }
  return "    신호로 끝남";
}

void run_job(wire::Op op, std::shared_ptr<RunnerLink> link, uint64_t job_id) {
  exec::RunnerState& state = *link->state;
  if (auto line = progress_line(op, state.paths.folder_text); line && state.say) state.say(*line);
  wire::Reply reply;
  if (std::holds_alternative<wire::op::BrowserInstall>(op)) {
    reply = browser::install_browser_bundle(*link->client);
  } else if (const auto* u = std::get_if<wire::op::Upload>(&op)) {
    reply = upload::run_upload_op(*link->client, state, state.info.host, u->namespace_id,
                                  u->plan_hash, held_secrets(*link));
  } else if (std::holds_alternative<wire::op::UploadPlan>(op)) {
    reply = upload::plan_op(state, held_secrets(*link));
  } else {
    reply = exec::run_op(state, std::move(op));
  }
  if (const auto* out = std::get_if<wire::ExecOut>(&reply); out && state.say) {
    state.say(exec_summary(*out));
  }
  post_result(*link, job_id, std::move(reply));
}

void idle_thread_loop(std::shared_ptr<RunnerLink> link) {
  [[maybe_unused]] auto kept = std::move(link);
  while (true) std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

}  // namespace orvo::connect
