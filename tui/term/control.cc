#include "tui/term/control.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace tui::term {
namespace {

// The settings before raw mode. Written before `raw_on` turns true and read
// only by whoever turns it back to false, so no lock is needed (and none can
// be held by a thread that died while the terminal must be given back).
struct Saved {
  int fd = -1;
  termios before = {};
};
Saved saved;
std::atomic<bool> raw_on{false};

std::string errno_text() {
  return std::strerror(errno);
}

}  // namespace

Result<> enable_raw_mode(int fd) {
  if (raw_on.load()) return {};
  termios before;
  if (tcgetattr(fd, &before) != 0)
    return fail(Error(errno_text()).context("터미널 설정을 읽지 못했습니다"));
  termios raw = before;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  saved = {fd, before};
  if (tcsetattr(fd, TCSANOW, &raw) != 0)
    return fail(Error(errno_text()).context("터미널을 원시 모드로 바꾸지 못했습니다"));
  raw_on.store(true);
  return {};
}

void disable_raw_mode() {
  if (!raw_on.exchange(false)) return;
  tcsetattr(saved.fd, TCSANOW, &saved.before);
}

bool is_raw_mode() {
  return raw_on.load();
}

Result<> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, -1);
        continue;
      }
      return fail(Error(errno_text()).context("터미널에 쓰지 못했습니다"));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Result<Size> terminal_size(int fd) {
  winsize ws = {};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0)
    return fail(Error(errno_text()).context("터미널 크기를 읽지 못했습니다"));
  constexpr uint16_t kMostColumns = 2048, kMostRows = 1024;
  return Size{std::min(ws.ws_col, kMostColumns), std::min(ws.ws_row, kMostRows)};
}

bool is_terminal(int fd) {
  return isatty(fd) == 1;
}

}  // namespace tui::term
