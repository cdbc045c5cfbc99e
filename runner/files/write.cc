/*
 * Checks a write's size and path, takes the file's lock, then gives save_text either the content
 * alone or the decoded old text with the content joined on.
 */
#include "runner/files/write.h"

#include <sys/stat.h>

#include "runner/files/read.h"
#include "runner/files/save.h"
#include "runner/files/write_lock.h"
#include "runner/files/write_path.h"

namespace orvo::files {

remote::wire::Reply write_file(const WorkspacePaths& paths, const remote::wire::op::Write& op) {
  // Also keeps the unsigned subtraction in the append's read limit from wrapping, since both
  // limits are equal.
  if (op.content.size() > kWriteContentLimit)
    return Err{ErrCode::Other, "내용이 너무 큽니다(4MB 상한)"};
  auto target = check_write_path(paths, op.path);
  if (!target) return target.error();
  // Held from before the lstat until the save returns, so two appends in this process cannot both
  // start from the same old text.
  const WriteLock lock = acquire_write_lock(target->path);

  struct stat st {};
  if (::lstat(target->path.c_str(), &st) != 0)
    return save_text(paths, *target, op.content, true, 0, "");
  if (!op.append) return save_text(paths, *target, op.content, false, 0, "");

  // Read one byte past what may be kept, to know the result would be larger.
  auto old = read_limited(target->path, kAppendedFileLimit - op.content.size());
  if (!old) return Err{ErrCode::Other, "읽지 못했습니다"};
  if (old->truncated) return Err{ErrCode::Other, "파일이 너무 커집니다(4MB 상한)"};
  std::optional<std::string> text = decode_existing(old->bytes);
  if (!text) return Err{ErrCode::Other, "글자 코드가 UTF-8·EUC-KR 이 아니라 이어 쓰지 않았습니다"};
  // "a" plus "b" becomes "a\nb"; an empty file gets no leading blank line.
  if (!text->empty() && !text->ends_with('\n')) *text += '\n';
  *text += op.content;
  return save_text(paths, *target, *std::move(text), false, 0, "append");
}

}  // namespace orvo::files
