/*
 * Totals a tar member list line by line, taking mode, owner and size from the front and ignoring
 * the rest, names included. The first line that cannot be read or is of a kind not allowed ends
 * the reading with an error, so totals come back only for a list accepted whole.
 */
#include "os/tar_listing.h"

#include <limits>

namespace orvo::os {
namespace {

// The next field of a line: what lies before the next blank, blanks before
// it skipped; the line is left after it.
std::string_view next_field(std::string_view& line) {
  const size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    line = {};
    return {};
  }
  line.remove_prefix(start);
  const size_t end = std::min(line.find(' '), line.size());
  const std::string_view field = line.substr(0, end);
  line.remove_prefix(end);
  return field;
}

bool read_size(std::string_view digits, uint64_t& size) {
  if (digits.empty()) return false;
  size = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, so nothing wraps: at the last digit of 18446744073709551616, size
    // is 1844674407370955161, above (max - 6) / 10 = 1844674407370955160, and becomes the maximum.
    // Further digits leave it there.
    size = size > (std::numeric_limits<uint64_t>::max() - d) / 10
               ? std::numeric_limits<uint64_t>::max()
               : size * 10 + d;
  }
  return true;
}

}  // namespace

Result<TarListing> read_tar_listing(std::string_view text) {
  TarListing listing;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

    // The mode opens the line.
    if (line.starts_with(' ')) return fail("받은 묶음의 목록을 읽지 못했습니다");
    const std::string_view mode = next_field(line);
    const std::string_view owner = next_field(line);
    const std::string_view size_text = next_field(line);
    // A blank line has an empty mode and is refused here too.
    if (mode.size() < 10 || owner.empty() || size_text.empty())
      return fail("받은 묶음의 목록을 읽지 못했습니다");
    switch (mode[0]) {
      case '-': {
        uint64_t size = 0;
        if (!read_size(size_text, size)) return fail("받은 묶음의 목록을 읽지 못했습니다");
        // Capping at the room left keeps the sum from wrapping to a small total that would pass a
        // size limit.
        const uint64_t room = std::numeric_limits<uint64_t>::max() - listing.file_bytes;
        listing.file_bytes += std::min(size, room);
        break;
      }
      case 'd':
      case 'l':
      case 'h':
        // Their size field must be present but is not parsed.
        break;
      default:
        return fail("받은 묶음에 보통 파일, 폴더, 링크가 아닌 항목이 있어 풀지 않았습니다");
    }
    ++listing.members;
  }
  return listing;
}

}  // namespace orvo::os
