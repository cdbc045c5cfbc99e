// Fuzz target: a whole poll answer as the server sends it. The body is read
// as the client reads it, its jobs as the runner takes them (each job's
// progress line included), and the replies of unreadable jobs and of a
// refused answer are written; every reply text must read back as JSON.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json/json.h"
#include "remote/wire/reply.h"
#include "runner/connect/job.h"
#include "runner/connect/link.h"

namespace json = remote::json;
namespace wire = remote::wire;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto answer = json::parse(body);
  if (!answer) return 0;
  orvo::connect::PollAnswer read = orvo::connect::read_poll_answer(*answer);
  for (const wire::Job& job : read.jobs) {
    (void)wire::op_name(job.op);
    (void)orvo::connect::progress_line(job.op, "/work/");
  }
  for (auto& [id, reply] : read.unreadable) {
    const std::string text = json::to_compact_text(wire::job_result_to_value({id, reply}));
    if (!json::parse(text)) __builtin_trap();
  }
  const Error refused = orvo::connect::error_from_reply("https://a.test", *answer);
  if (refused.message().empty()) __builtin_trap();
  return 0;
}
