// A pattern that is a chain of ASCII classes, each once, optional or
// repeated ("^\s*#", "\w+_\w+\(", "[=:]\s*$", "[0-9a-f]{32}"), matched a
// byte at a time by a bit-parallel automaton: one bit for each place of the
// chain, so a line costs a few operations a byte and no call into the regex
// engine. Anything else the chain does not read (groups, alternatives,
// flags, \b, ".", classes beyond ASCII) is left to the regex.
//   std::optional<ClassChain> chain = class_chain_of(pattern);
//   chain->matches(line)  // as the regex matches it, unanchored
// Which bytes each class holds is asked of the regex itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvo::files {

class ClassChain {
 public:
  // Whether the pattern matches somewhere in `text`.
  bool matches(std::string_view text) const;

 private:
  friend std::optional<ClassChain> class_chain_of(std::string_view pattern);

  // Bit 0 stands before the chain; bit k is its k-th place.
  std::array<uint64_t, 256> holding_{};     // by byte: the places whose class holds it
  uint64_t loops_ = 0;                      // places that may take more bytes of their class
  uint64_t skippable_ = 0;                  // places a match may pass over
  uint64_t skips_from_ = 0;                 // the bit before each run of skippable places
  uint64_t skips_to_ = 0;                   // the last place of each such run
  uint64_t last_ = 1;                       // the chain's end
  bool at_start_ = false, at_end_ = false;  // ^ and $
  bool backward_ = false;                   // the chain is turned round
  std::optional<char> entry_;               // the one byte a match can begin with

  // The places reached by taking byte `c` after `state`, before any is
  // passed over.
  uint64_t taken(uint64_t state, char c) const;
  uint64_t skipped(uint64_t state) const;
  bool matches_from_entries(std::string_view text) const;
  template <class Bytes>
  bool matches_in(const Bytes& bytes) const;
  template <bool kSkips, bool kAnchored, bool kAtEnd, class Bytes>
  bool matches_in(const Bytes& bytes) const;
};

std::optional<ClassChain> class_chain_of(std::string_view pattern);

// The class at the start of `rest`, as written: "[...]" holding only ASCII
// characters, ranges and \d, \w, \s, or one of \d, \w, \s; empty for
// anything else.
std::string_view ascii_class_at(std::string_view rest);

// The ASCII bytes the regex takes for one class as written (beyond ASCII,
// none of those ascii_class_at gives holds any); none when the regex does
// not take it alone.
std::optional<std::array<bool, 128>> ascii_bytes_of(std::string_view cls);

// A quantifier "{n}", "{n,}" or "{n,m}" at the start of `rest`: the fewest
// and most repeats it allows (none: no most) and its length.
struct Repeats {
  size_t fewest = 0;
  std::optional<size_t> most;
  size_t length = 0;
};
std::optional<Repeats> repeats_at(std::string_view rest);

}  // namespace orvo::files
