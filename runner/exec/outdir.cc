/*
 * Makes, lists, reads and removes the folder of one run, whose path is worked out afresh from the
 * run folder and the run id on each call. No record of the folders is kept in memory, so the file
 * system alone decides what exists. A fetch narrows step by step: the name, the file's kind and
 * size, the opened file, its encoding, and last the masking of its text.
 */
#include "runner/exec/outdir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/fill.h"
#include "base/utf8.h"
#include "mask/text.h"
#include "os/folders.h"
#include "runner/exec/dispatch.h"
#include "runner/files/read.h"

namespace orvo::exec {

namespace wire = remote::wire;
using wire::ErrCode;

std::string out_folder_path(std::string_view run_folder, int64_t run_id) {
  return os::join_path(run_folder, "r" + std::to_string(run_id));
}

Result<void> check_out_folder(const std::string& path) {
  // Several first commands of a run prepare the same folder at once: one of
  // them makes it, and the others find it there.
  if (::mkdir(path.c_str(), 0700) == 0) return {};
  if (errno != EEXIST) return fail(std::strerror(errno));
  struct stat st {};
  // lstat does not follow links, so a symbolic link in this place is refused even when it points
  // to a folder.
  if (::lstat(path.c_str(), &st) != 0) return fail(std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return {};
  return fail(std::string(kOutFolderTaken));
}

Result<std::string> prepare_out_folder(RunnerState& state, int64_t run_id) {
  // The parent has to come first, because mkdir makes only one level.
  ORVO_TRY(check_out_folder(state.run_folder));
  std::string path = out_folder_path(state.run_folder, run_id);
  ORVO_TRY(check_out_folder(path));
  return path;
}

wire::Reply prepare_out_reply(RunnerState& state, int64_t run_id) {
  auto path = prepare_out_folder(state, run_id);
  if (!path) {
    return err_reply(ErrCode::Other, remote::fill("내보내기 폴더를 만들지 못했습니다: {}",
                                                  {path.error().render()}));
  }
  return wire::reply::Out{os::display_path(*path)};
}

wire::Reply list_out(RunnerState& state, int64_t run_id) {
  wire::reply::Files listed;
  const std::string folder = out_folder_path(state.run_folder, run_id);
  DIR* dir = ::opendir(folder.c_str());
  // A run that has prepared no folder yet lists as empty, not as an error.
  if (dir == nullptr) return listed;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // A running command may delete a file between readdir and this call; such an entry is left
    // out.
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) continue;
    // File names on disk are plain bytes and need not be UTF-8, so they are made valid before they
    // go into the reply.
    listed.files.emplace_back(utf8::make_valid(name), static_cast<uint64_t>(st.st_size));
  }
  ::closedir(dir);
  return listed;
}

wire::Reply fetch_out(RunnerState& state, const wire::op::FetchOut& op) {
  const std::string_view name = op.name;
  // The length 3 is needed for the NUL to count as one of the refused characters. A NUL inside the
  // name would otherwise cut the path short at c_str(). The prefix test refuses "..x" along with
  // "..".
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos ||
      name.starts_with("..")) {
    return err_reply(ErrCode::Outside, "내보내기 폴더 안의 이름만 받습니다");
  }
  const std::string path = os::join_path(out_folder_path(state.run_folder, op.run_id), name);
  struct stat st {};
  // With lstat a link is judged as a link, so it fails the regular file test below whatever it
  // points to.
  if (::lstat(path.c_str(), &st) != 0) return err_reply(ErrCode::NotFound, "없는 파일입니다");
  constexpr std::string_view kNotPlain = "일반 파일이 아니거나 너무 큽니다";
  // Only regular files are read: a FIFO or device left there must not block
  // the job.
  if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > op.max_bytes) {
    return err_reply(ErrCode::Other, std::string(kNotPlain));
  }
  auto opened = files::open_regular(path);
  if (!opened) {
    if (opened.error().root() == files::kNotRegular) {
      return err_reply(ErrCode::Other, std::string(kNotPlain));
    }
    return err_reply(ErrCode::Other,
                     remote::fill("읽지 못했습니다: {}", {opened.error().render()}));
  }
  // The size is compared again on the opened file, which may have grown or been replaced since
  // lstat. A size equal to max_bytes passes both times.
  if (opened->size > op.max_bytes) return err_reply(ErrCode::Other, std::string(kNotPlain));
  auto bytes = files::read_up_to(opened->fd.get(), op.max_bytes);
  if (!bytes)
    return err_reply(ErrCode::Other, remote::fill("읽지 못했습니다: {}", {bytes.error().render()}));
  if (!utf8::is_valid(*bytes)) return err_reply(ErrCode::Other, "글자 코드가 UTF-8 이 아닙니다");
  // A command may have copied anything here: what goes back is masked like
  // every other text.
  return wire::reply::Text{mask::mask_text(*bytes).text, false};
}

wire::Reply clear_out(RunnerState& state, int64_t run_id) {
  std::error_code ignored;
  // remove_all does not count a missing folder as an error, so clearing the same run twice ends in
  // Done both times.
  std::filesystem::remove_all(out_folder_path(state.run_folder, run_id), ignored);
  return wire::reply::Done{};
}

}  // namespace orvo::exec
