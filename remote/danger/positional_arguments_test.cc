#include "remote/danger/positional_arguments.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace remote::danger {
namespace {

using Lines = std::vector<std::string>;

TEST(PositionalArguments, ArgumentsTakeTheWordsOfEachListBeforeThem) {
  struct Case {
    std::string text;
    std::vector<std::string> given;
    Lines want;
  };
  const Case cases[] = {
      {"set -- -rf ~; rm \"$@\"", {}, {"rm -rf ~"}},
      // Each number takes its own word; one past the list takes none.
      {"set -- a 'b c'; cp \"$2\" \"$1\" \"$3\" x", {}, {"cp 'b c' a x"}},
      // A pattern stays one, a '$' expands, a set after it reaches nothing;
      // one that always runs leaves its words alone.
      {"set -- /* \"$HOME\"; ls \"$@\"; set -- x; cat $*", {}, {"cat x", "ls /* \"$HOME\""}},
      {"rm \"$@\"", {"sh", "-rf", "~/x"}, {"rm '-rf' ~'/x'"}},
      {"set -- x; rm \"$@\"", {"sh", "-rf", "~"}, {"rm x"}},
      // A "set --" of parameters takes each list before it.
      {"set -- a; set -- -x \"$1\"; ls \"$@\"", {}, {"ls -x \"$1\"", "ls -x a"}},
      // One that may not run, may fail, runs in another process or may be
      // another command leaves the lists before it too.
      {"set -- -rf ~; if x; then set -- a; fi; rm \"$@\"", {}, {"rm -rf ~", "rm a"}},
      {"set -- -rf ~; x && set -- a; rm \"$@\"", {}, {"rm -rf ~", "rm a"}},
      {"set -- -rf ~; set -- a | cat; rm \"$@\"", {}, {"rm -rf ~", "rm a"}},
      {"set -- -rf ~; set -- a & rm \"$@\"", {}, {"rm -rf ~", "rm a"}},
      {"set -- -rf ~; env set -- a; rm \"$@\"", {}, {"rm -rf ~", "rm a"}},
      {"set -- -rf ~; set -Q -- a; rm \"$@\"", {}, {"rm -rf ~", "rm a"}},
      {"set -- -rf ~; set $o a; rm \"$@\"", {}, {"rm \"$o\" a", "rm -rf ~"}},
      {"set -- -rf ~; set() { :; }; set -- a; rm \"$@\"", {}, {"rm -rf ~", "rm a"}},
      {"set -- -rf ~; enable -n set; set -- a; rm \"$@\"", {}, {"rm -rf ~", "rm a"}},
      {"set -- -rf ~; echo $(set -- a); rm \"$@\"", {}, {"rm -rf ~", "rm a"}},
      // Unquoted, a word with blanks splits into fields, each still quoted;
      // a blank at its ends leaves no empty one. A parameter the text uses
      // unquoted anywhere is read as split wherever it stands.
      {"set -- 'a b' \" c \"; rm $1 ${2}", {}, {"rm 'a' 'b' 'c'"}},
      {"set -- 'a b'; rm \"$1\"; cp \"$2\" \"$1\" x", {}, {"cp 'a b' x", "rm 'a b'"}},
      {"set -- 'a b'; rm \"$1\"; cp $1 x", {}, {"cp 'a' 'b' x", "rm 'a' 'b'"}},
      {"rm $@", {"sh", "-rf /", "~/x y"}, {"rm '-rf' '/' ~'/x' 'y'"}},
      {"set -- '$a b'; rm $1", {}, {"rm \"$a\" \"b\""}},
      // No list, or no parameter among the arguments: nothing.
      {"rm -rf \"$@\"", {}, {}},
      {"set -- a; rm -rf b", {}, {}},
  };
  for (const Case& c : cases) {
    const ArgumentLines got = parameters_as_arguments(c.text, c.given);
    EXPECT_EQ(got.lines, c.want) << c.text;
    EXPECT_FALSE(got.everything) << c.text;
  }
}

// Past 64 lists, or past the budget for what is spelled out, a parameter
// may be any word of any list, so a later "set --" and the command that
// takes it are still read; past a second budget the line may give any
// command any words, and what was spelled stays bounded by the text's size.
TEST(PositionalArguments, PastTheCapsEveryWordStandsForEachParameter) {
  std::string lists;
  for (int k = 0; k < 70; ++k) lists += "[ -f x ] && set -- a" + std::to_string(k) + "; ";
  const ArgumentLines many =
      parameters_as_arguments(lists + "[ -f y ] && set -- -x /srv; ls \"$2\"", {});
  EXPECT_FALSE(many.everything);
  ASSERT_EQ(many.lines.size(), 1u);
  EXPECT_TRUE(many.lines[0].starts_with("ls ")) << many.lines[0];
  EXPECT_TRUE(many.lines[0].contains(" -x ") && many.lines[0].contains(" /srv")) << many.lines[0];
  // Lists each of which replaces the one before never pile up.
  std::string replaced;
  for (int k = 0; k < 70; ++k) replaced += "set -- a" + std::to_string(k) + "; ";
  EXPECT_EQ(parameters_as_arguments(replaced + "set -- -x /srv; ls \"$2\"", {}).lines,
            Lines{"ls /srv"});

  std::string growing = "set -- x;";
  for (int k = 0; k < 10; ++k) growing += " set -- \"$@\" \"$@\" \"$@\" \"$@\";";
  const ArgumentLines grown = parameters_as_arguments(growing + " set -- -y /srv; ls \"$@\"", {});
  EXPECT_FALSE(grown.everything);
  ASSERT_FALSE(grown.lines.empty());
  EXPECT_TRUE(std::ranges::any_of(grown.lines, [](const std::string& line) {
    return line.contains(" -y ") && line.contains(" /srv");
  }));

  std::string text = "set --";
  for (int k = 0; k < 500; ++k) text += " w" + std::to_string(k);
  text += ";";
  // A command is spelled once, however often it stands in the text.
  std::string same = text;
  for (int k = 0; k < 500; ++k) same += " rm \"$@\" x;";
  const ArgumentLines once = parameters_as_arguments(same, {});
  EXPECT_FALSE(once.everything);
  size_t bytes = 0;
  for (const std::string& line : once.lines) bytes += line.size();
  EXPECT_LE(bytes, 40 * same.size() + 136 * 1024);
  // Past the second budget: any command may get any words.
  std::string distinct = text;
  for (int k = 0; k < 500; ++k) distinct += " p" + std::to_string(k) + " \"$@\";";
  const ArgumentLines wide = parameters_as_arguments(distinct, {});
  EXPECT_TRUE(wide.everything);
  EXPECT_TRUE(wide.lines.empty());
}

}  // namespace
}  // namespace remote::danger
