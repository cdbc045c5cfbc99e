/*
 * Tries the environment first and starts a child process only when no variable there is usable;
 * the architecture is looked up separately and kept.
 */
#include "os/host_name.h"

#include <sys/utsname.h>

#include <cstdlib>

#include "base/utf8.h"
#include "os/lookup.h"

namespace orvo::os {

std::string host_name() {
  for (const char* name : {"ORVO_HOST_NAME", "COMPUTERNAME", "HOSTNAME"}) {
    const char* v = std::getenv(name);
    if (!v || !utf8::is_valid(v)) continue;
    const std::string_view trimmed = utf8::trim(v);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  if (const auto out = run_capture("hostname", {}, "")) {
    // The view points into *out, so the name is copied before out goes away.
    const std::string_view trimmed = utf8::trim(*out);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return "this-computer";
}

const std::string& machine_arch() {
  // The string is never freed, so the reference stays usable while the process exits.
  static const std::string& arch = *new std::string([] {
    utsname u{};
    return uname(&u) == 0 ? std::string(u.machine) : std::string("unknown");
  }());
  return arch;
}

}  // namespace orvo::os
