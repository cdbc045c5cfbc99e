// Where the words stand that every secret able to run across lines holds
// (multiline_lead_pattern: a secret name's word in any letter case,
// "bearer", "login", "-----BEGIN "), found in order:
//   LeadWords words(text);
//   while (auto w = words.next()) use(w->from, w->to);
// Every place the pattern matches is given (a place it would pass over, as
// one inside a longer name, may be given too). The text is read a block at
// a time for the words' letter pairs; a block near a letter that folds to an
// ASCII one (the long s, the Kelvin sign) is read by the pattern.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace mask {

class LeadWords {
 public:
  struct Word {
    size_t from = 0, to = 0;
  };
  explicit LeadWords(std::string_view text);
  std::optional<Word> next();

 private:
  void read_block();
  void add(size_t from, size_t to);

  std::string_view text_;
  size_t read_ = 0;          // the next block begins here
  std::vector<Word> found_;  // found, and given up to given_
  size_t given_ = 0;
  bool sorted_ = true;                            // found_ past given_ is in order, each word once
  std::vector<std::pair<size_t, size_t>> pairs_;  // a block's letter pairs: place, which
};

}  // namespace mask
