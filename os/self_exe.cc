/*
 * Reads the link /proc/self/exe once and gives every later caller a copy of that first answer,
 * even a failed one.
 */
#include "os/self_exe.h"

#include <unistd.h>

namespace orvo::os {
namespace {

std::optional<std::string> read_self_link() {
  std::string buf(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
  // readlink cuts a long target without an error, so a completely filled buffer counts as failure.
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return std::nullopt;
  buf.resize(static_cast<size_t>(n));
  return buf;
}

}  // namespace

std::optional<std::string> executable_path() {
  static const std::optional<std::string> path = read_self_link();
  return path;
}

}  // namespace orvo::os
