/*
 * Uploads a copy of a work folder to a project on the server for analysis, after showing the user
 * what would go. The folder is collected once for a preview, which yields the counts, the plan
 * hash and the file keys. Then the project is taken from the option or the menu, described and
 * confirmed. Only after that is the namespace posted and the folder sent, along with the preview's
 * hash and keys, so the transfer can be held to what was shown. Preview and transfer have to start
 * from the same collect options for this to work.
 */
#include "app/upload.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>

#include "base/utf8.h"
#include "chat/namespaces.h"
#include "chat/project_choice.h"
#include "client/client.h"
#include "client/own_secrets.h"
#include "folders/upload/collect.h"
#include "folders/upload/plan.h"
#include "folders/upload/progress.h"
#include "folders/upload/transfer.h"
#include "os/folders.h"
#include "os/host_name.h"
#include "remote/shell/unicode_text.h"
#include "remote/texts/display.h"
#include "remote/texts/skipped.h"
#include "runner/connect/attach.h"

namespace orvo::upload {
namespace {

namespace json = remote::json;

constexpr size_t kPreviewPaths = 5;
// The notice needs more files than this, so it starts at 5,000.
constexpr uint64_t kManyFiles = 4'999;
// A collection of this many candidates shows how far it got.
constexpr uint64_t kShownCollection = 1'000;

// The menu is written to standard output and answered on standard input, so it is of no use when
// either one is redirected.
bool both_terminals() {
  return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1;
}

// Neither Windows Terminal nor a named terminal program: an input method may
// be on, so the number keys answer too.
bool number_keys() {
  return std::getenv("WT_SESSION") == nullptr && std::getenv("TERM_PROGRAM") == nullptr;
}

std::string megabytes(uint64_t bytes) {
  char text[32];
  // Units of 1024 × 1024 bytes with one decimal: 1,572,864 bytes give 1.5, and a few thousand
  // bytes give 0.0.
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1048576.0);
  return text;
}

// The last part of the folder's path, cleaned for the terminal.
std::string folder_name(const std::string& folder) {
  // Both separators count, so /srv/work gives work. A path that ends in a separator gives an empty
  // name, which offers_folder_name turns down.
  const size_t slash = folder.find_last_of("/\\");
  return remote::clean_display_text(slash == std::string::npos ? folder : folder.substr(slash + 1));
}

bool only_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// The collection of the preview, its progress shown on a terminal. It keeps
// the key of every file that goes, so the transfer checks each file against
// what the user saw without collecting the folder once more first.
Result<UploadScan> preview_scan(const std::string& folder, bool list, CollectOptions options) {
  // The options came in by value, so what is set here stays with the preview and does not reach
  // the caller's options, which the transfer uses later.
  options.want_paths = list;
  options.want_keys = true;
  ProgressLine line(std::cout);
  if (::isatty(STDOUT_FILENO) == 1) {
    auto last = std::chrono::steady_clock::now();
    options.progress = [&line, &last](const CollectProgress& p) {
      if (p.candidates < kShownCollection) return;
      const auto now = std::chrono::steady_clock::now();
      if (now - last < std::chrono::milliseconds(100)) return;
      last = now;
      line.show("  살펴보는 중 " + remote::skipped::group_thousands(p.looked) + "/" +
                remote::skipped::group_thousands(p.candidates) + "개");
    };
  }
  Result<UploadScan> scan = collect_files(folder, options, discard_entry);
  // Cleared on failure as well, so the preview or the error message starts on an empty line.
  line.clear();
  return scan;
}

void print_preview(const std::string& folder_text, const UploadScan& scan, bool list) {
  std::cout << "올릴 폴더: " << remote::clean_display_line(folder_text) << "\n";
  std::cout << "  파일 " << scan.files << "개, " << megabytes(scan.bytes) << "MB\n";
  print_path_list(std::cout, "비밀 파일이라 업로드하지 않는 것", scan.secret_paths, list);
  print_path_list(std::cout, "내용에 비밀값 모양이 있어 빼는 것", scan.hit_paths, list);
  print_path_list(std::cout, "비밀값만 가린 사본으로 업로드하는 설정 파일", scan.masked_paths,
                  list);
  print_path_list(std::cout, "제외 대상 버전 관리·도구 폴더", scan.tool_dirs, list);
  if (list) {
    std::cout << "  올라갈 파일:\n";
    for (const std::string& p : scan.paths)
      std::cout << "    " << remote::clean_display_line(p) << "\n";
  }
  if (scan.binary + scan.links != 0)
    std::cout << "  뺀 것: 이진·빌드 결과 " << scan.binary << ", 링크 " << scan.links << "\n";
  const std::string note = remote::skipped::note_present(build_plan(scan));
  if (!note.empty()) std::cout << " " << note << "\n";
}

// The numbered menu: the folder's name as a new project when it may be one,
// then the projects; the answer picks one or names a project.
Result<std::string> ask_project(const client::Client& c, const std::string& folder) {
  const std::string name = folder_name(folder);
  std::vector<chat::ProjectRow> rows = ORVO_TRY(chat::list_projects(c));
  std::vector<std::string> choices;
  std::cout << "업로드할 프로젝트를 선택하십시오(번호). 이름을 입력하면 그 이름의 프로젝트에 "
               "업로드합니다:\n";
  // This decides the numbering: with the folder name on offer it is 1 and the projects start at 2,
  // otherwise they start at 1. The choices must be filled in the printed order, because the answer
  // is used as an index into them.
  if (offers_folder_name(name, rows)) {
    choices.push_back(name);
    std::cout << "  1) 새 프로젝트: " << name << "\n";
  }
  chat::sort_rows(rows);
  for (const std::string& line : chat::format_project_row(rows, choices.size() + 1))
    std::cout << line << "\n";
  // The key is kept and not the name, so a picked project comes back as a number, which
  // destination then looks up.
  for (const chat::ProjectRow& r : rows) choices.push_back(r.key);
  const std::string answer = ORVO_TRY(client::prompt_line("프로젝트: "));
  return pick_menu_answer(answer, choices);
}

struct Destination {
  std::string label;
  std::optional<std::string> note;
};

// Works out what the confirmation says about the target. The label is for display; the project
// text itself is what gets posted later. The project list is fetched here again even when the menu
// has just shown it.
Result<Destination> destination(const client::Client& c, const std::string& project_text) {
  const chat::ProjectArg arg = ORVO_TRY(chat::parse_project_arg(project_text));
  const std::vector<chat::ProjectRow> rows = ORVO_TRY(chat::list_projects(c));
  if (const auto* number = std::get_if<chat::ProjectNumber>(&arg)) {
    const std::string key = std::to_string(number->value);
    for (const chat::ProjectRow& r : rows)
      if (r.key == key)
        return Destination{remote::clean_display_text("프로젝트 " + r.name + "(" + r.group_label +
                                                      ", 번호 " + r.key + ")"),
                           std::nullopt};
    // A number must belong to a listed project; unlike a name, it cannot stand for a new one.
    return fail(context_project_number(number->value));
  }
  chat::ProjectDescription d = chat::describe_project_choice(rows, std::get<std::string>(arg));
  if (d.note) d.note = remote::clean_display_text(*d.note);
  return Destination{remote::clean_display_text(d.text), std::move(d.note)};
}

Result<void> confirm() {
  const bool numbers = number_keys();
  if (numbers) std::cout << "한글 입력 상태에서는 예는 1, 아니오는 2를 입력하십시오.\n";
  std::cout << "계속하시겠습니까? [y/N]: ";
  std::cout.flush();
  std::string answer;
  (void)std::getline(std::cin, answer);  // an unreadable answer is no yes
  // At the end of input the answer is empty and the upload is refused, so a script has to pass
  // --yes or pipe in a yes.
  if (!confirmation_accepted(answer, number_keys())) return fail("업로드하지 않았습니다");
  return {};
}

void print_report(const Transferred& sent) {
  // The carriage return goes back to the start of the terminal line, so this text is written over
  // progress left there.
  std::cout << "\r  업로드 완료 " << remote::skipped::group_thousands(sent.scan.files) << "개\n";
  const json::Value* message = sent.finish.find("message");
  std::cout << (message && message->is_string() ? remote::clean_display_text(message->as_string())
                                                : std::string("올렸습니다."))
            << "\n";
  if (const std::optional<int64_t> run = signed_member(sent.finish, "run_id"))
    std::cout << "  분석 실행 " << *run << " · 진행은 웹 화면에서 볼 수 있습니다.\n";
}

}  // namespace

