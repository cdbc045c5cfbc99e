#include "remote/shell/parse_sh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <sstream>

#include <sys/stat.h>

#include <cstdio>

#include "remote/shell/reading_budget.h"
#include "testing/process.h"

namespace remote::danger {
namespace {

std::string parsed(std::string_view line) {
  return summarize(parse_sh_new(line));
}

struct Case {
  std::string line;
  std::string want;
};

void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(parsed(c.line), c.want) << "line: " << c.line;
}

TEST(ParseSh, SeparatorsQuotesAndRedirections) {
  expect_cases({
      {"a && b || c; d | e & f", "a() ; b() ; c() ; d() ; e() ; f()"},
      {"a |& b ;; c", "a() ; b() ; c()"},
      {"echo hi > out.txt", "echo(hi) > out.txt"},
      {"ls 2>/dev/null", "ls() > /dev/null"},
      {"make 2>&1 | tee log", "make() ; tee(log)"},
      {"echo x >&2; exec 3>&-", "echo(x)"},
      {"echo hi >> log 2>> err >| forced", "echo(hi) > log,err,forced"},
      {"ls &> all.log", "ls() > all.log"},
      {"echo a>b", "echo(a) > b"},
      {"echo 'a;b' a\\;b \"c d\"", "echo(a;b,a;b,c d)"},
      {"echo '' \"\" x''y", "echo(,,xy)"},
      {"echo \"a\\\"b\" \"$HOME\"", "echo(a\"b,$HOME)"},
      {"a\\\nb c", "ab(c)"},
      {"echo 'unclosed", "echo(unclosed)"},
      {"echo \"unclosed; rm x", "echo(unclosed; rm x)"},
      {"echo # a comment; rm x", "echo()"},
      {"echo \"# not a comment\" a#b", "echo(# not a comment,a#b)"},
      {"cat < in.txt", "cat()"},
      {"{ rm a; rm b; } > log", "rm(a) ; rm(b) > log"},
      {"(cd sub && make)", "cd(sub) ; make()"},
      {"echo hi >", "echo(hi)"},
      // A "${" reads on to its closing brace: what stands in it is the
      // word's. A '$' that is text, or ends "$$", opens nothing.
      {"echo ${X%@(a|b)} ${Y:-c;d}; e", "echo(${X%@(a|b)},${Y:-c;d}) ; e()"},
      {"echo ${X:-${Y%(z)}|a}|b", "echo(${X:-${Y%(z)}|a}) ; b()"},
      {"echo \\${x;y;}", "echo(${x) ; y()"},
      {"echo $${x;y;}", "echo($${x) ; y()"},
      {"echo \"$\"{x;y;}", "echo(${x) ; y()"},
      {"echo ${X:-{}; e", "echo(${X:-{}) ; e()"},
  });
}

// Up to its '}', what stands in a "${…}" is the word's; an unquoted
// default splits at its blanks, and its first word keeps the "${X:-", so
// that it reads as X's value too.
TEST(ParseSh, TheWordsAnExpansionMakes) {
  expect_cases({
      {"echo ${X:-a #}; e", "echo(${X:-a},#) ; e()"},
      {"echo ${X:-a >b}", "echo(${X:-a},>b)"},
      {"echo ${X:-a\nb}; e", "echo(${X:-a},b) ; e()"},
      {"echo x${X:-a  b}y z", "echo(x${X:-a},by,z)"},
      {"echo ${X:-a ${Y:-b c} d}", "echo(${X:-a},${Y:-b},c,d)"},
      {"echo ${X:-'a b' \"c d\"}", "echo(${X:-a b},c d)"},
      {"echo ${X:- a}", "echo(${X:-},a)"},
      {"echo ${X:-a '' b}", "echo(${X:-a},,b)"},
      {"echo ${X#a b} ${X/a b/c} ${X:?a b}", "echo(${X#a b},${X/a b/c},${X:?a b})"},
      {"echo \"${X:-a b}\"", "echo(${X:-a b})"},
      {"X=${Y:-a b} e; export Z=${Y:-c d}", "e() ; export(Z=${Y:-c d})"},
      {"[[ ${X:-a b} ]]", "[[(${X:-a b},]])"},
      {"echo X=${Y:-a b}", "echo(X=${Y:-a},b)"},
      {"echo ${X:-<(e)}", "e() ; echo(${X:-$(\u2026)})"},
      {"cat < ${X:-a b}; e", "cat() ; e()"},
      {"echo $(echo ${X:-a #)}); e", "echo(${X:-a},#)) ; echo($(\u2026)) ; e() !dyn"},
      {"echo $\\\n{X:-a b}", "echo(${X:-a},b)"},
  });
}

// "${ …; }" runs its commands up to the '}' that stands where a command
// may begin; "$${ " opens none.
TEST(ParseSh, ABraceAndABlankRunTheirCommands) {
  expect_cases({
      {"echo ${ a }; b; }", "a() ; b() ; echo($(\u2026)) !dyn"},
      {"echo \"x${ { a; }; }\"; e", "a() ; echo(x$(\u2026)) ; e() !dyn"},
      {"echo ${ a ${X}; }", "a(${X}) ; echo($(\u2026)) !dyn"},
      {"echo $${ a; }", "echo($${,a)"},
  });
}

TEST(ParseSh, KeywordsAssignmentsAndWrappers) {
  expect_cases({
      {"FOO=1 BAR=x/y make all", "make(all)"},
      {"x=1", ""},
      {"--opt=1 x", "--opt=1(x)"},
      {"sudo -u root rm -rf /tmp/x", "rm(-rf,/tmp/x)"},
      {"sudo env A=1 nice -n 5 rm -f x", "rm(-f,x)"},
      {"env -u HOME --chdir /tmp FOO=bar /usr/bin/Python3 app.py",
       "pushd(/tmp) ; python3(app.py) ; popd()"},
      // The folder a wrapper runs its command in reads as a pushd to it and
      // a popd after, each cluster and spelling of the option.
      {"env -iC a env --chdir=b sudo -D c rm x; ls",
       "pushd(a) ; pushd(b) ; pushd(c) ; rm(x) ; popd() ; popd() ; popd() ; ls()"},
      {"env -C d sh -c 'rm x'", "pushd(d) ; rm(x) ; popd()"},
      {"doas -- reboot", "reboot()"},
      {"timeout 10 npm test", "npm(test)"},
      {"timeout -s 9 10 curl u", "curl(u)"},
      {"nohup -- node server.js &", "node(server.js)"},
      {"time -p make; command -v git; builtin cd x", "make() ; git() ; cd(x)"},
      {"stdbuf -oL ionice -c3 taskset -c 1 grep x", "grep(x)"},
      {"if [ -f x ]; then rm x; fi", "[(-f,x,]) ; rm(x)"},
      {"if ! grep -q x f; then echo no; else echo yes; fi", "grep(-q,x,f) ; echo(no) ; echo(yes)"},
      {"! rm x && [ ! -f x ]", "rm(x) ; [(!,-f,x,])"},
      {"find . ! -name x \\! -type d", "find(.,!,-name,x,!,-type,d)"},
      {"while read l; do rm \"$l\"; done < list", "read(l) ; rm($l)"},
      {"for f in *.o; do rm $f; done", "for(f,in,*.o) ; rm($f)"},
      {"case $x in a) rm a;; esac", "case($x,in,a) ; rm(a) ; esac()"},
      {"f() { rm -rf x; }; f", "f() ; rm(-rf,x) ; f()"},
      {"exec 3>&1", ""},
      {"env", ""},
  });
}

// The shell reads a loop's head on over line breaks and comments to its
// "in"; a line break before any other word ends the command.
TEST(ParseSh, LineBreaksInALoopsHead) {
  expect_cases({
      {"for f\nin *.o; do rm $f; done", "for(f,in,*.o) ; rm($f)"},
      {"for f\n\n  # the objects\n in *.o\ndo rm $f; done", "for(f,in,*.o) ; rm($f)"},
      {"select f\nin a b; do rm $f; done", "select(f,in,a,b) ; rm($f)"},
      {"for f\ndo rm $f; done", "for(f) ; rm($f)"},
      {"for f\ninside x", "for(f) ; inside(x)"},
      {"echo for\nin x", "echo(for) ; in(x)"},
      {"'for' f\nin x", "for(f) ; in(x)"},
  });
}

TEST(ParseSh, XargsAndNestedShells) {
  expect_cases({
      {"find . -name '*.o' | xargs -0 rm -f", "find(.,-name,*.o) ; rm(-f)*"},
      {"ls | xargs -I {} -n 1 -P 4 cp {} dst", "ls() ; cp({},dst)*"},
      // A long option cut short, as getopt takes it, still takes its value.
      {"ls | xargs --delim ' ' --max-a 2 rm -f", "ls() ; rm(-f)*"},
      {"ls | xargs -0 -J % mv % dst", "ls() ; mv(%,dst)*"},
      // One whose value only follows '=' takes none from the next word.
      {"ls | xargs --max-l rm -rf", "ls() ; rm(-rf)*"},
      // watch and parallel hand their command to a shell as a script, and
      // run it themselves as well.
      {"watch --diff rm -rf x", "rm(-rf,x) ; rm(-rf,x)"},
      {"watch -x rm -rf x", "rm(-rf,x)"},
      {"cat urls | parallel -j 4 curl -O", "cat(urls) ; curl(-O,$1) ; curl(-O)*"},
      {"parallel 'gzip -k {}' ::: a", "gzip(-k,$1) ; gzip -k {}(:::,a)*"},
      {"parallel ::: 'rm a' 'rm b'", "rm(a) ; rm(b) ; :::(rm a,rm b)*"},
      {"sudo -iu bob 'rm a'", "rm(a) ; rm a()"},
      {"sudo -ui 'rm a'", "rm a()"},
      {"runuser -u bob -c 'rm a'", "rm(a)"},
      {"runuser -l bob -c 'rm a'", "rm(a)"},
      {"runuser -u pg psql -c 'rm a'", "psql(-c,rm a)"},
      // A user's shell started without a script reads its input.
      {"su - bob <<< 'rm a'", "rm(a) ; su(-,bob)"},
      {"runuser -l bob <<< 'rm a'", "rm(a) ; runuser(-l,bob)"},
      {"doas -u bob -s <<< 'rm a'", "rm(a)"},
      // env's split string after letters that take no value, or joined.
      {"env -vS 'rm a' b; env -iSrm", "rm(a,b) ; rm()"},
      {"env -uS 'rm a'", "rm a()"},
      {"sh <<< 'rm a'", "rm(a) ; sh()"},
      {"python3 - <<< 'rm a'", "python3(-)"},
      {"xargs", ""},
      {"bash -lc 'rm -rf build'", "rm(-rf,build)"},
      {"sh -c \"a; b\" && zsh -ec c", "a() ; b() ; c()"},
      {"/bin/dash -xc 'sudo rm x'", "rm(x)"},
      {"fish -c 'rm x'", "rm(x)"},
      {"bash build.sh", "bash(build.sh)"},
      {"bash -c", "bash(-c) !dyn !hidden"},
      {"bash --norc -c x", "x()"},
      {"bash --command x", "bash(--command,x)"},
      {"sudo bash -c 'bash -c \"rm -rf /\"'", "rm(-rf,/)"},
  });
}

// The pieces of each argument of the first cd or rm, forms split by " / ",
// pieces as kind:text in brackets.
std::string pieces_of_target(std::string_view line) {
  const ParsedCommand model = parse_sh_new(line);
  const auto it = std::ranges::find_if(model.commands, [](const SimpleCommand& c) {
    return c.program == "cd" || c.program == "rm";
  });
  if (it == model.commands.end()) return "(none)";
  const SimpleCommand& c = *it;
  std::string out;
  for (size_t k = 0; k < c.args.size(); ++k) {
    if (k > 0) out += ' ';
    const WordForms forms = arg_pieces(c, k);
    for (size_t f = 0; f < forms.size(); ++f) {
      if (f > 0) out += " / ";
      for (const WordPiece& p : forms[f])
        out += std::string("[") + "LPU"[static_cast<int>(p.kind)] + ":" + p.text + "]";
    }
  }
  return out;
}

// Each argument carries what the reader knows it may become: quotes read,
// braces made, and from a piece an outer shell filled in (which may be any
// text, quotes included) to the word's end, unknown; or that piece empty.
TEST(ParseSh, ArgumentsCarryTheirPieces) {
  const std::vector<Case> cases = {
      {"rm -rf ~/\"$X\"* '*' a{b,c}", "[L:-rf] [U:~][L:/][U:$X][P:*] [L:*] [L:ac] / [L:ab]"},
      {"cd $'a\\tb' 'c d'\\*", "[L:a\tb] [L:c d*]"},
      // Escapes as the shell applies them in $'…', not as echo does.
      {"cd $'\\e/\\cAx\\u00e9'", "[L:\x1b/\x01x\xc3\xa9]"},
      {"sh -c \"cd ~/'$X'\"", "[U:~][L:/][U:$X'] / [U:~][L:/]"},
      // A script's own parameters may be empty too.
      {"sh -c 'cd ~/\"$X\"'", "[U:~][L:/][U:$X] / [U:~][L:/]"},
      {"cd ~/\"$X\"", "[U:~][L:/][U:$X]"},
      {"eval \"cd '$X'/src\"", "[U:$X'/src] / [L:/src]"},
      // "$!" and "$-" may be empty; "$$", "$?" and "$#" are always digits.
      {"sh -c \"cd ~/'$!'\"", "[U:~][L:/][U:$!'] / [U:~][L:/]"},
      {"bash -c \"cd '$-'\"", "[U:$-'] / "},
      {"sh -c \"cd ~/'$$'\"", "[U:~][L:/$$]"},
      // find's action reads its words from the line too.
      {"find . -exec rm -rf \"$d\"/ {} +", "[L:-rf] [U:$d][L:/] [L:{}]"},
  };
  for (const Case& c : cases) EXPECT_EQ(pieces_of_target(c.line), c.want) << "line: " << c.line;
}

// A shell's script is kept with the words after it (its positional
// parameters, $0 first); xargs and find hand theirs on after them, find's
// in place of "{}".
TEST(ParseSh, ScriptsKeepTheirParameters) {
  using Words = std::vector<std::string>;
  const ParsedCommand direct = parse_sh_new("sudo bash -lc 'cp \"$1\" \"$2\"' copy a b");
  ASSERT_EQ(direct.scripts.size(), 1u);
  EXPECT_EQ(direct.scripts[0],
            (ShellScript{"cp \"$1\" \"$2\"", Words{"copy", "a", "b"}, false, 1}));

  const ParsedCommand found = parse_sh_new("find . -exec sh -c 'gzip \"$1\"' _ {} \\;");
  ASSERT_EQ(found.scripts.size(), 1u);
  EXPECT_EQ(found.scripts[0].parameters, (Words{"_", "$(\xE2\x80\xA6)"}));
  EXPECT_TRUE(found.scripts[0].handed);

  // Each nested script with the depth it was read at.
  const ParsedCommand nested = parse_sh_new("ls | xargs sh -c \"bash -c 'echo \\$0' x\"");
  ASSERT_EQ(nested.scripts.size(), 2u);
  EXPECT_EQ(nested.scripts[0], (ShellScript{"echo $0", Words{"x"}, false, 2, 1}));
  EXPECT_EQ(nested.scripts[1].parameters, Words{});
  EXPECT_TRUE(nested.scripts[1].handed);
  EXPECT_EQ(nested.scripts[1].depth, 1);

  // eval's code keeps the parameters the line has; the commands recorded
  // before a script's own are counted.
  const ParsedCommand evaluated = parse_sh_new("bash build.sh x; eval 'echo $1' \"$2\"");
  ASSERT_EQ(evaluated.scripts.size(), 1u);
  EXPECT_EQ(evaluated.scripts[0], (ShellScript{"echo $1 $2", Words{}, false, 1, 1, true}));

  // parallel's arguments are the parameters of its command, which holds
  // "$1" (or an expansion of it) where a replacement string stood; read
  // from its input they are handed on as xargs hands them; each stands as
  // "$1" in turn, not in a place of its own. A shell's
  // here-string is its script, the words after its options its
  // parameters, $0 the shell.
  const struct {
    const char* line;
    ShellScript script;
  } single[] = {
      {"parallel -I@ 'mv {//} @.{#}' ::: a/b ::: c",
       {"mv \"${1%/*}\" \"$1\".1", Words{"parallel", "a/b", "c"}, false, 1, 0, false, true}},
      {"ls | parallel gzip", {"gzip \"$1\"", Words{"parallel"}, true, 1, 1, false, true}},
      {"bash -s -- a b <<< 'cp \"$1\" \"$2\"'",
       {"cp \"$1\" \"$2\"", Words{"bash", "a", "b"}, false, 1}},
  };
  for (const auto& c : single) {
    const ParsedCommand model = parse_sh_new(c.line);
    ASSERT_EQ(model.scripts.size(), 1u) << c.line;
    EXPECT_EQ(model.scripts[0], c.script) << c.line;
    EXPECT_FALSE(model.hidden) << c.line;
  }
  EXPECT_TRUE(parse_sh_new("bash <<< \"$(cat f)\"").hidden);
  // A here-document's body, as the shell reading it gets it; its lines
  // read as data leave the shell asked about.
  const ParsedCommand document = parse_sh_new("bash -s a <<E\ncp \"\\$1\" $X\nE\nls");
  ASSERT_EQ(document.scripts.size(), 1u);
  EXPECT_EQ(document.scripts[0],
            (ShellScript{"cp \"$1\" $X\n", Words{"bash", "a"}, false, 1, 0, false, false, "bash"}));
  EXPECT_TRUE(document.hidden);
}

TEST(ParseSh, SubstitutionsAreParsedAndMarkDynamic) {
  expect_cases({
      {"echo $(rm -rf x)", "rm(-rf,x) ; echo($(…)) !dyn"},
      {"echo \"`id`\"", "id() ; echo($(…)) !dyn"},
      {"echo `a` b", "a() ; echo($(…),b) !dyn"},
      // Arithmetic of numbers alone stands for its value.
      {"echo $((1+2))", "echo(3) !dyn"},
      {"echo \"-$((x+2))\"", "echo(-$(…)) !dyn"},
      {"echo $(( $(nproc) * 2 ))", "nproc() ; $(…)(*,2) ; *(2) ; echo($(…)) !dyn"},
      {"echo $(( $(eval \"$x\") ))", "$x() ; eval($x) ; $(…)() ; echo($(…)) !dyn !hidden"},
      // So does the older bracket, in quotes too, where no shell that
      // takes it as text cuts it otherwise.
      {"echo $[1+2] \"x$[8#10]\" \"$[ 1 + 2 ]\"", "echo(3,x8,3) !dyn"},
      {"echo $[1; rm -rf x; ]", "echo($[1) ; rm(-rf,x) ; ]()"},
      {"echo $[ 1 ] $[x y]", "echo($[,1,],$[x,y])"},
      {"echo \"$[$(id)]\"", "id() ; echo($[$(…)]) !dyn"},
      {"echo $[1", "echo($[1)"},
      {"diff <(ls a) <(ls b)", "ls(a) ; ls(b) ; diff()"},
      {"echo $(ls", "ls() ; echo($(…)) !dyn"},
      {"echo \"$(echo ')')\" ok", "echo()) ; echo($(…),ok) !dyn"},
      {"x=$(curl -s u) && sh -c \"$x\"", "curl(-s,u) ; $x() !dyn !hidden"},
      {"echo pre$(a)post", "a() ; echo(pre$(…)post) !dyn"},
      {"echo $(a $(b $(c $(d $(e)))))",
       "d($(…)) ; c($(…)) ; b($(…)) ; a($(…)) ; echo($(…)) !dyn !hidden"},
      {"echo `", "echo($(…)) !dyn"},
  });
}

// A dirname of a plain path, or a realpath (a readlink -f) of one from the
// root or a home, stands for the folder it prints, in backquotes too, where a backslash
// escapes the backquotes of one nested; a folder with a blank stands so
// only in quotes, where it is not split.
TEST(ParseSh, SubstitutionsThatPrintAKnownFolder) {
  expect_cases({
      {"echo `dirname \\`dirname a/b/c\\``", "dirname(a/b/c) ; dirname(a/b) ; echo(a) !dyn"},
      {"echo \"$(dirname -- \"$HOME/x\")\"", "dirname(--,$HOME/x) ; echo(~) !dyn"},
      {"echo \"$(dirname \"$(realpath ~/x)\")\"", "realpath(~/x) ; dirname(~/x) ; echo(~) !dyn"},
      {"echo $(readlink -f ~/x) $(readlink ~/x) $(realpath --relative-to=. ~/x)",
       "readlink(-f,~/x) ; readlink(~/x) ; realpath(--relative-to=.,~/x) ; echo(~/x,$(…),$(…)) "
       "!dyn"},
      {"echo $(realpath x) \"$(dirname 'a b/c')\" $(dirname 'a b/c')",
       "realpath(x) ; dirname(a b/c) ; dirname(a b/c) ; echo($(…),a b,a,b) !dyn"},
  });
}

// A command word made of variables the line gives values runs what the
// values spell, split at blanks, as well as standing for a program only
// known at run time.
TEST(ParseSh, CommandWordsSpelledFromTheLinesValues) {
  expect_cases({
      {"e=ev; ${e}al 'rm x'", "rm(x) ; eval(rm x) ; ${e}al(rm x) !dyn !hidden"},
      {"e=eval; f=$e; $f 'rm x'", "rm(x) ; eval(rm x) ; $f(rm x) !dyn !hidden"},
      {"c='rm -f'; $c x", "rm(-f,x) ; $c(x) ; x() !dyn !hidden"},
      {"e=echo; $e rm x", "echo(rm,x) ; $e(rm,x) !dyn !hidden"},
      {"e=rm; xargs $e -f", "rm(-f)* ; $e(-f)* !dyn !hidden"},
      {"sh -c 'e=rm; $e x'", "rm(x) ; $e(x) !dyn !hidden"},
      {"$X -f y", "$x(-f,y) !dyn !hidden"},
  });
}

// A variable the line gives values, used whole and unquoted, is the words
// its values split into; quoted, or where nothing splits, it stays. An
// array gives its elements.
TEST(ParseSh, ValuesUsedUnquotedSplitIntoWords) {
  expect_cases({
      {"v='-f a'; rm $v ${v}", "rm(-f,a,-f,a)"},
      {"v='-f a'; rm \"$v\"", "rm($v)"},
      {"v=a; v='b c'; ls $v", "ls(a,b,c)"},
      {"X=${Y:-a b}; ls $X", "ls(${Y:-a b},a,b)"},
      {"v='a b'; case $v in *) ;; esac", "case($v,in,*) ; esac()"},
      // A script read again sees the line's values: eval's does.
      {"v='a b'; eval 'ls $v'", "ls(a,b) ; eval(ls $v)"},
      {"sh -c 'v=\"a b\"; ls $v'", "ls(a,b)"},
      {"a=(x 'y z'); ls \"${a[@]}\" ${a[0]}", "ls(x,y z,x,y,z)"},
      {"a=(ls -l); \"${a[@]}\"", "ls(-l) !dyn"},
      // A value made of another variable holds that one's value.
      {"v=-l; w=\"$v /\"; ls $w", "ls(-l,$v,/)"},
      {"v=\"$w\"; w=\"$v\"; ls $v", "ls($v)"},
  });
  // However long a value is, and however many the line gives, each is
  // read; past a bound on the words made the line cannot be read.
  const std::string pad(4000, 'x');
  std::string many;
  for (int k = 0; k < 20; ++k) many += "v=a; ";
  EXPECT_EQ(parsed("v='" + pad + " -f'; ls $v"), "ls(" + pad + ",-f)");
  EXPECT_EQ(parsed(many + "v='b c'; ls $v"), "ls(a,b,c)");
  std::string fields;
  for (int k = 0; k < 1000; ++k) fields += " f" + std::to_string(k);
  std::string spent = "v='" + fields + "'; ";
  for (int k = 0; k < 10; ++k) spent += "echo $v; ";
  EXPECT_FALSE(parse_sh_new(spent).hidden);
  const std::string uses = spent.substr(spent.find(';') + 1);
  EXPECT_TRUE(parse_sh_new(spent + uses + uses).hidden);
}

// A bare command word whose every piece may be empty makes no word where
// it is, and the next word is the command; a quoted one stays a word, and
// one that holds a value is that value.
TEST(ParseSh, ACommandWordThatMayBeNothingIsReadWithAndWithout) {
  expect_cases({
      {"$A rm x", "$a(rm,x) ; rm(x) !dyn !hidden"},
      {"\"$A\" rm x", "$a(rm,x) !dyn !hidden"},
      {"A=; \"$A\" rm x", "$a(rm,x) !dyn !hidden"},
      {"A=make; $A rm x", "make(rm,x) ; $a(rm,x) !dyn !hidden"},
      {"sudo $A ${B:-} rm x", "$a(${B:-},rm,x) ; ${b:-}(rm,x) ; rm(x) !dyn !hidden"},
      {"env -C d $A rm x", "pushd(d) ; $a(rm,x) ; rm(x) ; popd() !dyn !hidden"},
      {"$A -rf x", "$a(-rf,x) !dyn !hidden"},
  });
}

// A shell named by a variable still runs the script after its -c; the line
// stays dynamic and hidden because the program is only known at run time.
TEST(ParseSh, VariableShellWithScriptIsUnwrapped) {
  expect_cases({
      {"\"$SHELL\" -c 'rm -rf x'", "rm(-rf,x) !dyn !hidden"},
      {"$0 -c 'rm x'", "rm(x) !dyn !hidden"},
      {"sudo ${SHELL:-sh} -lc 'rm x'", "rm(x) !dyn !hidden"},
      {"$(which bash) -c 'rm x'", "which(bash) ; rm(x) !dyn !hidden"},
      {"$EDITOR notes.txt", "$editor(notes.txt) ; notes.txt() !dyn !hidden"},
      {"$X -c", "$x(-c) !dyn !hidden"},
  });
}

TEST(ParseSh, HereDocuments) {
  expect_cases({
      {"cat <<EOF\nrm -rf /\nEOF", "cat() ; rm(-rf,/) ; eof()"},
      {"cat <<EOF\n$(rm x)\nEOF\nls", "cat() ; rm(x) ; …() ; $(…)() ; eof() ; ls() !dyn"},
      {"cat > f <<EOF\n$HOME/bin\nEOF", "cat() ; bin() ; eof() > f !dyn"},
      // A quote left open in a body line does not hide what follows the body.
      {"cat <<'EOF' > notes.txt\nIt's here\nEOF\nrm -rf build",
       "cat() ; its here() ; eof() ; rm(-rf,build) > notes.txt"},
      {"cat <<-\"END\" | sh\n\trm a\n\tEND\nls",
       "cat() ; sh() ; rm(a) ; end() ; ls() !dyn !hidden"},
      {"cat <<A <<B\na1\nA\nb1\nB\nc", "cat() ; a1() ; a() ; b1() ; b() ; c()"},
      {"cat <<EOF\r\nx\r\nEOF\r\ny", "cat() ; x() ; eof() ; y()"},
      {"cat <<EOF\nnever closed\nrm x", "cat() ; never(closed) ; rm(x)"},
      {"cat <<<\"$x\"; rm y", "cat() ; rm(y)"},
      {"cat <<EOF; rm y\nbody\nEOF", "cat() ; rm(y) ; body() ; eof()"},
      // The usual commit-message form: the body of the here-document inside
      // $(…) may hold a lone apostrophe, and the commands after it stay visible.
      {"git commit -m \"$(cat <<'EOF'\nDon't panic\nEOF\n)\" && git push",
       "cat() ; dont panic() ; eof() ; git(commit,-m,$(…)) ; git(push) !dyn"},
  });
}

// The input file of '<' is passed over as a word: quotes keep together, a
// substitution in it still runs, and an operator right after it is read.
TEST(ParseSh, InputRedirectionWords) {
  expect_cases({
      {"cat < \"my file\" && rm x", "cat() ; rm(x)"},
      {"sort <in >out", "sort() > out"},
      {"cat < $(rm -rf x)", "rm(-rf,x) ; cat() !dyn"},
      {"cat < 'a b'; ls", "cat() ; ls()"},
      {"tee >(gzip > out.gz) < /dev/null", "gzip() ; tee() > out.gz"},
  });
}

TEST(ParseSh, ClosingParenSkipsQuotesAndHereDocuments) {
  auto chars = [](std::u32string_view s) { return std::vector<char32_t>(s.begin(), s.end()); };
  ClosingParen c = find_closing_paren(chars(U"a ')' (b) \")\") tail"), 0);
  EXPECT_EQ(c.inner, "a ')' (b) \")\"");
  EXPECT_EQ(c.end, 14u);
  c = find_closing_paren(chars(U"a (b"), 0);
  EXPECT_EQ(c.inner, "a (b");
  EXPECT_EQ(c.end, 4u);
  c = find_closing_paren(chars(U"cat <<E\n)'\nE\n) x"), 0);
  EXPECT_EQ(c.inner, "cat <<E\n)'\nE\n");
}

// A body is data: only an unquoted one's substitutions run, and a document
// no line closes holds the rest of the text.
TEST(ParseSh, WithoutHereDocumentBodies) {
  const std::vector<Case> cases = {
      {"cat <<'E' && gzip x\nd=\nrm -fr \"$d\"\nE\nls", "cat <<'E' && gzip x\nls"},
      {"cat <<-E\n\ta $(date) `id` \\$(no)\n\tE\nls", "cat <<-E\ndate\nid\nls"},
      {"cat <<'A' <<B\na\nA\n$(b)\nB\nls", "cat <<'A' <<B\nb\nls"},
      {"cat <<'E'\n)\nrm -fr x", "cat <<'E'\n"},
      {"cat <<<'x'\nls", "cat <<<'x'\nls"},
      {"echo '<<E'\nls\nE", "echo '<<E'\nls\nE"},
      {"echo x # <<E\nls\nE", "echo x # <<E\nls\nE"},
  };
  for (const Case& c : cases) EXPECT_EQ(without_heredoc_bodies(c.line), c.want) << c.line;
}

TEST(IsAgentInstructionFile, Cases) {
  EXPECT_TRUE(is_agent_instruction_file("AGENTS.md"));
  EXPECT_TRUE(is_agent_instruction_file("'docs/Claude.MD'"));
  EXPECT_TRUE(is_agent_instruction_file("\"C:\\w\\agents.md\""));
  EXPECT_FALSE(is_agent_instruction_file("agents.md.bak"));
  EXPECT_FALSE(is_agent_instruction_file("readme.md"));
}

// The parser against a real shell: with stub programs on PATH that log their
// names, every program bash actually runs must be among the parsed commands.
TEST(ParseSh, ListsEveryProgramBashRuns) {
  const std::vector<std::string> stubs = {"alpha", "beta", "gamma", "delta", "omega"};
  testing_support::TempDir dir;
  const std::string log = dir.file("log");
  for (const std::string& name : stubs) {
    const std::string path =
        dir.write("bin/" + name, "#!/bin/sh\necho \"${0##*/}\" >> \"$STUB_LOG\"\n");
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
  }
  const std::vector<std::string> lines = {
      "alpha && beta || gamma; delta | omega & wait",
      "echo $(alpha) `beta` \"$(gamma \"$(delta)\")\"",
      "FOO=1 env BAR=2 alpha x; timeout 5 beta; nice -n 5 nohup gamma >/dev/null 2>&1",
      "printf 'a\\nb\\n' | xargs -n 1 alpha; echo x | xargs -I{} beta {}",
      "bash -c 'alpha; beta' && sh -c \"gamma $(delta)\"",
      "if alpha; then beta; else gamma; fi; for i in 1 2; do delta $i; done",
      "cat <<EOF\n$(alpha)\nEOF\nbeta",
      "cat <<'EOF'\ndon't\nEOF\nalpha",
      "x=$(cat <<'EOF'\nit's\nEOF\n) && alpha",
      "diff <(alpha) <(beta); tee >(gamma) </dev/null >/dev/null",
      "cat < \"$(alpha)\" 2>/dev/null; cat < 'no such' 2>/dev/null; beta",
      "{ alpha; beta; }; (gamma; delta) | omega",
      "x=$(alpha) && command beta; exec gamma",
      "\"$SHELL\" -c 'alpha; beta'",
      "bash -c '\"$0\" -c gamma' bash",
      "f() { alpha; }; f; case x in x) beta;; esac",
      "! alpha; time beta",
      // Comments, $'…' and here-documents.
      "true # it's a comment\nalpha",
      "true # <<'beta'\nbeta",
      "echo '# no comment' a#b; gamma # delta",
      "$'al\\x70ha'; $'\\142eta' x",
      "cat <<'omega'\nomega\ngamma",
      "cat <<EOF | bash\nalpha\nEOF\nbeta",
      "echo $(true # )'\n) ; delta",
      "timeout -s 9 10 alpha; ionice -c 3 beta; eval 'gamma; delta'",
      "trap 'omega' EXIT; env -S 'alpha x'",
  };
  for (const std::string& line : lines) {
    std::remove(log.c_str());
    testing_support::ProcessOptions options;
    options.cwd = dir.path();
    options.env["PATH"] = dir.file("bin") + ":/usr/bin:/bin";
    options.env["STUB_LOG"] = log;
    options.env["SHELL"] = "/bin/bash";
    options.timeout_seconds = 20;
    testing_support::run_process("/bin/bash", {"-c", line}, options);
    std::istringstream ran(testing_support::read_file(log));
    std::set<std::string> seen;
    for (const SimpleCommand& c : parse_sh_new(line).commands) seen.insert(c.program);
    int count = 0;
    for (std::string name; std::getline(ran, name); ++count)
      EXPECT_TRUE(seen.contains(name)) << "bash ran " << name << " unseen in: " << line;
    EXPECT_GT(count, 0) << "no stub ran for: " << line;
  }
}

TEST(ParseShKept, AVerdictSharesItsModelOfATextAndNothingOutlivesIt) {
  const std::string text = "cd /tmp && rm -rf x | tee log";
  std::weak_ptr<const ParsedCommand> left;
  {
    ReadingBudget verdict(text.size());
    const std::shared_ptr<const ParsedCommand> first = parse_sh_kept(text);
    EXPECT_EQ(*first, parse_sh_new(text));
    EXPECT_EQ(parse_sh_kept(text).get(), first.get());
    EXPECT_NE(parse_sh_kept(text + " ").get(), first.get());
    left = first;
  }
  // The verdict's store let go as it ended, and none is kept outside one.
  EXPECT_TRUE(left.expired());
  const std::shared_ptr<const ParsedCommand> outside = parse_sh_kept(text);
  EXPECT_NE(parse_sh_kept(text).get(), outside.get());
  EXPECT_EQ(*outside, parse_sh_new(text));
}

}  // namespace
}  // namespace remote::danger
