// Lines a regular expression may match, found without running it: the
// literals one of which every match holds, looked for in the text with its
// ASCII letters in either case (where the pattern folds case, the longest
// part of each without k or s, which the Kelvin sign and the long s match,
// or when that is too short, the literal with each k and s written each
// way). It only narrows where the regex is run; the regex stays the judge of
// every line.
//   RequiredLiterals::of(pattern, options)  none when a match may hold none
//   finder.next(text, from)                 the first place one begins
//   finder.text_may_match()                 after the first next(): whether
//                                           the literals found could allow a
//                                           match (some need others beside)
#pragma once

#include <re2/re2.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class FilteredRE2;
}

namespace orvo::files {

class RequiredLiterals {
 public:
  static std::optional<RequiredLiterals> of(std::string_view pattern, const RE2::Options& options);
  RequiredLiterals(RequiredLiterals&&) noexcept;
  RequiredLiterals& operator=(RequiredLiterals&&) noexcept;
  ~RequiredLiterals();
  const std::vector<std::string>& literals() const { return literals_; }

  // Where the literals begin in one text, in order.
  class Finder {
   public:
    explicit Finder(const RequiredLiterals& set);
    // The first place at or after `from` where a literal begins, or npos;
    // `from` never goes back between calls on one text.
    size_t next(std::string_view text, size_t from);
    bool text_may_match() const;

   private:
    const RequiredLiterals& set_;
    const std::vector<std::string>& literals_;
    std::vector<size_t> found_;  // each literal's next place, npos for none
    std::vector<bool> known_;
  };

 private:
  RequiredLiterals();
  std::unique_ptr<re2::FilteredRE2> filter_;     // which literals together allow a match
  std::vector<std::string> literals_;            // lowered
  std::vector<int> atom_of_;                     // the filter's literal each one stands for
  std::vector<std::pair<size_t, size_t>> rare_;  // where each one's two least common bytes stand
};

// The bytes, none a letter, one of which every match holds, or none when
// that cannot be told: a looser narrowing, for patterns whose literals are
// too short to look for.
std::string required_bytes(std::string_view pattern, const RE2::Options& options);

}  // namespace orvo::files
