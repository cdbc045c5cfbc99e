/*
 * Checks the splitter by comparing text: show renders each entry as program(arg,arg) and joins
 * entries with " ; ", so one string states a whole result. The written word is not part of that
 * string and has its own test, as do the Python names.
 */
#include "remote/shell/split_words.h"

#include <gtest/gtest.h>

namespace remote {
namespace {

std::string show(const std::vector<SplitCommand>& entries) {
  std::string out;
  for (const SplitCommand& e : entries) {
    if (!out.empty()) out += " ; ";
    out += e.program + "(";
    for (size_t i = 0; i < e.args.size(); ++i) out += (i ? "," : "") + e.args[i];
    out += ")";
  }
  return out;
}

TEST(SplitSimpleCommands, Table) {
  // The env row passes through several prefixes: env skips -u with HOME, then FOO=1; nice skips -n
  // and 5; the path that remains folds to python3. The last row separates its words with a
  // no-break space, which counts as white space.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"   ", ""},
      {";;", ""},
      {"ls -la && cd src; make", "ls(-la) ; cd(src) ; make()"},
      {"A=1 B=2 make all", "make(all)"},
      {"--opt=1 x", "--opt=1(x)"},
      {"sudo rm -rf x", "sudo(rm,-rf,x)"},
      {"env -u HOME FOO=1 nice -n 5 /usr/bin/Python3.EXE app.py", "python3(app.py)"},
      {"timeout 10 npm test", "npm(test)"},
      {"timeout -k 5 10 npm", "10(npm)"},
      {"echo $(whoami)", "echo($) ; whoami()"},
      {"echo \"a b\"", "echo(a,b)"},
      {"echo ${HOME}/x", "echo(${HOME}/x)"},
      {"{ ls; }", "ls()"},
      {"cat <in >out", "cat(<in,>out)"},
      {"if true; then ls; fi", "if(true) ; then(ls) ; fi()"},
      {"ls; env", "ls()"},
      {"make | nohup", "make()"},
      {"echo '' x", "echo(x)"},
      {"a`b`c", "a() ; b() ; c()"},
      {"command -v 12 git status", "git(status)"},
      {"ls\u00a0-l", "ls(-l)"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(show(split_simple_commands(text)), want) << text;
}

TEST(SplitSimpleCommands, KeepsTheWrittenWord) {
  const auto entries = split_simple_commands("C:\\Tools\\Git.exe status");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].program, "git");
  EXPECT_EQ(entries[0].written, "C:\\Tools\\Git.exe");
  EXPECT_EQ(split_simple_commands("env X=1 /usr/bin/Python3.EXE")[0].written,
            "/usr/bin/Python3.EXE");
  // Cutting the suffix leaves an empty name, yet the entry is still recorded, so index 0 exists.
  EXPECT_EQ(split_simple_commands(".exe x")[0].program, "");
}

TEST(IsPythonName, Table) {
  for (const char* yes : {"py", "python", "python3", "python3.12", "python.3"})
    EXPECT_TRUE(is_python_name(yes)) << yes;
  for (const char* no : {"pythonw", "python-3", "ipython", "", "pyt", "python3a"})
    EXPECT_FALSE(is_python_name(no)) << no;
}

}  // namespace
}  // namespace remote
