// One job of the runner, on a worker of the link's job pool: the progress line,
// the operation (the executor's, or the three that need the server client),
// the summary of a command, and the result post.
//
//   link->pool->submit([=] { connect::run_job(std::move(op), link, job_id); });
//
// progress_line gives the "  - {label}" line a job announces (none for mode
// changes, notices, later pieces of a read, snapshot bookkeeping and undo
// dry runs); exec_summary the line that tells how a command ended.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "remote/wire/job.h"
#include "remote/wire/reply.h"

namespace orvo::connect {

struct RunnerLink;

void run_job(remote::wire::Op op, std::shared_ptr<RunnerLink> link, uint64_t job_id);
// Holds the reference it was given for as long as the process lives.
[[noreturn]] void idle_thread_loop(std::shared_ptr<RunnerLink> link);

std::optional<std::string> progress_line(const remote::wire::Op& op, std::string_view folder_slash);
std::string exec_summary(const remote::wire::ExecOut& out);

}  // namespace orvo::connect
