#include "os/standard_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <streambuf>

namespace orvo::os {
namespace {

constexpr int kUnknown = -1;

// Runs one write; when `failed` says it failed, notes its reason in `first`
// unless a reason is there already. errno stays as it was otherwise.
template <class Write, class Failed>
auto noted(std::atomic<int>& first, Write write, Failed failed) {
  const int before = errno;
  errno = 0;
  const auto r = write();
  if (failed(r)) {
    int none = 0;
    first.compare_exchange_strong(none, errno != 0 ? errno : kUnknown);
  } else {
    errno = before;
  }
  return r;
}

// Passes everything on to the stream's own buffer and notes the reason of
// the first write that fails there.
class NotingBuffer final : public std::streambuf {
 public:
  explicit NotingBuffer(std::streambuf* inner) : inner_(inner) {}
  int first_error() const { return first_error_.load(); }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof()))
      return sync() == 0 ? traits_type::not_eof(c) : traits_type::eof();
    return noted(
        first_error_, [&] { return inner_->sputc(traits_type::to_char_type(c)); },
        [](int_type r) { return traits_type::eq_int_type(r, traits_type::eof()); });
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    return noted(
        first_error_, [&] { return inner_->sputn(s, n); },
        [n](std::streamsize r) { return r < n; });
  }
  int sync() override {
    return noted(
        first_error_, [&] { return inner_->pubsync(); }, [](int r) { return r != 0; });
  }

 private:
  std::streambuf* inner_;
  std::atomic<int> first_error_{0};
};

// Never freed: the stream flushes through it while the process ends.
NotingBuffer* watch = nullptr;

// A pipe or socket whose other end is closed.
bool reader_gone(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) return false;
  pollfd p{fd, POLLOUT, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP)) != 0;
}

}  // namespace

void watch_standard_output() {
  if (watch) return;
  watch = new NotingBuffer(std::cout.rdbuf());
  std::cout.rdbuf(watch);
}

Result<void> finish_standard_output() {
  errno = 0;
  std::cout.flush();
  int err = errno;
  if (std::fflush(stdout) != 0) err = errno;
  bool failed = !std::cout || std::ferror(stdout);
  if (failed && watch && watch->first_error() != 0) err = watch->first_error();
  // Closing a copy leaves the descriptor open for whatever still writes.
  if (const int copy = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
      copy >= 0 && close(copy) != 0 && errno != EINTR) {
    failed = true;
    err = errno;
  }
  if (!failed || err == EPIPE || reader_gone(STDOUT_FILENO)) return {};
  constexpr const char* kNotWritten = "표준 출력에 쓰지 못했습니다";
  if (err > 0) return fail(Error(std::strerror(err)).context(kNotWritten));
  return fail(kNotWritten);
}

int settle_standard_output(int code) {
  const Result<void> done = finish_standard_output();
  if (done) return code;
  std::cerr << "orvo: " << done.error().render() << '\n';
  std::cerr.flush();
  return code == 0 ? 1 : code;
}

}  // namespace orvo::os
