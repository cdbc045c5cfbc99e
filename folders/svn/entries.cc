/*
 * Turns the old text administrative file into the folder's facts. read_entries loads a bounded
 * prefix, repairs its UTF-8 and hands it to parse_entries, which cuts it to the first entry and
 * takes the fields by line position. A bad format number or URL rejects the whole text, while a
 * missing root or UUID just leaves that field empty.
 */
#include "folders/svn/entries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <vector>

#include "base/utf8.h"

namespace orvo::svn {

namespace {

constexpr size_t kReadLimit = 65536;
constexpr uint32_t kLastTextFormat = 11;
constexpr size_t kUrlLine = 4;
constexpr size_t kRootLine = 5;

// An unsigned 32-bit decimal number, a leading "+" allowed.
std::optional<uint32_t> format_number(std::string_view line) {
  // from_chars accepts no plus sign itself; a lone "+" becomes empty and is refused below.
  if (line.starts_with('+')) line.remove_prefix(1);
  if (line.empty()) return std::nullopt;
  uint32_t value = 0;
  const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
  if (ec != std::errc() || end != line.data() + line.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<remote::SvnInfo> parse_entries(std::string_view text) {
  // Without a form feed, find gives npos and the whole text is kept.
  text = text.substr(0, text.find('\f'));
  std::vector<std::string_view> lines;
  for (size_t start = 0;;) {
    const size_t end = text.find('\n', start);
    // On the last line end is npos, and substr clamps the huge count to what is left.
    lines.push_back(utf8::trim(text.substr(start, end - start)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // The loop pushes a line even for empty text, so lines[0] exists.
  const std::optional<uint32_t> format = format_number(lines[0]);
  if (!format || *format > kLastTextFormat || lines.size() <= kUrlLine) return std::nullopt;
  if (!lines[kUrlLine].contains("://")) return std::nullopt;

  remote::SvnInfo info;
  info.url = std::string(lines[kUrlLine]);
  if (lines.size() > kRootLine && lines[kRootLine].contains("://"))
    info.root = std::string(lines[kRootLine]);
  for (std::string_view line : lines) {
    if ((info.uuid = remote::parse_svn_uuid(line))) break;
  }
  return info;
}

std::optional<remote::SvnInfo> read_entries(const std::string& path) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the check for a regular file
  // then turns it away.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::string bytes;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    bytes.resize(kReadLimit);
    size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      // A read error ends the loop too, and the bytes got so far are still parsed.
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    bytes.resize(got);
  }
  ::close(fd);
  if (bytes.empty()) return std::nullopt;
  return parse_entries(utf8::make_valid(bytes));
}

}  // namespace orvo::svn
