// Whether the terminal draws East Asian ambiguous-width characters two
// columns wide: "·" is written between two cursor-position questions and
// the cursor put back where it was. True when the column moved by exactly
// 2; any failure of the questions or writes gives false.
// The answer is kept process-wide for the frame drawing, which then gives
// such characters one-column stand-ins (tui/draw/ambiguous.h).
#pragma once

#include <atomic>
#include <functional>
#include <string_view>

#include "base/error.h"
#include "tui/term/geometry.h"

namespace tui {

struct ProbeIo {
  std::function<Result<term::Position>()> cursor;
  std::function<Result<>(std::string_view)> write;  // written out at once
};

bool probe_ambiguous_width(const ProbeIo& io);

// False until a probe found the wide drawing.
std::atomic<bool>& ambiguous_width_flag();

}  // namespace tui
