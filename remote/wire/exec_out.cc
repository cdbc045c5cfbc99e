#include "remote/wire/exec_out.h"

#include <utility>

namespace remote {

void set_exec_jobs(wire::ExecOut& result, std::vector<wire::BgJob> jobs) {
  if (jobs.empty()) return;
  if (!result.bg) result.bg.emplace();
  result.bg->finished = std::move(jobs);
}

wire::ExecOut exec_out_with_bg_job(const wire::ExecOut& base, wire::BgJob job) {
  wire::ExecOut copy = base;
  copy.bg = wire::BgOut{std::move(job), {}};
  return copy;
}

std::vector<wire::BgJob> exec_out_finished_jobs(const wire::ExecOut& result) {
  if (!result.bg) return {};
  return result.bg->finished;
}

}  // namespace remote
