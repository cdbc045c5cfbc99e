/*
 * Checks the read-only test against tables of command lines, one group per shell, and of bare
 * Python programs, each row with the answer it must get. Command rows run through expect_cases,
 * which hands them to command_only_reads; Python sources go straight to python_source_only_reads.
 * Most tables set a reading form beside a near spelling that writes, so a rule made too loose or
 * too strict shows up as a failing row.
 */
#include "remote/danger/read_only.h"

#include <gtest/gtest.h>

namespace remote {
namespace {

// `command` is the text after C++ has resolved its escapes, so \n in a row is a real line break
// and \" a plain quote.
struct Case {
  const char* command;
  bool reads;
};

// EXPECT_EQ lets the loop go on after a failure, so one run shows all the wrong rows. The rows
// share one source line, so the message has to name the shell and the command.
void expect_cases(Shell shell, std::initializer_list<Case> cases) {
  for (const Case& c : cases)
    EXPECT_EQ(command_only_reads(c.command, shell), c.reads)
        << shell_wire_name(shell) << ": " << c.command;
}

// A line passes only when all of its commands and redirect targets do: "ls | tee notes" fails for
// tee alone, and the rm inside $(...) counts although echo reads. "sudo cat" is judged by cat.
TEST(CommandOnlyReads, PosixProgramsAndRedirections) {
  // The bare "cp" and "rm -rf" guard the checks for an empty path list, which would otherwise pass
  // as all scratch. The two rows with ".." start with "/tmp/" but lead to /etc.
  expect_cases(Shell::Sh, {
                              {"cat a.txt | grep x", true},
                              {"ls -la && wc -l *.c; pwd", true},
                              {"for f in *.c; do head -n1 $f; done", true},
                              {"git log --oneline", true},
                              {"git --no-pager diff HEAD~1", true},
                              {"git commit -m x", false},
                              {"git -C other log", false},
                              {"sed -n 1p f", true},
                              {"sed -i s/a/b/ f", false},
                              {"sed -i.bak s/a/b/ f", false},
                              {"echo x > /tmp/out.txt", true},
                              {"ls 2>/dev/null", true},
                              {"echo x > out.txt", false},
                              {"echo x >> /tmp/../etc/x", false},
                              {"touch /tmp/../etc/x", false},
                              {"touch /tmp/a /var/tmp/b", true},
                              {"mkdir -p /tmp/x && cp a.txt /tmp/x/", true},
                              {"cp a.txt b.txt", false},
                              {"cp", false},
                              {"rm -f /tmp/x", true},
                              {"rm -f x", false},
                              {"rm -rf", false},
                              {"ls 2>&1 | tee /tmp/log", true},
                              {"make", false},
                              {"ls | tee notes", false},
                              {"echo $(rm -rf x)", false},
                              {"sudo cat /etc/hosts", true},
                              {"", false},
                          });
}

// Each program with a rule of its own has at least one row on the refusing side. For unzip the
// plain form is the refused one, since it extracts unless told to list.
TEST(CommandOnlyReads, PerProgramRules) {
  // In the awk row with "-v OFS=," the program is the word after that value; if the value were not
  // skipped, it would be tested in place of the program. "ls | xargs rm" is refused because rm
  // names no path in the line itself.
  expect_cases(Shell::Sh, {
                              {"find . -name '*.rs'", true},
                              {"find . -name '*.o' -delete", false},
                              {"find . -exec rm {} ;", false},
                              {"sort a.txt", true},
                              {"sort -o out.txt a.txt", false},
                              {"sort --output=x a", false},
                              {"uniq a.txt", true},
                              {"uniq in.txt out.txt", false},
                              {"curl -s https://x.test/api", true},
                              {"curl -o page.html https://x.test", false},
                              {"curl -X POST https://x.test", false},
                              {"curl --data-binary @f https://x.test", false},
                              {"unzip -l a.zip", true},
                              {"unzip a.zip", false},
                              {"docker ps -a", true},
                              {"docker compose logs web", true},
                              {"docker compose up -d", false},
                              {"docker rm x", false},
                              {"podman images", true},
                              {"docker-compose config", true},
                              {"docker-compose down", false},
                              {"awk '{print $1}' f", true},
                              {"awk -F: -v OFS=, '{print $1, $2}' /etc/passwd", true},
                              {"awk '{print > \"f\"}' x", false},
                              {"awk '{printf \"%s\", $0 >> \"log\"}' x", false},
                              {"awk 'BEGIN{system(\"rm x\")}'", false},
                              {"awk '{\"date\" | getline d}' f", false},
                              {"awk -f prog.awk x", false},
                              {"awk", false},
                              {"xargs", false},
                              {"ls | xargs cat", true},
                              {"ls | xargs rm", false},
                              {"node app.js", false},
                          });
}

// Spellings of the same writing options that the plain word lists would miss,
// and listing commands whose other forms change the repository.
TEST(CommandOnlyReads, WritingOptionSpellings) {
  // "-sSLo" and "-sSL" differ by the one letter that names an output file. In the cp row the last
  // word is a scratch path, so only "-t" shows that /etc is written. "git branch --unset-upstream"
  // has no name after "branch" and needs its own option test.
  expect_cases(Shell::Sh, {
                              {"sed --in-place=.bak s/a/b/ f", false},
                              {"find . -fprint0 out", false},
                              {"find . -fls out", false},
                              {"curl -sSLo out.html https://x.test", false},
                              {"curl -sSLO https://x.test/f.tgz", false},
                              {"curl -opage https://x.test", false},
                              {"curl --remote-name https://x.test/f", false},
                              {"curl -sSL https://x.test", true},
                              {"awk -fprog.awk x", false},
                              {"awk --source='BEGIN{system(\"id\")}' x", false},
                              {"cp -t /etc a.txt /tmp/x", false},
                              {"git branch -a", true},
                              {"git branch -D main", false},
                              {"git branch --unset-upstream", false},
                              {"git remote -v", true},
                              {"git remote add up https://x.test/r.git", false},
                              {"git reflog", true},
                              {"git reflog expire --all", false},
                              {"git diff --output=patch.txt", false},
                          });
}

// Python passes only with its program text in the line. A script file, a module after -m and a
// bare "python3" run code from elsewhere, and xargs adds words that cannot be seen.
TEST(CommandOnlyReads, PythonPrograms) {
  // "-Bc" checks that a cluster ending in c is read as -c, and "-X utf8" that the value is not
  // taken for a script. "python3 -c" has no program to test.
  expect_cases(Shell::Sh,
               {
                   {"python3 -c 'print(1)'", true},
                   {"python -u -c 'import json; print(json.load(open(\"a.json\")))'", true},
                   {"python3 -Bc 'print(2)'", true},
                   {"python3 -X utf8 -c 'print(3)'", true},
                   {"python3 -c 'open(\"o\", \"w\").write(\"x\")'", false},
                   {"python3 -c 'import subprocess; subprocess.run([\"ls\"])'", false},
                   {"python3 -c", false},
                   {"python3 script.py", false},
                   {"python3 -m http.server", false},
                   {"python3", false},
                   {"ls | xargs python3 -c 'print(1)'", false},
               });
}

// The commands around a here-document are judged too: the second row passes because cd, head and
// the ls after the closing line all read. In the third, "<<-" lets the closing END stand after a
// tab.
TEST(CommandOnlyReads, PythonHereDocuments) {
  // The two rows with $HOME differ only in the quotes of the delimiter, which decide whether the
  // shell changes the body. The row without a closing EOF must fail, as its body has no known end.
  // In the last row \x01 ends before the 'o', which is not a hex digit, so the command holds that
  // one control character.
  expect_cases(Shell::Sh, {
                              {"python3 - <<'EOF'\nprint(sum([1, 2]))\nEOF", true},
                              {"cd src && python3 - <<EOF | head -5\nprint('x')\nEOF\nls", true},
                              {"python3 - <<-\"END\"\n\tprint(1)\n\tEND", true},
                              // An unquoted delimiter lets the shell expand the body.
                              {"python3 - <<EOF\nprint('$HOME')\nEOF", false},
                              {"python3 - <<'EOF'\nprint('$HOME')\nEOF", true},
                              {"python3 - <<'EOF'\nopen('x', 'w').write('y')\nEOF", false},
                              {"python3 - <<'EOF'\nprint(1)\n", false},
                              {"cat <<'EOF'\nprint(1)\nEOF", false},
                              {"python3 - <<'EOF' <<'X'\nprint(1)\nEOF\nX", false},
                              // A first here-document that cannot be read leaves the
                              // whole line as written.
                              {"python3 - <<'A'\nprint(1)\nA\ncat <<<x", false},
                              // The marker of a checked body cannot be spelt by the command.
                              {"python3 '\x01orvo-py-heredoc-read'", false},
                          });
}

// These sources are given as Python would see them, with no shell quoting around them, so each row
// tests the word list or the reading of open calls alone.
TEST(PythonSourceOnlyReads, WriterWordsAndOpenCalls) {
  // The row with "(1, 2)" has an open call that never closes. "print(1, file=sys.stderr)" is
  // refused for the word "file=", although it only prints. The comment rows pass because a line
  // starting with '#' is dropped before the search, and the empty source passes because it holds
  // neither a writer word nor a call.
  const struct {
    const char* source;
    bool reads;
  } cases[] = {
      {"print(open('a.txt').read())", true},
      {"data = open(path, 'rb').read()", true},
      {"f = open('data.txt', mode='rt', encoding='utf-8', errors='replace', newline='')", true},
      {"f = open(name, 'r', buffering=1)", false},
      {"f = open('data.txt', 'w')", false},
      {"f = open('data.txt', 'r+')", false},
      {"f = open('data.txt', mode='data.txt')", false},
      {"f = open('data.txt', m)", false},
      {"f = open('')", false},
      // A quoted word of mode letters is taken for the mode.
      {"f = open('bat')", false},
      {"f = open('data.txt', (1, 2)", false},
      {"f = open(os.path.join('a', 'b'), 'r')", true},
      {"print('a,b', open('x, y').read())", true},
      {"# import subprocess\nprint(1)", true},
      {"   # os.remove(x)\nprint(2)", true},
      {"import Subprocess", false},
      {"df.to_csv('x')", false},
      {"print(1, file=sys.stderr)", false},
      {"eval('1')", false},
      {"import requests", false},
      {"", true},
  };
  // The source is printed on failure, since all the rows fail at this one line.
  for (const auto& c : cases) EXPECT_EQ(python_source_only_reads(c.source), c.reads) << c.source;
}

// Aliases are judged by the cmdlet as well as by the word typed: "sort CPU" passes on both counts,
// while "curl" and "sc" fail at the cmdlet list.
TEST(CommandOnlyReads, PowerShell) {
  // "git status" and "git push" go through the same git rule as in the POSIX tables. "& $cmd"
  // names its command only at run time. The two redirection rows differ in the target alone: $null
  // is a null device, out.txt a file.
  expect_cases(Shell::PowerShell, {
                                      {"Get-ChildItem | Select-Object Name", true},
                                      {"ls -Recurse | where Length -gt 10", true},
                                      {"Get-Content log.txt -Tail 5", true},
                                      {"Get-Content log.txt -Wait", false},
                                      {"Get-Process | Sort-Object CPU", true},
                                      {"Get-Process | sort CPU", true},
                                      {"Remove-Item x", false},
                                      {"Get-ChildItem > $null", true},
                                      {"Get-ChildItem > out.txt", false},
                                      {"Get-ChildItem | Out-File x.txt", false},
                                      {"curl https://x.test", false},
                                      {"sc x.txt hi", false},
                                      {"git status", true},
                                      {"git push", false},
                                      {"& $cmd", false},
                                      {"[IO.File]::ReadAllText('a')", false},
                                      {"", false},
                                  });
}

// "type" passes as a reading program and "ver" through the cmdlet list, while "dir" stands in
// neither and is refused.
TEST(CommandOnlyReads, Cmd) {
  // The quoted "NUL" checks that quotes are taken off and case is ignored before the target is
  // compared. "%CMD% x" has a program name that is known only once the variable is expanded.
  expect_cases(Shell::Cmd, {
                               {"type a.txt > nul", true},
                               {"type a.txt > \"NUL\"", true},
                               {"type a.txt > out.txt", false},
                               {"dir", false},
                               {"findstr /s foo *.c", true},
                               {"where git && ver", true},
                               {"del a.txt", false},
                               {"%CMD% x", false},
                           });
}

}  // namespace
}  // namespace remote
