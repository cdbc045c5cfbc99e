/*
 * Defines the commands and options of orvo and turns a parsed command line into typed values.
 * make_tree builds the tree, parse_cli runs the parser over it, and read_command and
 * read_chat_flags copy the matches into the structs by id. Those ids are plain strings written
 * once in the tree and once in the readers, and nothing but their spelling ties them together.
 * parse_cli leaves the mode, format and resume texts as typed; check_mode, check_format and
 * check_resume are separate steps that judge them.
 */
#include "app/cli.h"

#include <charconv>

#include "base/utf8.h"

namespace orvo {
namespace {

using argparse::Arg;
using argparse::Command;
using argparse::Kind;
using argparse::Matches;

constexpr const char* kAllowHelp =
    "허용 목록에 더할 명령의 앞부분(예: --allow \"mvn test\"). allow 단계에서 씁니다";
constexpr const char* kNameHelp = "화면에 보일 컴퓨터 이름(기본: 호스트 이름)";

// The id is given apart from the long name because the two can differ: --allow-external is read
// back as "allow_external".
Arg flag(std::string id, std::string long_name, std::string help, char short_name = 0) {
  Arg a;
  a.kind = Kind::Flag;
  a.long_name = long_name;
  a.id = std::move(id);
  a.short_name = short_name;
  a.help = std::move(help);
  return a;
}

Arg value(std::string long_name, std::string value_name, std::string help, char short_name = 0,
          Kind kind = Kind::Value) {
  Arg a;
  a.kind = kind;
  // The id is the long name, so --print is read back as "print" whatever the field it ends up in
  // is called. This copy must come before the next line moves the string away.
  a.id = long_name;
  a.long_name = std::move(long_name);
  a.value_name = std::move(value_name);
  a.help = std::move(help);
  a.short_name = short_name;
  return a;
}

Arg positional(std::string id, std::string value_name, std::string help, bool required = false) {
  Arg a;
  a.kind = Kind::Positional;
  a.id = std::move(id);
  a.value_name = std::move(value_name);
  a.help = std::move(help);
  a.required = required;
  return a;
}

// Accepted on the command line but left out of the help and the usage.
Arg hidden_yes() {
  Arg a = flag("yes", "yes", "");
  a.hidden = true;
  return a;
}

// Shared by the root command and by `chat`, so that read_chat_flags can read the matches of
// either. The order here is the order of the rows in the help.
std::vector<Arg> chat_flags() {
  std::vector<Arg> v;
  v.push_back(
      flag("vm", "vm", "서버 내 가상 실행 환경에서 작업합니다(로컬 폴더를 연결하지 않습니다)"));
  v.push_back(value("project", "PROJECT",
                    "프로젝트 번호나 이름(숫자면 번호, 없으면 마지막에 쓴 것, 처음이면 선택합니다. "
                    "그룹 프로젝트는 번호로 엽니다)"));
  v.push_back(
      value("namespace", "NAMESPACE", "업무 영역 이름(기본: 마지막에 쓴 것, 처음이면 default)"));
  v.push_back(value("model", "MODEL", "모델 id(없으면 서버가 정한 내 기본값)"));
  v.push_back(
      value("mode", "MODE",
            "실행 권한: read | ask | allow | auto (기본 auto: 명령을 묻지 않고 실행합니다)"));
  // The List kind lets --allow be repeated, with the values kept in the order given; a second
  // --mode is an error.
  v.push_back(value("allow", "ALLOW", kAllowHelp, 0, Kind::List));
  v.push_back(value("name", "NAME", kNameHelp));
  v.push_back(
      value("print", "PROMPT",
            "비대화형: 이 질문 하나에 답만 내고 끝냅니다(진행은 표준 오류, 실패하면 exit 1)", 'p'));
  v.push_back(value("format", "형식", "-p 의 출력 형식: default | json(한 줄에 이벤트 하나)"));
  v.push_back(
      flag("continue", "continue", "이 폴더에서 한 이 프로젝트의 마지막 대화를 이어 갑니다", 'c'));
  Arg resume = value("resume", "대화 번호",
                     "대화 번호를 주면 그 대화를 잇고, 번호 없이 주면 이 폴더·프로젝트의 대화 "
                     "목록에서 선택합니다(터미널이 아니면 목록만 출력합니다)",
                     'r', Kind::OptionalValue);
  // --conv is stored under the id "resume", so giving both spellings counts as a repeat.
  resume.aliases = {"conv"};
  v.push_back(resume);
  v.push_back(hidden_yes());
  v.push_back(flag("allow_external", "allow-external",
                   "외부 모델로 질문과 작업 폴더의 파일 내용을 전송하는 것을 확인 없이 "
                   "허용합니다(-p, 파이프, 예약 실행에서 외부 모델을 사용할 때 필요)"));
  v.push_back(
      flag("plain", "plain", "전체 화면 대신 줄 단위로 씁니다(터미널이 아니면 언제나 줄 단위)"));
  return v;
}

Command sub(std::string name, std::string about, std::vector<Arg> args = {}) {
  Command c;
  c.name = std::move(name);
  c.about = std::move(about);
  c.args = std::move(args);
  return c;
}

// Help steps: every command gets -h/--help; the top level also -V/--version.
void add_help(Command& c, bool top) {
  Arg h;
  h.id = "help";
  h.kind = Kind::Help;
  h.long_name = "help";
  h.short_name = 'h';
  h.help = "도움말을 표시합니다";
  c.args.push_back(h);
  if (top) {
    Arg v;
    v.id = "version";
    v.kind = Kind::Version;
    v.long_name = "version";
    v.short_name = 'V';
    v.help = "버전을 표시합니다";
    c.args.push_back(v);
  }
  // The subcommands are called with top false, so -V exists only on the root and `orvo login -V`
  // is an unknown argument.
  for (auto& s : c.subs) add_help(s, false);
}

Command make_tree() {
  Command root;
  root.name = "orvo";
  root.version = kVersion;
  root.about =
      "Talvesk Orvo 클라이언트. 쓰는 법: cd <폴더> && orvo (그 폴더를 작업 폴더로 대화를 "
      "시작합니다)";
  root.long_about =
      "Talvesk Orvo 클라이언트.\n\n쓰는 법: cd <폴더> && orvo\n  그 폴더를 작업 폴더(로컬 작업 "
      "환경)로 잡고 바로 대화를 시작합니다. 로그인하지 않았으면 그 자리에서 서버 주소·아이디·"
      "비밀번호를 묻습니다.\n  orvo <폴더> 로 폴더를 줄 수도 있습니다. 폴더 이름이 아래 명령 "
      "이름(connect, login 등)과 같으면 orvo ./connect 처럼 씁니다.";
  // Makes the first word decide. `orvo connect` is the command, but in `orvo --plain status` the
  // option has already closed the command names, and status becomes the folder.
  root.args_conflict_with_subs = true;
  root.args.push_back(
      positional("folder", "폴더",
                 "작업 폴더(기본: 지금 폴더). 명령 이름과 같은 폴더는 ./connect 처럼 씁니다"));
  for (auto& a : chat_flags()) root.args.push_back(a);

  root.subs.push_back(sub(
      "login",
      "서버에 아이디·비밀번호로 로그인합니다(비밀번호는 화면에 보이지 않고 저장하지 않습니다)",
      {positional("server", "SERVER",
                  "서버 주소(예: https://orvo.example.com). 없으면 ORVO_SERVER, 설치할 때 적어 둔 "
                  "기본 서버 순으로 씁니다"),
       value("id", "ID", "아이디(없으면 묻습니다)"),
       flag("password_stdin", "password-stdin",
            "비밀번호를 표준 입력 첫 줄에서 읽습니다(스크립트용)"),
       flag("insecure_http", "insecure-http",
            "이 컴퓨터(loopback)가 아닌 http 서버를 허용합니다(비밀번호·명령·출력이 평문으로 "
            "전송됩니다)")}));
  root.subs.push_back(sub("logout", "로그아웃하고 저장한 세션을 삭제합니다"));
  root.subs.push_back(sub("status", "로그인 상태와 연결되어 있는 내 러너를 표시합니다"));
  root.subs.push_back(sub(
      "connect",
      "폴더 하나를 로컬 작업 환경으로 서버에 연결합니다(연결되어 있는 동안 받은 일을 한 줄씩 "
      "표시합니다)",
      {positional("folder", "FOLDER", "대상 폴더(기본: 지금 폴더)"),
       value("mode", "MODE",
             "실행 권한: read(읽기 전용) | ask(실행 전 승인) | allow(허용 목록 자동 실행) | "
             "auto(전체 자동 실행, 기본)"),
       value("allow", "ALLOW", kAllowHelp, 0, Kind::List), value("name", "NAME", kNameHelp),
       hidden_yes(),
       flag("ide", "ide",
            "IDE 확장이 띄울 때: 세션은 표준 입력 첫 줄로 받고(파일에 두지 않습니다), 알림은 한 "
            "줄 JSON 으로 보냅니다")}));
  root.subs.push_back(sub(
      "upload",
      "폴더 사본을 서버로 업로드해 분석합니다(버전 관리·도구 폴더, 비밀 파일, 큰 파일, 무시 "
      "파일은 제외하고, 업로드 전에 확인)",
      {positional("folder", "FOLDER", "업로드할 폴더(기본: 지금 폴더)"),
       value("project", "PROJECT",
             "프로젝트 번호나 이름(숫자면 번호, 이름이 없으면 개인 프로젝트로 생성합니다). 빼면 "
             "터미널에서 선택합니다"),
       value("namespace", "NAMESPACE", "업무 영역 이름(기본 default)"),
       value("name", "NAME", kNameHelp), flag("yes", "yes", "확인을 건너뜁니다"),
       flag("list", "list", "업로드할 파일과 뺀·가린 파일을 모두 표시합니다")}));
  {
    Command chat =
        sub("chat",
            "터미널에서 대화합니다. 폴더에서 띄우면 그 폴더를 로컬 작업 환경으로 같이 "
            "연결합니다",
            {positional("folder", "FOLDER", "로컬 작업 환경으로 연결할 폴더(기본: 지금 폴더)")});
    for (auto& a : chat_flags()) chat.args.push_back(a);
    root.subs.push_back(chat);
  }
  {
    // Required and integer together mean that the parser has already refused a missing or
    // malformed number before read_command looks at it.
    Arg id = positional("id", "ID", "삭제할 대화 번호(orvo -r로 목록을 봅니다)", true);
    id.integer = true;
    root.subs.push_back(sub(
        "delete",
        "내 대화를 목록과 검색에서 삭제합니다(다른 단말에서 만든 대화도 삭제할 수 있고, 진행 중인 "
        "대화는 삭제할 수 없습니다)",
        {id, value("project", "PROJECT", "프로젝트 번호나 이름(빼면 이 폴더에서 정합니다)"),
         value("namespace", "NAMESPACE", "업무 영역 이름(기본 default)"),
         flag("yes", "yes", "확인을 건너뜁니다")}));
  }
  root.subs.push_back(
      sub("update", "연결한 서버에 새 버전이 있으면 바뀐 점을 표시하고 확인한 뒤 업데이트합니다",
          {flag("check", "check", "확인만 하고 바꾸지 않습니다"),
           flag("yes", "yes", "확인을 건너뜁니다")}));
  root.subs.push_back(sub("limits", "로컬 작업 환경에서 못 하는 일과 우회 방법",
                          {flag("markdown", "markdown", "문서용 표(markdown)")}));
  root.subs.push_back(sub("env", "서버 내 가상 실행 환경과 로컬이 무엇이 다른지 표시합니다"));
  {
    // Hidden, so it appears neither in the help of the root nor in its usage. Because a subcommand
    // is required, a bare `device` ends with its help page and code 2.
    Command device = sub("device", "");
    device.hidden = true;
    device.sub_required = true;
    device.subs.push_back(sub("proof", ""));
    root.subs.push_back(device);
  }
  // Must come last: it walks the finished tree, and a command added after it would have no -h.
  add_help(root, true);
  return root;
}

// An option given with an empty value yields an empty string, not nullopt; check_resume relies on
// that difference.
std::optional<std::string> opt(const Matches& m, std::string_view id) {
  if (const std::string* v = m.value(id)) return *v;
  return std::nullopt;
}

ChatFlags read_chat_flags(const Matches& m) {
  ChatFlags f;
  f.vm = m.flag("vm");
  f.project = opt(m, "project");
  // Stays empty when not given, unlike upload and delete below, which fill in "default"
  // themselves.
  f.namespace_name = opt(m, "namespace").value_or("");
  f.model = opt(m, "model");
  f.mode = opt(m, "mode");
  f.allow = m.list("allow");
  f.name = opt(m, "name");
  f.prompt = opt(m, "print");
  f.format = opt(m, "format").value_or("default");
  f.cont = m.flag("continue");
  f.resume = opt(m, "resume");
  f.yes = m.flag("yes");
  f.allow_external = m.flag("allow_external");
  f.plain = m.flag("plain");
  return f;
}

// Maps the name of the matched subcommand to its struct. The last return takes every name not
// listed before it, which in this tree is only `device`; a new subcommand needs its own branch
// above, or it would come out as DeviceProofCmd.
Commands read_command(const std::string& name, const Matches& m) {
  if (name == "login")
    return LoginCmd{opt(m, "server"), opt(m, "id"), m.flag("password_stdin"),
                    m.flag("insecure_http")};
  if (name == "logout") return LogoutCmd{};
  if (name == "status") return StatusCmd{};
  if (name == "connect")
    return ConnectCmd{opt(m, "folder"), opt(m, "mode").value_or("auto"),
                      m.list("allow"),  opt(m, "name"),
                      m.flag("yes"),    m.flag("ide")};
  if (name == "upload")
    return UploadCmd{opt(m, "folder"), opt(m, "project"), opt(m, "namespace").value_or("default"),
                     opt(m, "name"),   m.flag("yes"),     m.flag("list")};
  if (name == "chat") return ChatCmd{opt(m, "folder"), read_chat_flags(m)};
  if (name == "delete") {
    DeleteCmd d;
    // The pointer is not null here, because the parser fails when the required id is missing.
    std::string_view id = *m.value("id");
    // The parser accepts "+42" and keeps the plus, which from_chars would refuse, so it is cut off
    // again. The range was checked there as well.
    if (!id.empty() && id[0] == '+') id.remove_prefix(1);
    std::from_chars(id.data(), id.data() + id.size(), d.id);
    d.project = opt(m, "project");
    d.namespace_name = opt(m, "namespace").value_or("default");
    d.yes = m.flag("yes");
    return d;
  }
  if (name == "update") return UpdateCmd{m.flag("check"), m.flag("yes")};
  if (name == "limits") return LimitsCmd{m.flag("markdown")};
  if (name == "env") return EnvCmd{};
  return DeviceProofCmd{};
}

}  // namespace

// The tree is built on the first call and kept for the rest of the process, so the reference stays
// valid.
const argparse::Command& build_cli() {
  static const Command tree = make_tree();
  return tree;
}

ParseResult parse_cli(std::vector<std::string> args) {
  // Only the first word after the program name counts. "orvo help status" becomes "orvo status
  // --help", and a bare "orvo help" becomes "orvo --help". A folder called help has to be written
  // ./help.
  if (args.size() >= 2 && args[1] == "help") {
    args.erase(args.begin() + 1);
    args.push_back("--help");
  }
  std::vector<std::string> words;
  // Drops the program name. An empty argument list is parsed like a call without words.
  if (!args.empty()) words.assign(args.begin() + 1, args.end());
  argparse::Outcome o = argparse::parse(build_cli(), words);
  ParseResult r;
  // Help and version requests arrive here too, with code 0. cli stays empty, which tells the
  // caller to show the exit text instead.
  if (!o.ok) {
    r.exit = std::move(o.exit);
    return r;
  }
  Cli cli;
  // Since a root argument closes the command names, a matched command means that the folder and
  // flags read here are unset or at their defaults. The ones given to `chat` are in its ChatCmd.
  cli.folder = opt(o.matches, "folder");
  cli.flags = read_chat_flags(o.matches);
  if (o.matches.sub) cli.command = read_command(o.matches.sub_name, *o.matches.sub);
  r.cli = std::move(cli);
  return r;
}

Result<remote::Mode> check_mode(std::string_view word) {
  if (auto m = remote::parse_mode(word)) return *m;
  return fail("--mode 는 read, ask, allow, auto 중 하나입니다");
}

Result<OutputFormat> check_format(std::string_view value) {
  // Blanks around the word are ignored but case is not: "  json " passes and "JSON" is refused.
  const std::string_view v = utf8::trim(value);
  if (v.empty() || v == "default") return OutputFormat::Plain;
  if (v == "json") return OutputFormat::JsonLines;
  return fail("--format 은 default 나 json 입니다(" + std::string(v) + " 는 모릅니다)");
}

// Not given yields the default ResumeChoice, a blank value asks for the list, and anything else
// must be a number above zero.
Result<ResumeChoice> check_resume(const std::optional<std::string>& value) {
  if (!value) return ResumeChoice{};
  const std::string_view v = utf8::trim(*value);
  if (v.empty()) return ResumeChoice{ResumeKind::ChooseFromList, 0};
  std::string_view digits = v;
  bool negative = false;
  if (digits[0] == '+' || digits[0] == '-') {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  int64_t n = 0;
  // A sign with nothing after it has no digits and is refused. The loop then lets only ASCII
  // digits through, so "1.5" and "+-3" fail as well.
  bool ok = !digits.empty();
  for (char ch : digits) ok = ok && ch >= '0' && ch <= '9';
  if (ok) {
    // Parse with the sign so that the most negative number does not overflow.
    const std::string text = (negative ? "-" : "") + std::string(digits);
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // Zero and negative numbers parse without an error and are turned down by the last test; a
    // number too large for 64 bits fails on the error code.
    ok = ec == std::errc() && p == text.data() + text.size() && n > 0;
  }
  // -r takes the next word as its value, so `orvo -r myfolder` ends up here; that is why the
  // message explains where the folder goes.
  if (!ok)
    return fail("-r 다음에는 대화 번호를 씁니다(" + std::string(v) +
                " 은 번호가 아닙니다). 폴더를 함께 주려면 orvo <폴더> -r 처럼 폴더를 앞에 씁니다");
  return ResumeChoice{ResumeKind::Conversation, n};
}

}  // namespace orvo
