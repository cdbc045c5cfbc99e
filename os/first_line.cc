/*
 * Takes one byte per read call until a line feed, the end of input or the limit stops it, and only
 * then checks the whole line as UTF-8.
 */
#include "os/first_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/utf8.h"

namespace orvo::os {

Result<std::string> read_first_line(int fd, size_t limit) {
  std::string line;
  while (line.size() < limit) {
    char c;
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::string("표준 입력을 읽지 못했습니다: ") + std::strerror(errno));
    }
    if (n == 0) break;
    line += c;
    if (c == '\n') break;
  }
  if (!utf8::is_valid(line)) return fail("표준 입력을 읽지 못했습니다: UTF-8 이 아닌 입력");
  return line;
}

}  // namespace orvo::os
