// The lines of one text that a regular expression matches, each judged as
// masking the whole text shows it. A match lies within one line: no part of
// the pattern (a class, \s, a negated class) takes in a line end.
//   Result<Matcher> m = compile_matcher(pattern);
//   HitCollector hits(shown, per_file, max_lines);
//   TextEnd end = search_text(m, text, hits, masked, deadline);
// The search of a text stops when `hits` is full, or soon after the
// deadline, keeping the hits found before it.
#pragma once

#include <re2/re2.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "mask/trace.h"
#include "runner/files/class_chain.h"
#include "runner/files/class_run.h"
#include "runner/files/literals.h"

namespace orvo::files {

// Where a search looks: where the pattern says which bytes a match holds
// (one of its literals, one of a few bytes, a long run of a class) or
// begins with, only the lines that hold them; otherwise every line.
enum class Scope { Literals, Bytes, Run, Every };

struct Matcher {
  std::unique_ptr<RE2> line;
  std::unique_ptr<RE2> whole;                // none: line by line only
  std::optional<RequiredLiterals> literals;  // one is on every line that matches
  Scope scope = Scope::Every;
  // With Bytes: those a match may begin with, or one of which it holds.
  std::array<bool, 256> bytes{};
  std::string few_bytes;        // the same, when they are at most four
  std::optional<ClassRun> run;  // with Run
  // The pattern read as a chain of classes, where it is one: it then
  // answers for the regex on a line.
  std::optional<ClassChain> chain;

  // Whether the pattern matches the line.
  bool matches(std::string_view line) const;
  // Whether the pattern matches the line between the markers in it: each
  // stretch between two is searched with the whole line around it, so that
  // ^, $ and \b read the line as it is shown.
  bool line_matches(std::string_view text, const std::vector<mask::Marker>& markers) const;
};

// Fails with RE2's reason when the pattern does not compile within the
// program limit.
Result<Matcher> compile_matcher(std::string_view pattern);

// The hit lines of one file, "shown:number:text", the text cut to its first
// kHitChars characters.
class HitCollector {
 public:
  // `shown` gives the file's shown path, asked for at the first hit.
  HitCollector(std::function<std::string()> shown, uint64_t per_file, uint64_t max_lines)
      : shown_of_(std::move(shown)), per_file_(per_file), max_(max_lines) {}

  // Adds a hit, its line as the masked text has it; false when the search
  // must stop.
  bool add(uint64_t number, std::string_view line);
  bool file_full() const { return in_file_ >= per_file_; }

  std::vector<std::string> lines;
  bool truncated = false;

 private:
  std::function<std::string()> shown_of_;
  std::string shown_;
  uint64_t per_file_, max_;
  uint64_t in_file_ = 0;
};

enum class TextEnd {
  Searched,  // to its end, or to the hits one file may give
  Full,      // the hits fill the reply
  Late,      // the deadline passed first
};

// `masked`: the text is masked already (a secret file masked whole), so
// every marker in it is one the masking wrote.
TextEnd search_text(const Matcher& m, std::string_view text, HitCollector& hits, bool masked,
                    std::chrono::steady_clock::time_point deadline);

}  // namespace orvo::files
