// Bookkeeping shared by the PowerShell and cmd.exe readers: the word being
// built with the words of the current command, where a finished word goes
// (a pending redirection's target, else the command's words), and the pipes
// between recorded commands.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "remote/shell/command.h"

namespace remote {

// Word needs `text` (UTF-8) and `present`; a default-built Word is empty.
template <class Word>
struct CommandWords {
  Word word;
  std::vector<Word> words;
  bool redirect_pending = false;

  void append(char32_t c) {
    utf8::append(word.text, c);
    word.present = true;
  }

  // Finishes the current word: nothing when it has not started.
  void emit(ParsedCommand& model) {
    if (!word.present) return;
    if (redirect_pending) {
      model.redirect_targets.push_back(std::move(word.text));
      redirect_pending = false;
    } else {
      words.push_back(std::move(word));
    }
    word = Word{};
  }
};

struct PipeTracker {
  bool after_pipe = false;  // the previous command ended with a single '|'
  bool prev_recorded = false;
  size_t prev_index = 0;

  // After a command ended (`recorded` at `index`), by a single '|' when `pipe`.
  void command_ended(ParsedCommand& model, bool recorded, size_t index, bool pipe) {
    if (recorded && after_pipe && prev_recorded) model.pipes.emplace_back(prev_index, index);
    after_pipe = pipe;
    prev_recorded = pipe && recorded;
    prev_index = index;
  }
};

}  // namespace remote
