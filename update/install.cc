#include "update/install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/fd.h"
#include "base/sha256.h"
#include "base/utf8.h"
#include "client/download.h"
#include "os/folders.h"
#include "os/jobs.h"
#include "os/untar.h"
#include "update/new_program.h"
#include "update/release_rules.h"
#include "update/texts.h"
#include "update/update.h"

namespace orvo::update {
namespace {

namespace fs = std::filesystem;

constexpr long kDownloadSeconds = 1800;
constexpr size_t kChunk = 65536;

Error errno_error(int err) {
  return Error(std::strerror(err));
}

std::string pid_text() {
  return std::to_string(::getpid());
}

bool exists_nofollow(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Hands a file's content to `take` in pieces of 64 KiB; the first error of
// the reading or of `take` ends it.
template <class Take>
Result<void> read_chunks(const std::string& file, Take take) {
  fdio::Fd in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) return fail(errno_error(errno));
  std::string buf(kChunk, '\0');
  while (true) {
    const ssize_t n = ::read(in.get(), buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno_error(errno));
    if (n == 0) return {};
    ORVO_TRY(take(std::string_view(buf.data(), static_cast<size_t>(n))));
  }
}

// Copies a file to a new name that must not exist yet, flushed, with the mode.
Result<void> copy_new_file(const std::string& from, const std::string& to, mode_t mode) {
  fdio::Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700));
  if (!out.valid()) return fail(errno_error(errno));
  ORVO_TRY(read_chunks(from, [&](std::string_view piece) -> Result<void> {
    if (const int err = fdio::write_all(out.get(), piece)) return fail(errno_error(err));
    return {};
  }));
  if (::fchmod(out.get(), mode) != 0 || ::fsync(out.get()) != 0) return fail(errno_error(errno));
  return {};
}

// The system's own tar before one found on PATH.
std::string tar_program() {
  for (const char* path : {"/usr/bin/tar", "/bin/tar"})
    if (::access(path, X_OK) == 0) return path;
  return "tar";
}

char ascii_lower_char(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool can_write_folder(const std::string& folder) {
  const std::string probe = os::join_path(folder, ".orvo-update-probe-" + pid_text());
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

Result<std::string> sha256_file_hex(const std::string& file) {
  util::Sha256 hash;
  ORVO_TRY(read_chunks(file, [&](std::string_view piece) -> Result<void> {
    hash.update(piece);
    return {};
  }));
  return hash.hex_digest();
}

Result<void> verify_download(const std::string& file, const remote::wire::Release& release) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) return fail(errno_error(errno));
  const std::string hex = ORVO_TRY(sha256_file_hex(file));
  bool same =
      static_cast<uint64_t>(st.st_size) == release.size && hex.size() == release.sha256.size();
  for (size_t i = 0; same && i < hex.size(); ++i)
    same = hex[i] == ascii_lower_char(release.sha256[i]);
  if (same) return {};
  ::unlink(file.c_str());
  return fail("다운로드한 파일의 SHA-256 이 서버가 알려 준 값과 달라 바꾸지 않았습니다.");
}

Result<std::string> download_release(const client::Client& c, const remote::wire::Release& release,
                                     const std::string& folder) {
  ORVO_TRY(remote::update::check_release(release));
  const std::string target = os::join_path(folder, release.file);
  ORVO_TRY(client::download_to_file(c, "/api/clients/" + release.file, target,
                                    remote::update::kMaxReleaseBytes, release.size));
  ORVO_TRY(verify_download(target, release));
  return target;
}

Result<std::string> unpack_archive(const std::string& archive, const std::string& member,
                                   const std::string& folder) {
  ORVO_TRY(os::untar({.program = tar_program(),
                      .archive = archive,
                      .folder = folder,
                      .members = {member},
                      .gzip = fs::path(archive).extension() != ".zip",
                      .max_bytes = remote::update::kMaxReleaseBytes}));
  const std::string path = os::join_path(folder, member);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0)
    return fail(errno_error(errno).context("묶음에 실행 파일이 없습니다"));
  if (!S_ISREG(st.st_mode)) return fail("묶음의 실행 파일이 보통 파일이 아닙니다");
  return path;
}

