// For tests: readable failure output of the probe's records.
#pragma once

#include <ostream>

#include "remote/texts/repo_address.h"

namespace remote {

inline void PrintTo(const SvnInfo& info, std::ostream* os) {
  *os << "{url " << info.url << ", root " << info.root.value_or("(none)") << ", uuid "
      << info.uuid.value_or("(none)") << "}";
}

}  // namespace remote
