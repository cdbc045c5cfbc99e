#include "testing/tinyproxy.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "testing/server.h"

namespace testing_support {

Tinyproxy::Tinyproxy() {
  port_ = refused_port();
  const std::string conf = dir_.write(
      "tinyproxy.conf", "Port " + std::to_string(port_) +
                            "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nMaxClients 20\n"
                            "LogLevel Info\nLogFile \"" +
                            dir_.file("log") + "\"\n");
  pid_ = fork();
  if (pid_ == 0) {
    execlp("tinyproxy", "tinyproxy", "-d", "-c", conf.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Until it listens, or ends (not installed, or it refused the settings).
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!accepting()) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_ || std::chrono::steady_clock::now() > until) {
      pid_ = -1;
      throw std::runtime_error("tinyproxy did not start (./dev installs it)");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

Tinyproxy::~Tinyproxy() {
  if (pid_ <= 0) return;
  // Killed outright: the proxy takes a termination request on whichever of
  // its threads the signal lands, and then may sit in its poll for good.
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

bool Tinyproxy::accepting() const {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port_));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

}  // namespace testing_support
