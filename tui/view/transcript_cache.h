// The transcript's lines kept from one frame to the next. Each frame every
// entry is compared with the one laid out before, together with what its
// lines read of the view context (the user, the spinner and the run table
// for a turn with actions, the label of its model, whether it is the last
// turn); only the entries that changed are laid out again, and turns that
// still run always are. A new width or theme lays out everything. The
// lines are exactly those of transcript_lines, in order; they stay valid
// until the next call.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tui/state/run_state.h"
#include "tui/state/turn.h"
#include "tui/term/style.h"
#include "tui/view/context.h"
#include "tui/view/lines.h"

namespace tui::view {

class TranscriptCache {
 public:
  TranscriptCache() = default;
  TranscriptCache(TranscriptCache&&) = default;
  TranscriptCache& operator=(TranscriptCache&&) = default;
  TranscriptCache(const TranscriptCache&) = delete;
  TranscriptCache& operator=(const TranscriptCache&) = delete;

  const std::vector<const term::Line*>& lines(const std::vector<TranscriptEntry>& entries,
                                              const ViewContext& ctx);
  // How many entries the last call laid out again (for tests and figures).
  size_t laid_out() const { return laid_out_; }

 private:
  // What an entry's lines read of the context besides width and theme.
  struct Reads {
    bool last = false;
    std::optional<std::string> user, spinner;
    std::optional<RunStates> runs;
    std::optional<std::string> model_label;
    bool operator==(const Reads&) const = default;
  };
  struct Slot {
    std::optional<TranscriptEntry> entry;  // none: lay out again
    Reads reads;
    Lines lines;
  };
  struct Look {
    size_t width = 0;
    std::vector<term::Color> colours;
    ColourDepth depth = ColourDepth::none;
    bool operator==(const Look&) const = default;
  };

  static Reads reads_of(const TranscriptEntry& entry, const ViewContext& ctx);
  static Look look_of(const ViewContext& ctx);

  Look look_;
  std::vector<Slot> slots_;
  std::vector<const term::Line*> flat_;
  size_t laid_out_ = 0;
};

}  // namespace tui::view
