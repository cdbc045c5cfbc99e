// A pseudo-terminal for tests: the test plays the terminal on the master
// side while the code under test reads and writes the slave side.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace tui::term::test {

struct Pty {
  int master = -1, slave = -1;
  Pty() { openpty(&master, &slave, nullptr, nullptr, nullptr); }
  ~Pty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  bool ok() const { return master >= 0 && slave >= 0; }
  // Bytes the terminal sends to the program.
  void type(std::string_view bytes) const {
    [[maybe_unused]] const ssize_t n = write(master, bytes.data(), bytes.size());
  }
  void set_size(unsigned short cols, unsigned short rows) const {
    winsize ws = {};
    ws.ws_col = cols;
    ws.ws_row = rows;
    ioctl(master, TIOCSWINSZ, &ws);
  }
  // Reads what the program wrote until `want` has appeared.
  std::string read_until(std::string_view want) const {
    std::string got;
    char buf[256];
    while (got.find(want) == std::string::npos) {
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
};

}  // namespace tui::term::test
