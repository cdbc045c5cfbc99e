// Whether a write or an edit needs the user's approval when no permission
// rule decided it: always in "ask", never in "auto" or "read_only" (the write
// gate refuses those writes before asking), and in "allowlist" only for the
// agent instruction files (AGENTS.md, CLAUDE.md in any letter case).
//   bool ask = remote::edit::write_needs_approval(Mode::Allowlist, "docs/AGENTS.md");
#pragma once

#include <string_view>

#include "remote/wire/mode.h"

namespace remote::edit {

bool write_needs_approval(Mode mode, std::string_view path);

}  // namespace remote::edit
