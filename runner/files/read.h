// Reading files of the work folder for the server: text, image or PDF bytes,
// and one line with the line count and the SHA-256 of the whole file.
//   read_text(paths, op::Read)       text (masked; secret files masked whole)
//   read_media(paths, op::ReadBytes) base64 chunks of an image or PDF
//   read_lines(paths, op::Line)      one line (as the masked file has it),
//                                    the count and the digest
// Every failure is an err reply. Only regular files are opened, never
// blocking on a FIFO or device.
// Helpers shared with search:
//   open_regular(path)        a read-only descriptor of a regular file
//   open_regular_in(paths, path)  the same for a path resolve_path gave,
//                             opened beneath the work folder in one step: a
//                             part swapped for a link since the check fails
//   open_regular_at(folder, name)  the same for a name in a folder held open
//   read_limited(path, limit) up to `limit` bytes and whether more followed
//   decode_euc_kr(bytes)      the text when the bytes are Korean EUC-KR
//   decode_marked_utf16(bytes)  the text when the bytes begin with a UTF-16
//                             byte-order mark (little or big end first)
//   decode_text(bytes)        UTF-16 by its mark, EUC-KR when it is that,
//                             else UTF-8 made valid
//   mask_secret_file(path, bytes)  a secret file masked whole, a UTF-16 one
//                             as the text its mark says it holds
//   LineSplitter / line_at    lines without "\n" or "\r\n" ends
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/fd.h"
#include "remote/wire/job.h"
#include "remote/wire/reply.h"
#include "runner/files/paths.h"

namespace orvo::files {

inline constexpr uint64_t kSecretReadLimit = 0x100000;
inline constexpr uint64_t kMediaSizeLimit = 20 * 0x100000;
inline constexpr uint64_t kMediaChunk = 0x180000;
inline constexpr uint64_t kLineFileLimit = 0x400000;

using fdio::Fd;

struct OpenedFile {
  Fd fd;
  uint64_t size = 0;
};

// Fails with the system's reason, or with kNotRegular for anything but a
// regular file.
inline constexpr std::string_view kNotRegular = "파일이 아닙니다";
Result<OpenedFile> open_regular(const std::string& path);
Result<OpenedFile> open_regular_in(const WorkspacePaths& paths, const std::string& path);
// A file of a folder held open, by its name there; a link is not followed.
Result<OpenedFile> open_regular_at(int folder, const char* name);
// Reads from the current position until `limit` bytes or the end;
// `expected` (the size the file had when opened; 0: not known) sizes the
// buffer at once.
Result<std::string> read_up_to(int fd, uint64_t limit, uint64_t expected = 0);
// The same, appended to `out` until it holds `limit` bytes; `expected` is the
// number of bytes still to come (0: not known).
Result<void> read_more(int fd, std::string& out, uint64_t limit, uint64_t expected = 0);

struct Limited {
  std::string bytes;
  bool truncated = false;
};
Result<Limited> read_limited(const std::string& path, uint64_t limit);

std::optional<std::string> decode_marked_utf16(std::string_view bytes);
std::string mask_secret_file(const std::string& path, std::string_view bytes);
std::optional<std::string> decode_euc_kr(std::string_view bytes);
std::string decode_text(std::string_view bytes);
bool has_nul(std::string_view bytes);

// for (LineSplitter s(text); auto line = s.next();) ...
class LineSplitter {
 public:
  explicit LineSplitter(std::string_view text) : rest_(text) {}
  std::optional<std::string_view> next();

 private:
  std::string_view rest_;
};
std::optional<std::string_view> line_at(std::string_view text, uint64_t n);

remote::wire::Reply read_text(const WorkspacePaths& paths, const remote::wire::op::Read& op);
remote::wire::Reply read_media(const WorkspacePaths& paths, const remote::wire::op::ReadBytes& op);
remote::wire::Reply read_lines(const WorkspacePaths& paths, const remote::wire::op::Line& op);

}  // namespace orvo::files
