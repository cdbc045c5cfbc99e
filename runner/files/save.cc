#include "runner/files/save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/codecs.h"
#include "base/fd.h"
#include "base/fill.h"
#include "base/sha256.h"
#include "base/utf8.h"
#include "os/beneath.h"
#include "os/save_over.h"
#include "runner/files/edit/edit_text.h"
#include "runner/files/edit/lines.h"
#include "runner/files/read.h"

namespace orvo::files {
namespace {

namespace wire = remote::wire;

constexpr std::string_view kEucLacks =
    "이 파일은 EUC-KR 인데 EUC-KR 에 없는 글자가 있어 저장하지 않았습니다. 그 글자를 빼고 다시 "
    "쓰세요";

bool is_sh_script(std::string_view path) {
  const std::string_view name = path.substr(path.rfind('/') + 1);
  const size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot > 0 &&
         utf8::ascii_lower(name.substr(dot + 1)) == "sh";
}

// More than half of the file's line ends are CRLF.
bool mostly_crlf(std::string_view bytes) {
  size_t lf = 0, crlf = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n') continue;
    ++lf;
    if (i > 0 && bytes[i - 1] == '\r') ++crlf;
  }
  return 2 * crlf > lf;
}

std::string lf_to_crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

constexpr std::string_view kLinkSplit =
    "이 파일에 다른 이름(하드 링크)이 있어 링크를 끊고 이 이름에만 새 내용을 썼습니다. 다른 "
    "이름은 이전 내용 그대로입니다";

constexpr std::string_view kLinkSplitRefused =
    "이 파일에 다른 이름(하드 링크)이 있어 이 이름만 새 파일로 바꿔야 하는데, 새 파일을 원래 "
    "파일과 같게 만들 수 없어 파일을 그대로 두었습니다";

// Replaces the file's bytes (os/save_over.h). An existing file must be a
// regular file this process may write. A file with other links is replaced
// by rename, so that only this name gets the new bytes: another name may be
// outside the work folder, which nothing here writes; the new file keeps the
// old one's owner, group, mode and attributes, or nothing is written. A file
// with one link keeps all that too, by rename or written in place. A new one
// gets the usual mode under the umask.
// The folder is opened beneath the work folder in one step and the file is
// replaced inside that descriptor: a folder swapped for a link after the
// path check cannot take the write elsewhere.
Result<os::SavedAs> write_bytes(const WorkspacePaths& paths, const std::string& path,
                                std::string_view bytes) {
  const size_t slash = path.rfind('/');
  const std::optional<std::string> parent = relative_to(paths, path.substr(0, slash));
  if (slash == std::string::npos || !parent) return fail(std::strerror(EXDEV));
  const std::string name = path.substr(slash + 1);
  fdio::Fd folder(os::open_beneath(paths.folder, *parent, O_RDONLY | O_DIRECTORY));
  // A folder that may be written but not listed still takes the file.
  if (folder.get() < 0 && errno == EACCES)
    folder = fdio::Fd(os::open_beneath(paths.folder, *parent, O_PATH | O_DIRECTORY));
  if (folder.get() < 0) return fail(std::strerror(errno));
  struct stat st {};
  if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(st.st_mode)) return fail(std::string(kNotRegular));
    if (::faccessat(folder.get(), name.c_str(), W_OK, 0) != 0) return fail(std::strerror(errno));
    if (st.st_nlink > 1)
      return with_context(os::save_over_at(folder.get(), name, bytes), kLinkSplitRefused);
  }
  return os::save_over_at(folder.get(), name, bytes);
}

}  // namespace

std::optional<std::string> decode_existing(std::string_view bytes) {
  if (utf8::is_valid(bytes)) return std::string(bytes);
  std::optional<std::string> text = decode_euc_kr(bytes);
  if (!text || codecs::encode_euc_kr(*text) != bytes) return std::nullopt;
  return text;
}

wire::Reply save_text(const WorkspacePaths& paths, const WriteTarget& target, std::string text,
                      bool created, uint64_t count, std::string_view how) {
  wire::reply::Wrote wrote;
  wrote.path = shown_relative(paths, target.shown);
  wrote.lines = remote::edit::line_count(text);
  wrote.created = created;
  wrote.count = count;
  wrote.how = std::string(how);

  std::optional<std::string> old;
  if (!created) {
    if (auto read = read_limited(target.path, UINT64_MAX)) old = std::move(read->bytes);
  }
  std::string bytes;
  if (old) {
    if (how.empty()) wrote.before = remote::edit::line_count(*old);
    // An edit of the line ends alone asked for the ends it has.
    if (how != remote::edit::kRungLineEndsOnly && mostly_crlf(*old) &&
        text.find('\r') == std::string::npos && !is_sh_script(target.path))
      text = lf_to_crlf(text);
    if (decode_euc_kr(*old)) {
      std::optional<std::string> encoded = codecs::encode_euc_kr(text);
      if (!encoded) return Err{ErrCode::Other, std::string(kEucLacks)};
      bytes = std::move(*encoded);
    } else {
      bytes = std::move(text);
    }
  } else {
    bytes = std::move(text);
  }
  const Result<os::SavedAs> written = write_bytes(paths, target.path, bytes);
  if (!written)
    return Err{ErrCode::Other, remote::fill("쓰지 못했습니다: {}", {written.error().render()})};
  if (*written == os::SavedAs::LinkSplit) wrote.note = std::string(kLinkSplit);
  wrote.bytes = bytes.size();
  wrote.sha256 = orvo::util::sha256_hex(bytes);
  return wrote;
}

}  // namespace orvo::files
