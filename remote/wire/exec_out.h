// Background-job records in the result of an exec.
//   set_exec_jobs           the finished list replaced by `jobs` (a background
//                           part made when needed); an empty list changes nothing
//   exec_out_with_bg_job    a copy whose background part is only this job
//   exec_out_finished_jobs  the finished list, empty when there is none
#pragma once

#include <vector>

#include "remote/wire/reply.h"

namespace remote {

void set_exec_jobs(wire::ExecOut& result, std::vector<wire::BgJob> jobs);
wire::ExecOut exec_out_with_bg_job(const wire::ExecOut& base, wire::BgJob job);
std::vector<wire::BgJob> exec_out_finished_jobs(const wire::ExecOut& result);

}  // namespace remote
