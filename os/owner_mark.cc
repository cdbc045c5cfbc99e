/*
 * Builds a mark from the process id and a random part, and calls an owner gone only when the
 * mark's form is right and the system knows no such process.
 */
#include "os/owner_mark.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "os/folders.h"

namespace orvo::os {
namespace {

constexpr size_t kRandomDigits = 16;

}  // namespace

std::string owner_mark() {
  return std::to_string(getpid()) + "-" + unique_token().substr(0, kRandomDigits);
}

bool owner_gone(std::string_view mark) {
  const size_t dash = mark.find('-');
  if (dash == std::string_view::npos || mark.size() - dash - 1 != kRandomDigits ||
      mark.find_first_not_of("0123456789abcdef", dash + 1) != std::string_view::npos)
    return false;
  int pid = 0;
  const auto [end, ec] = std::from_chars(mark.data(), mark.data() + dash, pid);
  // The digits must reach right up to the dash: "12x-" stops at "x" and is refused.
  if (ec != std::errc() || end != mark.data() + dash) return false;
  return process_gone(pid);
}

bool process_gone(pid_t pid) {
  // EPERM would mean a live process of another user; ids of 0 and below address groups.
  return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace orvo::os