void print_path_list(std::ostream& out, std::string_view heading,
                     const std::vector<std::string>& paths, bool list) {
  if (paths.empty()) return;
  // Seven paths without --list show five and then the hint; with it all seven appear and the hint
  // is left out. The count in front is the full number either way.
  const size_t shown = list ? paths.size() : std::min(paths.size(), kPreviewPaths);
  out << "  " << heading << " " << paths.size() << "개: ";
  for (size_t i = 0; i < shown; ++i) out << (i ? ", " : "") << remote::clean_display_line(paths[i]);
  if (shown < paths.size()) out << " … (--list 로 모두 봄)";
  out << "\n";
}

bool offers_folder_name(std::string_view name, const std::vector<chat::ProjectRow>& rows) {
  // A name made only of digits could not be told from a menu or project number.
  if (name.empty() || only_digits(name)) return false;
  // Case is ignored, so a folder called Work is not offered as new when a project called work
  // exists.
  const std::string lowered = remote::full_lower(name);
  return std::ranges::none_of(
      rows, [&](const chat::ProjectRow& r) { return remote::full_lower(r.name) == lowered; });
}

// With three choices, "2" and "+2" both give the second one, "0" and "4" fail with the valid
// range, and "notes" comes back trimmed as a project name.
Result<std::string> pick_menu_answer(std::string_view answer,
                                     const std::vector<std::string>& choices) {
  const std::string_view a = utf8::trim(answer);
  if (a.empty()) return fail("프로젝트를 선택하지 않았습니다");
  const std::string_view digits = a.starts_with('+') ? a.substr(1) : a;
  uint64_t n = 0;
  if (only_digits(digits)) {
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // A row of digits too large for 64 bits does not parse, so it falls through and is returned as
    // a name.
    if (ec == std::errc() && end == digits.data() + digits.size()) {
      if (n < 1 || n > choices.size()) return fail(context_pick_in_list(choices.size()));
      return choices[n - 1];
    }
  }
  return std::string(a);
}

