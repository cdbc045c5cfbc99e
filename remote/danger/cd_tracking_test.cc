#include "remote/danger/cd_tracking.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "remote/shell/parse_sh.h"

namespace remote::danger {
namespace {

// Follows every cd of the line, as the hard blocks do before the commands
// after it.
Whereabouts after(std::string_view line) {
  Whereabouts here(line);
  for (const SimpleCommand& command : parse_sh_new(line).commands) here.follow(command, false);
  return here;
}

// Where the line stands after its cds, and how a path reads from there:
// relative steps, $PWD, $OLDPWD and its operators, and CDPATH.
TEST(CdTracking, WhereTheLineStands) {
  struct Case {
    std::string line;
    bool at_root_or_home;
    std::string path;
    std::string from_here;
  };
  const Case cases[] = {
      {"cd ~", true, "x", "~/x"},
      {"cd ~ && cd proj", false, "x", "~/proj/x"},
      {"cd ~/p/src && cd ../..", true, "build", "~/build"},
      {"cd build", false, "x", "x"},
      {"cd /tmp && cd build", false, "$PWD/x", "/tmp/build/x"},
      {"cd ~ && cd /tmp", false, "$OLDPWD", "~"},
      {"cd ~ && cd /tmp", false, "${OLDPWD}/x", "~/x"},
      {"cd ~ && cd /tmp", false, "${OLDPWD:-/y}", "~"},
      // A suffix cut by a pattern other than "/" may reach above it.
      {"cd ~/p && cd /tmp", false, "${OLDPWD%/*}", "/"},
      {"cd ~ && cd /tmp && cd \"$OLDPWD\"", true, ".", "~/."},
      {"cd", true, "x", "~/x"},
      // CDPATH may send a cd to a plain name below any folder it lists; a
      // value the reading cannot settle sends it anywhere. Where that may be
      // the root, a home or a top folder, the line counts as in the root.
      {"export CDPATH=/; cd home", true, "x", "//x"},
      {"export CDPATH=/opt/work; cd proj", false, "x", "x"},
      {"CDPATH=$X; cd proj", true, "x", "//x"},
      {"read CDPATH; cd proj", true, "x", "//x"},
      {"unset CDPATH; cd proj", false, "x", "x"},
      {"export CDPATH=/; cd ./home", false, "x", "x"},
      // A popd goes back where its pushd left; one without a pushd may go home.
      {"cd /tmp && pushd ~ && popd", false, "x", "/tmp/x"},
      {"cd ~ && pushd /tmp && popd", true, "x", "~/x"},
      {"pushd ~/a && pushd ~/b && popd", false, "x", "~/a/x"},
      {"popd", true, "x", "~/x"},
      // $PWD with an operator that keeps it, or cuts more than a slash.
      {"cd /", true, "${PWD:-x}/*", "//*"},
      {"cd ~/p", false, "${PWD%/}/x", "~/p/x"},
      {"cd ~/p", false, "${PWD%/*}/x", "//x"},
      {"cd ~/p", false, "${PWD:+y}", "${PWD:+y}"},
      // A name put together from an expansion may be HOME, PWD or OLDPWD,
      // holding the root; and CDPATH, sending a plain name anywhere.
      {"export \"$(echo PWD)=/\"", false, "$PWD/x", "//x"},
      {"CD${x}PATH=/; cd home", true, "x", "//x"},
      {"declare \"${k}=/\"; cd ~/usr", true, "x", "/usr/x"},
      {"export C$'D'PATH=/; cd home", true, "x", "//x"},
      {"sh -c 'export \"$(echo CDPATH)=/\"; cd home'", true, "x", "//x"},
      {"export \"$k\"; : ${X:=build}; X=$(pwd); cd proj", false, "x", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Whereabouts here = after(c.line);
    EXPECT_EQ(here.at_root_or_home(), c.at_root_or_home);
    EXPECT_EQ(here.from_here(c.path), c.from_here);
  }
}

// A deletion's relative paths, and a find's start folders, read from where
// the line stands; nothing when no path changes or the folder is unknown.
TEST(CdTracking, RelocatedCommands) {
  const Whereabouts home = after("cd ~");
  const auto rm = home.relocated(parse_sh_new("rm -rf build /tmp/x").commands.at(0));
  ASSERT_TRUE(rm.has_value());
  EXPECT_EQ(rm->args, (std::vector<std::string>{"-rf", "~/build", "/tmp/x"}));
  const auto find = home.relocated(parse_sh_new("find . -name x -delete").commands.at(0));
  ASSERT_TRUE(find.has_value());
  EXPECT_EQ(find->args.front(), "~/.");
  EXPECT_FALSE(home.relocated(parse_sh_new("rm -rf /tmp/x").commands.at(0)).has_value());
  EXPECT_FALSE(home.relocated(parse_sh_new("ls build").commands.at(0)).has_value());
  EXPECT_FALSE(after("cd build").relocated(parse_sh_new("rm -rf x").commands.at(0)).has_value());
}

}  // namespace
}  // namespace remote::danger
