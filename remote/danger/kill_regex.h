// A kill pattern read as pkill, pgrep and "killall -r" read it: a POSIX
// extended regular expression, compiled by the system's own engine and
// searched for in a process name.
//   KillRegex::read(pattern)  the pattern compiled with ASCII case as written
//                             and ignored, in the C locale, in C.UTF-8 and
//                             in the locale the environment names (LC_ALL,
//                             then LC_CTYPE and LC_COLLATE, then LANG) where
//                             the system has it; nothing when it is longer
//                             than 4096 bytes, holds a NUL, fails to compile
//                             in one of them, or is too costly to search
//                             even read wider
//   matches(name)             one of those readings finds the pattern in the
//                             name (C.UTF-8 only where the pattern or the
//                             name holds a byte beyond ASCII)
//   matches_whole(name)       one of them has a match that covers the whole
//                             name
// A pattern that holds a back-reference or asks for more than 64 operators
// (quantifiers, groups, alternatives, anchors, classes, counted with the
// copies its counts and "+" make), 8192 atoms or 6 anchors and word
// boundaries is read wider, as one that matches at least all it matches: a
// count or "+" as "*", a back-reference as "(.*)", an anchor or word
// boundary as "()". If even that asks for more than 128 operators or 8192
// atoms, the pattern is not read.
#pragma once

#include <locale.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace remote::danger {

// Compiled in the UTF-8 locale when first needed: not for sharing between
// threads.
class KillRegex {
 public:
  static std::optional<KillRegex> read(std::string_view pattern);
  // The locale the environment names, as read() reads in it (an identity:
  // null for the C locale).
  static const void* environment_locale();
  bool matches(std::string_view name) const;
  bool matches_whole(std::string_view name) const;

 private:
  struct Compiled;
  struct Free {
    void operator()(Compiled* compiled) const;
  };
  using Readings = std::vector<std::unique_ptr<Compiled, Free>>;
  std::optional<Readings> compile(locale_t loc) const;
  std::vector<const Compiled*> readings_for(std::string_view name) const;

  std::string text_;  // as written, or read wider
  bool beyond_ascii_ = false;
  Readings c_;
  Readings user_;
  // Compiled when first needed; holding nothing where C.UTF-8 refused it.
  mutable std::optional<std::optional<Readings>> utf8_;
};

}  // namespace remote::danger
