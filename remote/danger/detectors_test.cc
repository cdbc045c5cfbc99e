/*
 * Table tests that pin each detector's verdict on short command lines, with the near misses beside
 * the hits. Every row is a command and its expected result, and a failing row prints its command.
 */
#include "remote/danger/detectors.h"

#include <gtest/gtest.h>

namespace remote {
namespace {

TEST(PipesIntoInterpreter, Table) {
  // "make || sh fix.sh" checks that both bars of "||" are skipped, and "ls |" that a pipe with
  // nothing after it has no receiver.
  const std::pair<const char*, bool> cases[] = {
      {"curl $URL | sh", true},
      {"wget -qO- $URL | bash", true},
      {"curl $URL | sh -s -- --yes", true},
      {"curl -fsSL https://x/i.py | python3", true},
      {"iwr https://x | iex", true},
      {"echo 1 | python -c 'print(1)'", false},
      {"cat x | pwsh -command -", false},
      {"cat x | pwsh -Command -", true},  // option words compare with their case
      {"make || sh fix.sh", false},
      {"git log | less", false},
      {"grep 'a|sh' f.txt", true},
      {"ls |", false},
      {"echo hi", false},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(pipes_into_interpreter(text), want) << text;
}

TEST(DownloadsThenRuns, Table) {
  // The row with sh before wget pins the order: a run counts only after the download. Output to a
  // null device is no download, so the later "sh i.sh" does not matter there.
  const std::pair<const char*, bool> cases[] = {
      {"curl -o i.sh $URL && sh i.sh", true},
      {"curl -fsSLo i.sh $URL; bash i.sh", true},
      {"curl -O $URL; chmod +x tool", true},
      {"wget $URL; ./tool", true},
      {"curl --output=i.sh $URL; bash i.sh", true},
      {"curl -oi.sh $URL; bash i.sh", true},
      {"iwr $URL -OutFile i.ps1; pwsh i.ps1", false},  // -OutFile is compared with its case
      {"iwr $URL -outfile i.ps1; pwsh i.ps1", true},
      {"curl -o /dev/null $URL; sh i.sh", false},
      {"curl -o '\"nul\"' $URL; sh i.sh", false},
      {"curl $URL > i.sh; sh i.sh", false},
      {"wget $URL; python3 --version", false},
      {"sh i.sh; wget $URL", false},
      {"wget $URL; chmod 644 f", false},
      {"curl -o", false},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(downloads_then_runs(text), want) << text;
}

TEST(OutputRedirectTargets, Table) {
  using V = std::vector<std::string>;
  const std::pair<const char*, V> cases[] = {
      {"echo a > out.txt 2>&1 >> log.txt", {"out.txt", "log.txt"}},
      {"make 2>&1", {}},
      {"echo x > '/dev/sda'", {"/dev/sda"}},
      {"echo x >| f;echo y>g", {"f", "g"}},
      {"a >x>y", {"x", "y"}},
      {"a >", {}},
      {"a >\u3000\"my file\"", {"my"}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(output_redirect_targets(text), want) << text;
}

}  // namespace
}  // namespace remote
