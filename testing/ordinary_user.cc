/*
 * Runs a test's function in a forked copy of the process and brings its text back over a pipe.
 * as_ordinary_user and as_user both go through in_child; under root, the child gives the folder
 * away and sheds its own rights before the function runs, so the test process keeps its user.
 */
#include "testing/ordinary_user.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace testing_support {

namespace {

constexpr uid_t kNobody = 65534;

void write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// lchown changes a symbolic link itself and not its target, so a link inside the folder cannot
// give away a file outside it.
bool hand_over(const std::string& folder, uid_t uid) {
  std::error_code ec;
  if (::lchown(folder.c_str(), uid, uid) != 0) return false;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (::lchown(it->path().c_str(), uid, uid) != 0) return false;
  }
  return !ec;
}

}  // namespace

std::string in_child(const std::function<std::string()>& fn) {
  int fds[2];
  if (::pipe(fds) != 0) return "in_child: no pipe";
  const pid_t child = ::fork();
  if (child < 0) return "in_child: no fork";
  if (child == 0) {
    ::close(fds[0]);
    write_all(fds[1], fn());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  // Reads to the end before waitpid: a child with more text than the pipe holds would otherwise
  // block in write while we wait for it.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += " (the child did not end cleanly)";
  return out;
}

std::string as_user(unsigned uid, const std::function<std::string()>& fn,
                    const std::string& folder) {
  return in_child([&]() -> std::string {
    if (::geteuid() == 0) {
      // The order matters: the chown and the group changes need root, so the user id goes last.
      if (!hand_over(folder, uid) || ::setgroups(0, nullptr) != 0 ||
          ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) {
        return "as_user: could not become user " + std::to_string(uid);
      }
    }
    return fn();
  });
}

std::string as_ordinary_user(const std::function<std::string()>& fn, const std::string& folder) {
  return as_user(kNobody, fn, folder);
}

}  // namespace testing_support
