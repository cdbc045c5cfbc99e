/*
 * Repeats the prompt until an answer comes slowly enough to be a reply to it.
 */
#include "chat/card_input.h"

#include "remote/texts/text.h"

namespace orvo::chat {

std::optional<std::string> read_card_answer(const ChatState& state, std::string_view prompt,
                                            std::string_view ignored_text) {
  for (;;) {
    const auto shown = state.pacing.clock();
    std::optional<std::string> line = read_answer_line(state, prompt);
    // End of input leaves before the time check, or the loop would go on forever.
    if (!line) return std::nullopt;
    if (state.pacing.clock() - shown >= std::chrono::milliseconds(800)) return line;
    print_line(state, text::mark_dim(ignored_text));
    (void)flush_pending_input(state);
  }
}

}  // namespace orvo::chat
