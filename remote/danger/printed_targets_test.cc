#include "remote/danger/printed_targets.h"

#include <gtest/gtest.h>

#include "remote/shell/parse_sh.h"

namespace remote::danger {
namespace {

bool deletes(std::string_view line) {
  return deletes_printed_root_or_home(line, parse_sh_new(line));
}

// What the printing commands write, as the shell would: escapes, conversions,
// precisions and the folder above a path.
TEST(PrintedTargets, WhatIsPrintedIsWhatGetsDeleted) {
  const std::pair<const char*, bool> cases[] = {
      {"printf '\\x2f' | xargs rm -rf", true},
      {"printf '\\057\\n' | xargs rm -rf", true},
      {"echo -e '\\0176' | xargs rm -rf", true},
      {"printf '%.0s/' x | xargs rm -rf", true},
      {"printf '%c' /tmp | xargs rm -rf", true},
      {"printf '%b' '\\x7e' | xargs rm -rf", true},
      {"printf '%*s' 3 ~ | xargs rm -rf", true},
      {"printf '%s\\n' build dist | xargs rm -rf", false},
      {"printf '%.1s' ~/x | xargs rm -rf", true},
      {"printf '%.2s' ~/x | xargs rm -rf", true},
      {"printf '%.3s' ~/x | xargs rm -rf", false},
      {"printf -v x / | xargs rm -rf", false},
      {"dirname ~/notes | xargs rm -rf", true},
      {"dirname /tmp | xargs rm -rf", true},
      {"dirname ./build/x | xargs rm -rf", false},
      {"realpath ~ | xargs rm -r", true},
      {"readlink -f $HOME | xargs -I{} rm -rf {}", true},
      {"ls -d ~ | xargs rm -rf", true},
      {"ls ~ | xargs rm -rf", true},  // the home's names, where the line may stand
      {"cd /tmp/x && ls ~ | xargs rm -rf", false},
  };
  for (const auto& [line, refused] : cases) EXPECT_EQ(deletes(line), refused) << line;
}

// Which commands feed a deletion: the stages before it in its pipe (also
// after a group or loop that closes there, and in a script handed to a
// shell), the substitutions that are a whole target; not another statement.
TEST(PrintedTargets, OnlyWhatFeedsTheDeletionCounts) {
  const std::pair<const char*, bool> cases[] = {
      {"{ echo ~; } | xargs rm -rf", true},
      {"if true; then echo /; fi | xargs rm -rf", true},
      {"for d in x; do echo ~; done | xargs rm -rf", true},
      {"bash -c \"find / -print0 | xargs -0 rm -f\"", true},
      {"rm -rf \"$(echo /)\"/*", true},
      {"rm -rf $(echo ~)/build", false},
      {"echo ~ && ls | xargs rm -rf", false},
      {"echo ~ | tee log; xargs rm -rf < list", false},
      {"find ~ | xargs rmdir", true},   // every folder below home
      {"echo ~ | xargs rmdir", false},  // without -r a folder stays
      {"find ~/project -name '*.o' | xargs rm -f", false},
      {"cat list | xargs rm -rf", false},
      {"echo / | xargs ls", false},
  };
  for (const auto& [line, refused] : cases) EXPECT_EQ(deletes(line), refused) << line;
}

}  // namespace
}  // namespace remote::danger
