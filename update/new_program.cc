/*
 * Decides whether a received file can run here as this program, in two stages of rising cost. The
 * first opens the file and judges its type, size and ELF header without running anything. The
 * second runs it contained with a fixed environment and judges how it ended and what it printed.
 * The combined check goes on to the run only after the file stage succeeds, so a file with a
 * foreign header is never started through it. No state is kept between calls.
 */
#include "update/new_program.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/fd.h"
#include "os/contained_run.h"
#include "update/release_rules.h"

namespace orvo::update {
namespace {

// The ELF identity of the programs this build runs.
constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kData =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
#if defined(__x86_64__)
constexpr uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kMachine = EM_AARCH64;
#else
// EM_NONE is 0, so on such a processor a header naming a real machine fails the comparison.
constexpr uint16_t kMachine = EM_NONE;  // no release is made for it
#endif

using Header = std::conditional_t<sizeof(void*) == 8, Elf64_Ehdr, Elf32_Ehdr>;

constexpr size_t kVersionOutput = 4096;

// What the program gets for the check: none of the user's settings or
// secrets, room for a small program that answers its version, and a few
// processes of its own at most.
const os::EnvPairs kCheckEnvironment = {{"PATH", "/usr/bin:/bin"}};
constexpr uint64_t kCheckMemory = uint64_t{1} << 30;
constexpr unsigned kCheckProcesses = 64;

Error not_a_program(std::string_view why) {
  return Error(std::string(why))
      .context("받은 파일이 이 컴퓨터에서 실행할 수 있는 프로그램이 아닙니다");
}

}  // namespace

Result<void> check_program_file(const std::string& path) {
  // O_NOFOLLOW makes a symbolic link as the last path component fail here. Type, size and header
  // are then all read through this one descriptor, so they describe the same file even if the path
  // is replaced meanwhile.
  fdio::Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return fail(Error(std::strerror(errno)));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(Error(std::strerror(errno)));
  if (!S_ISREG(st.st_mode)) return fail("묶음의 실행 파일이 보통 파일이 아닙니다");
  const auto size = static_cast<uint64_t>(st.st_size);
  if (size > remote::update::kMaxReleaseBytes) {
    return fail("받은 실행 파일의 크기(" + std::to_string(size) +
                " 바이트)가 받을 수 있는 범위 밖입니다");
  }

  Header h{};
  size_t got = 0;
  // pread may return less than asked: after 40 of 64 bytes, the next call asks for 24 at offset
  // 40. End of file leaves got short, which the test below refuses.
  while (got < sizeof h) {
    const ssize_t n = ::pread(fd.get(), reinterpret_cast<char*>(&h) + got, sizeof h - got,
                              static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(Error(std::strerror(errno)));
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got < sizeof h || std::memcmp(h.e_ident, ELFMAG, SELFMAG) != 0)
    return fail(not_a_program("ELF 실행 파일이 아닙니다"));
  // Byte order is compared before e_machine, a multi-byte field that reads correctly only in the
  // native order.
  if (h.e_ident[EI_CLASS] != kClass || h.e_ident[EI_DATA] != kData ||
      h.e_ident[EI_VERSION] != EV_CURRENT || h.e_machine != kMachine)
    return fail(not_a_program("다른 종류의 CPU 용입니다"));
  // Position-independent executables carry ET_DYN, but so do shared libraries; this test cannot
  // tell them apart.
  if (h.e_type != ET_EXEC && h.e_type != ET_DYN) return fail(not_a_program("실행 파일이 아닙니다"));
  return {};
}

Result<void> check_program_starts(const std::string& path, std::chrono::milliseconds limit) {
  const auto context = "받은 프로그램이 제대로 실행되지 않습니다";
  auto run = os::run_contained(path, {"--version"}, kCheckEnvironment,
                               {.time = limit,
                                .memory = kCheckMemory,
                                .more_processes = kCheckProcesses,
                                .output_limit = kVersionOutput});
  // Unshielded and Lost say nothing about the program itself, so their message is that it could
  // not be checked; other failures, such as ENOEXEC, count against the program.
  if (!run) {
    const os::ContainedFailure& f = run.error();
    if (f.kind == os::ContainedFailure::Unshielded)
      return fail(
          Error(std::strerror(f.error))
              .context("이 컴퓨터에서는 받은 프로그램을 다른 프로세스와 터미널에 손대지 못하게 "
                       "떼어 놓고 실행할 수 없어 실행하지 않았습니다")
              .context("받은 프로그램을 확인하지 못했습니다"));
    if (f.kind == os::ContainedFailure::Lost)
      return fail(Error("받은 프로그램을 지켜보던 프로세스가 답을 듣기 전에 끝났습니다(그 "
                        "프로그램이 시작한 프로세스는 함께 멈췄습니다)")
                      .context("받은 프로그램을 확인하지 못했습니다"));
    return fail(Error(std::strerror(f.error)).context(context));
  }
  if (run->timed_out) {
    // Rounded up so that a limit of 200 ms is reported as 1 second, not 0.
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(limit).count();
    return fail(Error(std::to_string(seconds) + "초 안에 끝나지 않았습니다").context(context));
  }
  if (run->exit_code != 0)
    return fail(Error("종료 코드 " + std::to_string(run->exit_code)).context(context));
  // The trailing space matters: "orvo 9.9.9" passes, while "orvox" or empty output does not.
  if (!run->out.starts_with("orvo "))
    return fail(Error("버전을 알리지 않았습니다").context(context));
  return {};
}

Result<void> check_new_program(const std::string& path) {
  ORVO_TRY(check_program_file(path));
  return check_program_starts(path);
}

}  // namespace orvo::update
