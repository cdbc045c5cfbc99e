#include "remote/danger/fork_bomb.h"

#include <gtest/gtest.h>

#include <utility>

namespace remote::danger {
namespace {

// A function that starts itself twice in a pipe or in the background, under
// any name and spacing, its body a brace group or a subshell; a function
// that calls itself once, or starts other programs, or a brace group or a
// subshell that is no function's body, is none.
TEST(ForkBomb, Cases) {
  const std::pair<const char*, bool> cases[] = {
      {":(){ :|:& };:", true},
      {":( ) {\n : | : &\n } ; :", true},
      {"bomb(){ bomb|bomb& };bomb", true},
      {"function f { f & f; }; f", true},
      {"f()\u00a0{ f | f & }", true},
      {"f()(f|f&);f", true},
      {":() ( : | : & ); :", true},
      {"function f ( f & f ); f", true},
      {"bash -c 'b()(b|b&);b'", true},
      {"f()( (f|f&) ); f", true},
      {"f(){ (f|f&) }; f", true},
      {"f(){ f; }; f", false},
      {"f(){ ls | grep x & }; f", false},
      {"{ f | f & }", false},
      {"ff(){ f | f & }", false},
      {"ls -la && git status", false},
      {"f()(f); f", false},
      {"f()(echo x | grep x &); f", false},
      {"(f|f&)", false},
      {"g()(f|f&); g", false},
      // The calls after the body's end are not in it.
      {"f()(f) | f & f", false},
      {"f(){ f; } | f & f", false},
      {"f()( (g) ) | f & f", false},
      // A ')' or '}' that closes nothing in the shell (a case pattern, a
      // quoted one) does not end the body.
      {"f()(case 1 in 1) f|f&;; esac);f", true},
      {"f()(: ')'; f|f&);f", true},
      {"f(){ : '}'; f|f& };f", true},
      // A word before the call (a reserved word, an assignment, a
      // redirection) is no part of the name called.
      {"f(){ time f | f & }; f", true},
      {"f(){ a=1 f | a=1 f & }; f", true},
      {"f()( 2>/dev/null f | f & ); f", true},
      {"f(){ if :; then f & f & fi; }; f", true},
      {"f(){ while :; do f & done; }; f", true},
      // "coproc" starts its command in the background without a '&'.
      {"f(){ coproc f; f; }; f", true},
      // A brace expansion that leaves the name alone is the name.
      {"f()({f,}|{f,}&);f", true},
      // Nor is a reserved word before the definition part of the name.
      {"if :; then f()(f|f&); f; fi", true},
      {"for i in 1; do f(){ f|f& }; f; done", true},
      // Any compound command can be a body.
      {"f() while :; do f & done; f", true},
      // A name that merely begins with "function" is the whole name.
      {"functionx(){ functionx|functionx& };functionx", true},
      // A letter beyond ASCII is part of the name, whatever bytes spell it
      // (U+00E0 is C3 A0).
      {"bash -c '\u00e0(){ \u00e0|\u00e0& };\u00e0'", true},
      {"bash -c 'b\u00e0()(b\u00e0|b\u00e0&);b\u00e0'", true},
      // A function that calls itself twice in turn, joined by "&&" or "||",
      // starts nothing in a pipe or in the background.
      {"fib() ( [ \"$1\" -le 1 ] && echo \"$1\" || "
       "echo $(( $(fib $(($1-1))) + $(fib $(($1-2))) )) ); fib 10",
       false},
      {"tmp() ( mkdir -p \"$tmp\" && cd \"$tmp\" && ls ); tmp", false},
      // A quoted '(' opens nothing: the calls after the body are not in it.
      {"smile() ( echo \":-(\" ); smile | cat & smile", false},
      {"f() ( echo \"(\" ); f | f &", false},
      // A line quoted within a quoted line is read too.
      {"sh -c \"bash -c 'f(){ f|f& };f'\"", true},
      // Redirections that name a descriptor start nothing in the background.
      {"f() { [ $1 -gt 0 ] && { f $(($1-1)) >&2; f $(($1-1)) <&0 &>/dev/null; }; }; f 3", false},
      // The name is the word the shell reads, quotes and escapes removed.
      {"f(){ 'f' | \\f & }; f", true},
      {"f(){ f\"\" | $'\\x66' & }; f", true},
      // A comment calls nothing, and a '}' that is an argument closes nothing.
      {"f(){ g | h & # f f\n}; f", false},
      {"f(){ echo }; f | f & }; f", true},
      // A loop over a list ends; one on a condition may not, even around it.
      {"walk() { for d in \"$1\"/*/; do walk \"$d\" & done; wait; }; walk .", false},
      {"f(){ until false; do for i in 1; do f & done; done; }; f", true},
      // A body that never closes reaches to the end of the line.
      {"f(){ f | f &", true},
      // A search for a script function's definition defines nothing.
      {"grep -rn \"function init(\" src/ | grep -v \"init(\" ; grep -c \"init(\" src/app.js",
       false},
  };
  for (const auto& [line, bomb] : cases) EXPECT_EQ(is_fork_bomb(line), bomb) << line;
}

// Functions call one another as a graph: a cycle through which the copies
// multiply (a call made twice, or from a loop) and whose bodies start
// processes beside themselves is a bomb, however each call names the
// function (another function, a variable, a positional parameter, eval, an
// alias, a brace expansion). A cycle that keeps one copy, or calls that form
// no cycle, are ordinary.
TEST(ForkBomb, CallsThroughOtherNames) {
  const std::pair<const char*, bool> cases[] = {
      {"a(){ b|b& }; b(){ a|a& }; a", true},
      {"a(){ b|b& }; b(){ c; }; c(){ a; }; a", true},
      // The doubling in one body, the process started in another.
      {"a(){ b & }; b(){ a; a; }; a", true},
      // A loop over two words makes the call twice.
      {"f(){ for i in 1 2; do f& done; };f", true},
      {"f(){ for i in 1; do f& done; };f", false},
      // So does a loop over words a brace list, a substitution, a split
      // value or the call's own words make, and a loop without an end.
      {"f(){ for i in {1,2}; do f& done; };f", true},
      {"f(){ for i in $(seq 2); do f& done; };f", true},
      {"x='1 2'; f(){ for i in $x; do f& done; };f", true},
      {"f(){ for i; do f \"$@\"& done; };f 1 2", true},
      {"f(){ for ((;;)); do f& done; };f", true},
      {"f(){ for i in {1..2}; do f& done; };f", true},
      {"f(){ for i in `seq 2`; do f& done; };f", true},
      {"f(){ for i in \"${a[@]}\"; do f& done; };a=(1 2);f", true},
      {"f(){ for i in ${x}; do f& done; };f", true},
      {"f(){ for i do f& done; };f 1 2", true},
      {"f(){ for i\ndo f& done; };f 1 2", true},
      {"f(){ for ((i=0;i<2;i++)); do f& done; };f", true},
      {"f(){ for i in \"1 2\"; do f& done; };f", false},
      {"f(){ for i in \"$(seq 2)\"; do f& done; };f", false},
      {"x=1; f(){ for i in $x; do f& done; };f", false},
      {"f(){ for i in {1,}; do f& done; };f", false},
      // Two calls that each lead back double as one call made twice; a
      // second call that leads nowhere does not.
      {"a(){ b|c& }; b(){ a; }; c(){ a; }; a", true},
      {"a(){ b|c& }; b(){ a; }; c(){ echo; }; a", false},
      {"f=b; b(){ $f|$f& }; b", true},
      {"b(){ local f=b; ${f}|${f}& }; b", true},
      {"for f in x b; do :; done; b(){ $f|$f& }; b", true},
      {"b(){ $1|$1& }; b b", true},
      {"b(){ \"$@\" | \"$@\" & }; b b", true},
      {"b(){ eval b\\|b\\&; }; b", true},
      {"f(){ eval eval f\\\\\\|f\\\\\\&; }; f", true},
      {"b(){ command eval 'b|b&'; }; b", true},
      {"alias c=b; b(){ c|c& }; b", true},
      {"alias c='b|b&'; b(){ c; }; b", true},
      {"f(){ {{f,},}|{{f,},}& }; f", true},
      {"f(){ {f,g}|{f,g}& }; f", true},
      // The function's own name as the shell keeps it, and a name a
      // builtin assigns, as an assignment does.
      {"f(){ $FUNCNAME|$FUNCNAME& }; f", true},
      {"f(){ \"${FUNCNAME[0]}\"|\"${FUNCNAME[0]}\"& }; f", true},
      {"f(){ read a <<< f; $a|$a& }; f", true},
      {"f(){ printf -v a f; $a|$a& }; f", true},
      {"f(){ e=eval; $e 'f|f&'; }; f", true},
      {"f(){ [ $1 -gt 0 ] && f $(($1-1)); }; f 3", false},
      {"a(){ ls | b; }; b(){ grep x; }; a", false},
      {"a(){ b|b& }; b(){ echo; }; a", false},
      {"a(){ b & }; b(){ a & }; a", false},
      {"run(){ \"$@\" & }; run sleep 1", false},
      {"parallel(){ \"$1\" & \"$2\" & wait; }; parallel make test", false},
      {"log(){ echo \"$@\" | tee -a x.log & }; build(){ log start; make; log done; }; build",
       false},
      // An alias is not read again inside its own text.
      {"alias ls='ls --color'; f(){ ls | grep x & ls; }; f", false},
      {"f=echo; b(){ $f|$f& }; b", false},
      // A variable the line never sets comes from the environment, where
      // the line's functions are not.
      {"b(){ $X|$X& }; b", false},
  };
  for (const auto& [line, bomb] : cases) EXPECT_EQ(is_fork_bomb(line), bomb) << line;
}

// A command word a substitution makes may call any function of the line;
// an eval of a positional parameter runs the words the function is handed
// as a line, whose calls and processes count as the body's own.
TEST(ForkBomb, CallsMadeAsTheLineRuns) {
  const std::pair<const char*, bool> cases[] = {
      {"b(){ $(echo b)|$(echo b)& }; b", true},
      {"b(){ `echo b`|`echo b`& }; b", true},
      {"b(){ \"$(echo b)\" | \"$(echo b)\" & }; b", true},
      {"b(){ eval \"$1\"; }; b 'b|b&'", true},
      {"b(){ eval \"$@\"; }; b 'b|b&'", true},
      {"b(){ eval $1; }; b b\\|b\\&", true},
      {"b(){ eval \"$1\"; }; $(echo b) 'b|b&'", true},
      {"b(){ eval \"$1\"; }; b \"$(echo 'b|b&')\"", true},
      {"bash -c 'b(){ $(echo b)|$(echo b)& }; b'", true},
      {"sh <<'E'\nb(){ eval \"$1\"; }; b 'b|b&'\nE", true},
      {"eval 'b(){ eval \"$1\"; }; b \"b|b&\"'", true},
      {"b(){ x=$(echo b) | b; }; b", false},
      {"f(){ x=$(date); echo \"$x\" | tee log & }; f", false},
      {"f(){ $(which python3) a.py | tee log; }; f", false},
      {"f(){ echo `date` | tee log & }; f; f", false},
      {"run(){ eval \"$1\"; }; run 'make | tee log'", false},
      {"run(){ eval \"$@\" & }; run make -j4", false},
      {"retry(){ eval \"$1\" || retry \"$1\"; }; retry 'curl -fsS x'", false},
      {"b(){ $1|$1& }; b 'b|b&'", false},
  };
  for (const auto& [line, bomb] : cases) EXPECT_EQ(is_fork_bomb(line), bomb) << line;
}

// What read, mapfile and printf -v put in a variable, the names FUNCNAME
// holds and a variable that holds "eval", next to the lines that use them
// for other commands.
TEST(ForkBomb, NamesBuiltinsAndFuncnameHold) {
  const std::pair<const char*, bool> cases[] = {
      {"f(){ read a < names; $a|$a& }; f", false},
      {"f(){ read a <<< ls; $a|$a& }; f", false},
      {"f(){ mapfile -t a <<< 'x f'; $a|$a& }; f", true},
      {"f(){ printf -v a ls; $a|$a& }; f", false},
      {"f(){ printf -va %s f; $a|$a& }; f", true},
      {"f(){ e=eval; $e 'ls|ls&'; }; f", false},
      {"f(){ e=eval; ${e} f\\|f\\&; }; f", true},
      {"f(){ echo \"$FUNCNAME\" | tee -a x.log & }; f; f", false},
      {"g(){ \"${FUNCNAME[1]}\" & \"${FUNCNAME[1]}\"; }; f(){ g; }; f", true},
      {"f(){ $FUNCNAMES|$FUNCNAMES& }; f", false},
      // A name a substitution prints, a read from a process, a name
      // reference and an indirection may be the function's own.
      {"f(){ $(echo $FUNCNAME)|$FUNCNAME& };f", true},
      {"read a < <(echo f); f(){ $a|$a& };f", true},
      {"declare -n a=b; b=f; f(){ $a|$a& };f", true},
      {"b=f; c=b; f(){ ${!c}|${!c}& };f", true},
      {"b=ls; c=b; f(){ ${!c}|${!c}& };f", false},
      {"read a <<E\nf\nE\nf(){ $a|$a& };f", true},
      {"declare -n a=b; b=ls; f(){ $a|$a& };f", false},
      {"c=b; f(){ ${!c}|${!c}& };f", false},
      {"f(){ read x < <(ls); $x | less; }; f", false},
      // An assignment to a name reference sets the variable it names; a
      // reference declared before its target is given; what read takes
      // from a file or a descriptor is not the file's name.
      {"declare -n a=b; a=f; f(){ $a|$a& };f", true},
      {"f(){ local -n a=b; a=f; $a|$a& };f", true},
      {"declare -n a; a=b; b=f; f(){ $a|$a& };f", true},
      {"echo f > n; read a < n; f(){ $a|$a& };f", true},
      {"read a <&3 3< <(echo f); f(){ $a|$a& };f", true},
      {"declare -n a=b; a=ls; f(){ $a|$a& };f", false},
      // The named variable itself holds what the reference is given, by a
      // default, a loop, a declaration or through a second reference.
      {"declare -n a=b; a=f; f(){ $b|$b& };f", true},
      {"declare -n a=b; : ${a:=f}; f(){ $b|$b& };f", true},
      {"declare -n a=b; for a in f; do :; done; f(){ $b|$b& };f", true},
      {"declare -n a=b; declare a=f; f(){ $b|$b& };f", true},
      {"declare -n a=c; declare -n c=b; a=f; f(){ $b|$b& };f", true},
      {"declare -n c=b; declare -n a=c; a=f; f(){ $b|$b& };f", true},
      {"declare -n a; a=b; a=f; f(){ $b|$b& };f", true},
      {"declare -n a=b; a=ls; f(){ $b|$b& };f", false},
      // An array's elements hold names as variables do.
      {"a=(f g); f(){ ${a[0]}|${a[0]}& };f", true},
      {"a[1]=f; f(){ ${a[1]}|${a[1]}& };f", true},
      {"a=(ls); f(){ ${a[0]}|${a[0]}& };f", false},
      {"a=(f); f(){ ${a[@]}|${a[@]}& };f", true},
      {"declare -n a; a=b; b=ls; f(){ $a|$a& };f", false},
  };
  for (const auto& [line, bomb] : cases) EXPECT_EQ(is_fork_bomb(line), bomb) << line;
}

// What another program prints names none of the line's functions: a name
// read from it, or a command word or an eval text it makes, is no call,
// however often it runs. What the line writes itself is read: the text an
// echo or printf substitution stands for, a here-document, an echo or
// printf read from or writing the file read; where the line makes echo its
// own, a substitution of it runs that.
TEST(ForkBomb, PrintedTextCallsOnlyWhereTheLineWritesIt) {
  const std::pair<const char*, bool> cases[] = {
      {"f() { read -r a < <(ps); echo $(( $a + 1 )); echo $(( $a + 2 )); }; f", false},
      {"f() { verA=$(($(echo \"$1\" | sed 's/x/y/'))); verB=$(($(echo \"$3\" | sed 's/x/y/'))); }; "
       "f 1 2 3",
       false},
      {"f(){ $(ps | head -1)|$(ps | head -1)& }; f", false},
      {"f(){ eval \"$(cat x)\" | eval \"$(cat x)\" & }; f", false},
      {"f(){ eval \"$1\"; }; f \"$(cat x)\"", false},
      {"ps > n; read a < n; f(){ $a|$a& };f", false},
      {"read a < <(echo ls); f(){ $a|$a& };f", false},
      {"f(){ echo \"$(echo hi)\" | tee -a log & }; f; f", false},
      {"eval \"$(echo 'f|f&')\"", false},
      // An assignment's value is not split into words.
      {"f(){ x=$(echo a f) & y=$(echo a f) & }; f", false},
      {"f(){ eval \"$(printf 'f|f&')\"; }; f", true},
      {"f(){ eval `echo 'f|f&'`; }; f", true},
      {"f(){ eval $(printf '%s|%s&' f f); }; f", true},
      {"f(){ a=$(echo f); $a|$a& }; f", true},
      {"f(){ read c < <(printf 'f\\n'); $c & $c & }; f", true},
      {"f(){ read a <<'E'\nf\nE\n$a|$a& };f", true},
      {"printf f > n; read a < n; f(){ $a|$a& };f", true},
      // read takes the first line, mapfile each.
      {"read a <<'E'\nls\nf\nE\nf(){ $a|$a& };f", false},
      {"mapfile -t a <<'E'\nls\nf\nE\nf(){ ${a[1]}|${a[1]}& };f", true},
      {"echo(){ f & f & }; f(){ x=$(echo); }; f", true},
      {"alias printf=f; f(){ x=$(printf x) & y=$(printf x) & }; f", true},
  };
  for (const auto& [line, bomb] : cases) EXPECT_EQ(is_fork_bomb(line), bomb) << line;
}

// Where what may call a function of the line is past what is read, the
// line may be a bomb: not refused, but asked about. That is a name a read
// takes from its own input or a descriptor, aliases or evals past the
// levels read, a variable's values past those kept, an indirection through
// a parameter, FUNCNAME above the caller, a substitution that prints more
// than it holds. Through a caller's FUNCNAME it surely is one.
TEST(ForkBomb, PastWhatIsReadItMayBeOne) {
  struct Case {
    const char* line;
    bool bomb;
    bool may_be;
  };
  const Case cases[] = {
      {"f(){ read -r c; $c & $c & }; f", false, true},
      {"f(){ lsblk -P | while read vars; do eval \"${vars}\"; done; }; f", false, true},
      {"alias a1=a2; alias a2=a3; alias a3=a4; alias a4=a5; alias a5=a6; alias a6=a7; "
       "alias a7=a8; alias a8=a9; alias a9=a10; alias a10=f; f(){ a1|a1& }; f",
       false, true},
      {"x1=f; x2=$x1; x3=$x2; x4=$x3; x5=$x4; x6=$x5; f(){ $x6|$x6& }; f", false, true},
      {"g(){ ${!1}|${!1}& }; x=g; g x", false, true},
      {"f(){ $(printf 'f %s ' 1 2 3 4 5 6 7 8 9 a b c d e g h i j k)|f& }; f", false, true},
      {"h(){ \"${FUNCNAME[2]}\" & \"${FUNCNAME[2]}\"; }; g(){ h; }; f(){ g; }; f", false, true},
      {"g(){ \"${FUNCNAME[1]}\" & \"${FUNCNAME[1]}\"; }; f(){ g; }; f", true, true},
      {"f(){ read -r c; $c | grep x; }; f", false, false},
      {"alias a1=a2; alias a2=a3; alias a3=a4; alias a4=a5; alias a5=a6; alias a6=a7; "
       "alias a7=a8; alias a8=a9; alias a9=a10; alias a10=f; f(){ a1; }; f",
       false, false},
  };
  for (const auto& [line, bomb, may_be] : cases) {
    EXPECT_EQ(is_fork_bomb(line), bomb) << line;
    EXPECT_EQ(may_be_fork_bomb(line), may_be) << line;
  }
}

}  // namespace
}  // namespace remote::danger
