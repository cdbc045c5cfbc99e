/*
 * Carries out one edit of an existing file: checks the path, takes the write lock, loads and
 * decodes the bytes, has edit_text compute the new text and hands that to save_text. Each step
 * before the save returns its own error, so a refusal comes before anything is written.
 */
#include "runner/files/edit.h"

#include <sys/stat.h>

#include "base/sha256.h"
#include "mask/text.h"
#include "runner/files/edit/edit_text.h"
#include "runner/files/read.h"
#include "runner/files/save.h"
#include "runner/files/write_lock.h"
#include "runner/files/write_path.h"

namespace orvo::files {

remote::wire::Reply edit_file(const WorkspacePaths& paths, const remote::wire::op::Edit& op) {
  auto target = check_write_path(paths, op.path);
  if (!target) return target.error();
  // Taken before the file is looked at and held until return, so the digest check and the save
  // fall under one lock.
  const WriteLock lock = acquire_write_lock(target->path);

  struct stat st {};
  if (::lstat(target->path.c_str(), &st) != 0)
    return Err{ErrCode::NotFound, "없는 파일입니다. 새 파일은 write_file 로 씁니다"};
  constexpr std::string_view kTooLarge = "파일이 너무 큽니다(4MB 상한)";
  if (static_cast<uint64_t>(st.st_size) > kEditedFileLimit)
    return Err{ErrCode::Other, std::string(kTooLarge)};
  // The size from lstat may be out of date by now, so the read has its own limit and truncation is
  // checked again.
  auto read = read_limited(target->path, kEditedFileLimit);
  if (!read) return Err{ErrCode::Other, "읽지 못했습니다"};
  if (read->truncated) return Err{ErrCode::Other, std::string(kTooLarge)};
  if (op.expect_sha256 && orvo::util::sha256_hex(read->bytes) != *op.expect_sha256) {
    return Err{ErrCode::Refused,
               "마지막으로 읽거나 쓴 뒤 파일이 바뀌었습니다. read_file 로 다시 읽은 뒤 고치세요"};
  }
  const std::optional<std::string> text = decode_existing(read->bytes);
  if (!text) return Err{ErrCode::Other, "글자 코드가 UTF-8·EUC-KR 이 아니라 고치지 않았습니다"};

  auto edit = remote::edit::edit_text(*text, op.old_text, op.new_text, op.all);
  if (!edit) return Err{ErrCode::Other, mask::mask_text(edit.error()).text};
  return save_text(paths, *target, std::move(edit->text), false, edit->count, edit->how);
}

}  // namespace orvo::files
