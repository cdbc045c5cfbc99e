/*
 * Unpacks an archive by running tar twice: a listing pass, whose output is judged for member kinds
 * and total size, and an extracting pass reached only when the list is accepted. Both go through
 * run_tar, which turns a failed start, a timeout, an overlong output or a nonzero exit into an
 * error. The job's time limit applies to each run separately.
 */
#include "os/untar.h"

#include <cstring>

#include "base/utf8.h"
#include "os/folders.h"
#include "os/program.h"
#include "os/tar_listing.h"

namespace orvo::os {
namespace {

// Far more than the list of any bundle: a line for each of 100,000 members.
constexpr size_t kListingLimit = 16 << 20;

// The member names go last, after the options, so both passes cover the same members; with none
// named, tar takes the whole archive.
Result<Finished> run_tar(const UntarJob& job, std::vector<std::string> args, Stream out) {
  args.insert(args.end(), job.members.begin(), job.members.end());
  auto run = os::run(Program{.path = job.program, .args = std::move(args), .out = out},
                     {.limit = job.limit, .output_limit = kListingLimit});
  if (!run)
    return fail(
        Error(std::strerror(run.error().error)).context("압축을 풀 tar 를 실행하지 못했습니다"));
  if (run->timed_out) {
    // Rounded up, so a limit of 1500 ms is reported as 2 seconds and one under a second not as 0.
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(job.limit).count();
    return fail("받은 묶음을 풀지 못했습니다: " + std::to_string(seconds) +
                "초 안에 끝나지 않았습니다");
  }
  // A list that reaches the limit may have been cut off, and judging only its beginning would
  // leave later members unexamined.
  if (out == Stream::Pipe && run->out.size() >= kListingLimit)
    return fail("받은 묶음의 목록이 너무 깁니다");
  if (run->exit_code != 0) {
    // The first reason that is not empty wins: tar's own words, the signal's name, then the bare
    // code. Exit code 137 with nothing said gives signal 137 - 128 = 9.
    std::string reason = first_said_line(run->err);
    // Ended by a signal before it could say anything (past the file-size
    // limit, say): the signal's name.
    if (reason.empty() && run->exit_code > 128) reason = ::strsignal(run->exit_code - 128);
    if (reason.empty()) reason = "종료 코드 " + std::to_string(run->exit_code);
    return fail("받은 묶음을 풀지 못했습니다: " + reason);
  }
  return std::move(*run);
}

}  // namespace

std::string first_said_line(std::string_view text) {
  while (!text.empty()) {
    std::string_view line = text.substr(0, text.find('\n'));
    // The + 1 drops the newline as well; a last line without one is why min is needed.
    text.remove_prefix(std::min(text.size(), line.size() + 1));
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!utf8::trim(line).empty()) return utf8::make_valid(line);
  }
  return {};
}

Result<void> untar(const UntarJob& job) {
  // The folder must exist before tar is given it with -C. It is made before the list is judged, so
  // it remains when the archive is refused.
  ORVO_TRY(make_folders(job.folder));
  const std::vector<std::string> compressed =
      job.gzip ? std::vector<std::string>{"-z"} : std::vector<std::string>{};

  std::vector<std::string> list{"-t", "-v", "--numeric-owner", "--quoting-style=escape"};
  list.insert(list.end(), compressed.begin(), compressed.end());
  list.insert(list.end(), {"-f", job.archive});
  const Finished listed = ORVO_TRY(run_tar(job, std::move(list), Stream::Pipe));
  const TarListing members = ORVO_TRY(read_tar_listing(listed.out));
  if (members.file_bytes > job.max_bytes) {
    return fail("받은 묶음을 풀면 " + std::to_string(members.file_bytes) +
                " 바이트로 너무 큽니다(" + std::to_string(job.max_bytes) + " 바이트까지)");
  }

  std::vector<std::string> unpack{"-x"};
  unpack.insert(unpack.end(), compressed.begin(), compressed.end());
  // Run as root, tar would by default restore the archive's owners and exact modes; the last two
  // options give the files to the running user and apply the umask.
  unpack.insert(unpack.end(),
                {"-f", job.archive, "-C", job.folder, "--no-same-owner", "--no-same-permissions"});
  ORVO_TRY(run_tar(job, std::move(unpack), Stream::Null));
  return {};
}

}  // namespace orvo::os
