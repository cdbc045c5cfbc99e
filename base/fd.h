// File descriptors: an owning handle, a pipe of two of them, and writing a
// whole buffer.
//   fdio::Fd fd(::open(...));   closed when it goes; move-only
//   fdio::Pipe p; p.open()      both ends close-on-exec
//   fdio::write_all(fd, bytes)  0, or the errno of the failed write
#pragma once

#include <string_view>
#include <utility>

namespace fdio {

// Owns one descriptor (or none, -1) and closes it when destroyed or reset.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int release() { return std::exchange(fd_, -1); }
  // Closes the descriptor now (and takes `fd` in its place).
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// The two ends of a pipe, both close-on-exec.
struct Pipe {
  Fd read;
  Fd write;
  // False (with errno set) when the system gave no pipe.
  bool open();
};

// Writes every byte, going on after short writes and interruptions.
// Returns 0, or the errno of the failed write.
int write_all(int fd, std::string_view bytes);

}  // namespace fdio