Result<void> swap_executable(const std::string& fresh, const std::string& exe,
                             const SwapSteps& steps) {
  const fs::path exe_path(exe);
  const std::string folder = exe_path.parent_path().string();
  if (folder.empty()) return fail("설치 폴더를 알 수 없습니다");
  const std::string name = utf8::make_valid(exe_path.filename().string());
  if (name.empty()) return fail("설치 파일 이름을 알 수 없습니다");

  const std::string copy = os::join_path(folder, "." + name + ".new." + pid_text());
  ::unlink(copy.c_str());
  if (auto copied = copy_new_file(fresh, copy, 0755); !copied) {
    ::unlink(copy.c_str());
    return fail(copied.error().context("새 파일을 설치 폴더에 두지 못했습니다"));
  }
  // The very file that will be renamed in, where it will run.
  if (auto checked = steps.check(copy); !checked) {
    ::unlink(copy.c_str());
    return fail(std::move(checked.error()));
  }

  std::string old = os::join_path(folder, name + ".old");
  ::unlink(old.c_str());
  if (exists_nofollow(old)) {
    old = os::join_path(folder, name + ".old." + pid_text());
    ::unlink(old.c_str());
  }

  // The old file keeps a second name while the installed path goes on
  // naming it, so that the path names a whole program at every instant: a
  // hard link, or a copy where the file system has none.
  bool kept = false;
  if (struct stat st{}; ::lstat(exe.c_str(), &st) == 0) {
    if (steps.link(exe.c_str(), old.c_str()) != 0) {
      const int err = errno;
      ::unlink(old.c_str());
      auto copied = S_ISREG(st.st_mode) ? copy_new_file(exe, old, st.st_mode & 0777)
                                        : Result<void>(fail(errno_error(err)));
      if (!copied) {
        ::unlink(old.c_str());
        ::unlink(copy.c_str());
        return fail(copied.error().context("지금 파일을 옆으로 옮기지 못했습니다"));
      }
    }
    kept = true;
  }
  // One rename: before it the path names the old program, after it the new.
  if (steps.rename(copy.c_str(), exe.c_str()) != 0) {
    const int err = errno;
    if (kept) ::unlink(old.c_str());
    ::unlink(copy.c_str());
    return fail(errno_error(err).context("새 파일로 바꾸지 못했습니다"));
  }
  // The new name reaches the disk; a folder that cannot be flushed is
  // passed over, the rename itself stands.
  if (fdio::Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir.valid())
    ::fsync(dir.get());
  return {};
}

Result<std::string> install_release(const client::Client& c, const remote::wire::Release& release) {
  const std::string exe = ORVO_TRY(current_exe_path());
  return install_release_at(c, release, exe);
}

Result<std::string> install_release_at(const client::Client& c,
                                       const remote::wire::Release& release,
                                       const std::string& exe) {
  const std::string folder = fs::path(exe).parent_path().string();
  if (folder.empty()) return fail("설치 폴더를 알 수 없습니다");
  if (!can_write_folder(folder))
    return fail(remote::update::folder_not_writable_text(folder, c.server, false));
  // A download past the file-size limit fails with the system's reason.
  os::ignore_file_size_signal();
  // Named after this process, so that a later start clears what a killed
  // install left (remove_old_files).
  const std::string temp = os::make_owned_run_dir(kRunFolderKind);
  std::error_code ec;
  if (!fs::is_directory(temp, ec)) return fail("임시 폴더를 만들지 못했습니다");

  client::Client download = c;
  download.agent.timeout_seconds = kDownloadSeconds;
  auto done = [&]() -> Result<void> {
    const std::string archive = ORVO_TRY(download_release(download, release, temp));
    const std::string fresh =
        ORVO_TRY(unpack_archive(archive, kArchiveMember, os::join_path(temp, "x")));
    return swap_executable(fresh, exe);
  }();
  fs::remove_all(temp, ec);
  if (!done) return fail(std::move(done.error()));
  return exe;
}

}  // namespace orvo::update