bool confirmation_accepted(std::string_view answer, bool number_keys) {
  const std::string a = utf8::ascii_lower(utf8::trim(answer));
  // ㅛ is what the y key types while a standard Korean layout is on. A 1 counts only when the
  // number keys were offered. Other answers, the empty one included, mean no.
  return a == "y" || a == "yes" || a == "예" || a == "ㅛ" || (number_keys && a == "1");
}

Error context_pick_in_list(size_t choices) {
  return Error("목록에 있는 번호를 선택하십시오(1~" + std::to_string(choices) + ")");
}

Error context_project_number(int64_t number) {
  return Error("프로젝트 번호 " + std::to_string(number) +
               " 가 내가 구성원인 프로젝트 목록에 없습니다");
}

Result<void> run_upload_command(const UploadOptions& options) {
  const client::Login login = ORVO_TRY(client::require_login(120));
  const client::Client& c = login.client;
  const std::string folder = ORVO_TRY(connect::check_work_folder(options.folder));
  const std::string folder_text = os::display_path(folder);
  const std::string host = options.name ? *options.name : os::host_name();

  // The same options for the preview and the transfer, so both collect alike.
  CollectOptions collect;
  collect.snapshot_dir = os::snapshot_dir();
  collect.own_secrets = client::own_secrets(c);
  const UploadScan scan = ORVO_TRY(preview_scan(folder, options.list, collect));
  print_preview(folder_text, scan, options.list);
  // With nothing to send, the command fails here, before it asks for a project.
  if (scan.files == 0) return fail(std::string(kNoFilesText));
  if (scan.files > kManyFiles)
    std::cout << "  파일이 많아 업로드에 시간이 오래 걸릴 수 있습니다.\n";

  std::string project_text;
  if (options.project) {
    project_text = *options.project;
  } else if (both_terminals()) {
    project_text = ORVO_TRY(ask_project(c, folder));
  } else {
    return fail("--project 로 업로드할 프로젝트를 지정하십시오");
  }
  const Destination dest = ORVO_TRY(destination(c, project_text));
  std::cout << "서버 " << c.server << " 의 " << dest.label << " / '" << options.namespace_name
            << "' 에 분석용 사본으로 업로드하고 분석을 시작합니다.\n";
  if (dest.note) std::cout << *dest.note << "\n";
  if (!options.yes) ORVO_TRY(confirm());

  // This stays behind the confirmation, so a refused upload posts no namespace. The namespace id
  // in the reply tells the transfer where the files go.
  const int64_t namespace_id =
      ORVO_TRY(chat::post_namespace(c, project_text, options.namespace_name)).namespace_id;
  TransferRequest request;
  request.namespace_id = namespace_id;
  request.host = host;
  request.folder_text = folder_text;
  request.root = folder;
  request.plan_hash = scan.plan_hash;
  // The request holds only a pointer to the keys, and moving the request does not move them. The
  // scan must therefore live until send_folder returns, as it does in this function.
  request.confirmed_keys = &scan.entry_keys;
  request.total = scan.files;
  request.collect = std::move(collect);
  const Transferred sent = ORVO_TRY(send_folder(c, std::move(request), std::cout));
  print_report(sent);
  return {};
}

}  // namespace orvo::upload
