// The commands the main function carries out itself.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <ostream>

#include "base/json/json.h"
#include "os/first_line.h"
#include "os/host_name.h"
#include "remote/texts/display.h"
#include "remote/texts/tables.h"
#include "remote/update/version.h"
#include "remote/wire/mode.h"
#include "runner/client/client.h"
#include "runner/client/login.h"
#include "runner/device.h"
#include "runner/main.h"
#include "runner/options.h"

namespace orvo {

// The header is written once, before the loop, and its three columns must stay in step with the
// cells of each row.
Result<void> run_limits(const LimitsCmd& cmd, std::ostream& out) {
  if (cmd.markdown) out << "| 못 하는 일 | 이유 | 우회 방법 |\n|---|---|---|\n";
  for (const auto& t : remote::limits_topics()) {
    if (cmd.markdown)
      out << "| " << t.title << " | " << t.reason << " | " << t.workaround << " |\n";
    else
      out << "- " << t.title << "\n  이유: " << t.reason << "\n  우회: " << t.workaround << "\n";
  }
  return {};
}

Result<void> run_env(std::ostream& out) {
  for (const auto& r : remote::env_table())
    out << "- " << r.label << "\n  서버 내 가상 실행 환경: " << r.server << "\n  로컬: " << r.local
        << "\n";
  return {};
}

namespace {

namespace json = remote::json;

// Null means either that the member is missing or that it is not a string, so callers need one
// test before dereferencing. The text belongs to v and must not be used after v is gone.
const std::string* text_member(const json::Value& v, std::string_view name) {
  const json::Value* m = v.find(name);
  return m ? m->if_string() : nullptr;
}

// A missing, non-text or unknown role falls through to the ordinary user label, so only the two
// exact words give an administrator label.
std::string role_label(const json::Value& me) {
  const std::string* role = text_member(me, "role");
  if (role && *role == "admin") return "관리자";
  if (role && *role == "superadmin") return "슈퍼 관리자";
  return "일반 사용자";
}

// The kind of the "device" member decides the line: absent means the server has no device
// registration, a string means registered, and anything else, such as null, means not registered.
// The string itself is not shown; the host name of this computer is.
std::string device_line(const json::Value& me) {
  const json::Value* device = me.find("device");
  if (!device) return "단말: 등록 안 됨(서버가 단말 등록을 지원하지 않습니다)";
  if (device->is_string()) return "단말: " + os::host_name() + " 등록됨";
  // The key is loaded only to explain why the device is unregistered: a load error is quoted,
  // while a usable key leads to the advice to log in again.
  auto key = device::load_device_key();
  if (!key) return "단말: 등록 안 됨(" + key.error().text + ")";
  return "단말: 등록 안 됨(`orvo login` 으로 다시 로그인하면 등록됩니다)";
}

std::string runner_line(const json::Value& r) {
  const std::string* host = text_member(r, "host");
  const std::string* folder = text_member(r, "folder");
  const json::Value* git = r.find("git");
  const std::string* branch = git ? text_member(*git, "branch") : nullptr;
  std::string label;
  const std::string* mode_word = text_member(r, "mode");
  // A mode word that parses takes its label from this program's own table. The server's
  // "mode_label" is used only when the word is missing or unknown, and with neither the label
  // stays empty.
  const std::optional<remote::Mode> mode =
      mode_word ? remote::parse_mode(*mode_word) : std::nullopt;
  if (mode) {
    label = remote::mode_korean_name(*mode);
  } else if (const std::string* l = text_member(r, "mode_label")) {
    label = *l;
  }
  // Missing parts keep their place: host "pc", folder "app" and no branch give "- pc · app · -"
  // before the mode label.
  return "- " + (host ? *host : "") + " · " + (folder ? *folder : "") + " · " +
         (branch ? *branch : "-") + " · 실행 권한: " + label;
}

}  // namespace

// Output is written as it is gathered, so a failing request returns an error after the earlier
// lines are already out. Having no session is a normal result, not a failure.
Result<void> run_status(std::ostream& out) {
  out << "orvo " << kVersion << " (프로토콜 버전 " << kProtocol << ")\n";
  const std::optional<client::Session> session = client::load_session();
  if (!session) {
    out << "로그인하지 않았습니다. 작업할 폴더에서 `orvo` 를 실행하면 그 자리에서 로그인합니다"
           "(`orvo login <서버 주소>` 도 됩니다).\n";
    return {};
  }
  const client::Client c = ORVO_TRY(client::client_for_session(*session, 15));
  // The inner ORVO_TRY leaves on a failed request, the outer one on a reply that check_status
  // refuses, so me is read only after both succeed.
  const json::Value me = ORVO_TRY(client::check_status(ORVO_TRY(client::get_json(c, "/api/me"))));
  const std::string* login_id = text_member(me, "login_id");
  out << remote::clean_display_text("서버 " + session->server + " · 사용자 " +
                                    (login_id ? *login_id : session->user) + " (" + role_label(me) +
                                    ")")
      << "\n";
  out << remote::clean_display_text(device_line(me)) << "\n";
  // Flushed so the account lines are visible before the second request, which may take time or
  // fail.
  out.flush();

  const json::Value runners =
      ORVO_TRY(client::check_status(ORVO_TRY(client::get_json(c, "/api/runners"))));
  const std::string* server_version = text_member(runners, "server_version");
  // A missing or non-text server version just skips the notice; the rest of the status does not
  // depend on it.
  if (server_version && remote::update::is_newer_version(kVersion, *server_version)) {
    out << "알림: 서버 버전(" << remote::clean_display_text(*server_version)
        << ")과 이 실행 파일의 버전(" << kVersion
        << ")이 다릅니다. orvo update 로 새 버전을 확인합니다.\n";
  }
  const json::Value* list = runners.find("runners");
  // The order of the tests matters: as_array is called only once the member is known to exist and
  // to be an array.
  if (!list || !list->is_array() || list->as_array().empty()) {
    out << "열린 폴더가 없습니다. 작업할 폴더에서 `orvo` 를 실행하면 그 폴더로 대화가 "
           "시작됩니다.\n";
    return {};
  }
  // Cleaning is applied to the finished line, so it covers the host, folder, branch and label that
  // came from the server.
  for (const json::Value& r : list->as_array())
    out << remote::clean_display_text(runner_line(r)) << "\n";
  return {};
}
Result<void> run_update(const UpdateCmd&, std::ostream&) {
  return fail(not_in_build("update"));
}
// A server given on the command line wins over resolve_server. The address is normalized and
// checked for plain HTTP before any prompt, so a refused address ends the command before an id or
// password is asked for.
Result<void> run_login(const LoginCmd& cmd) {
  std::optional<std::string> given = cmd.server ? cmd.server : client::resolve_server();
  if (!given)
    return fail(
        "서버 주소가 없습니다. orvo login <서버 주소> 로 지정하거나 ORVO_SERVER 를 "
        "설정하십시오.");
  const std::string address = ORVO_TRY(client::normalize_server_url(*given));
  ORVO_TRY(client::check_plain_http(address, cmd.insecure_http));
  std::string id;
  if (cmd.id) {
    id = *cmd.id;
  } else {
    id = ORVO_TRY(client::read_login_id("아이디: "));
  }
  // Covers both sources: an empty id option is refused just like an empty answer at the prompt.
  if (id.empty()) return fail("아이디가 비었습니다");
  const std::string password = cmd.password_stdin ? ORVO_TRY(client::read_password_line(std::cin))
                                                  : ORVO_TRY(client::read_password("비밀번호: "));
  const client::LoginResult r = ORVO_TRY(client::login(address, id, password, cmd.insecure_http));
  // Saving comes before the success message, so a session that could not be stored ends in an
  // error instead of a greeting.
  ORVO_TRY(client::save_session(r.session));
  std::cout << r.session.server << " 에 " << r.session.user << " 로 로그인했습니다. 세션은 "
            << client::session_path() << " 에 두었습니다(비밀번호는 저장하지 않습니다).\n";
  if (r.note) std::cout << remote::clean_display_text(*r.note) << "\n";
  return {};
}

// Tells the server first, then removes the local session whatever the answer was. Without a
// session there is nothing to do and the command still succeeds.
Result<void> run_logout() {
  const std::optional<client::Session> session = client::load_session();
  if (!session) {
    std::cout << "로그인한 세션이 없습니다.\n";
    return {};
  }
  bool told = false;
  if (auto c = client::client_for_session(*session, 15)) {
    auto reply = client::post_json(*c, "/api/logout", json::Object());
    // Only a 2xx status counts: 204 sets told, 302 or 401 does not. A request that failed has no
    // reply, and the first test keeps its status from being read.
    told = reply && reply->status >= 200 && reply->status < 300;
  }
  // Reached on both outcomes, including when no client could be built; told only selects the
  // message below.
  client::delete_session();
  if (told) {
    std::cout << session->server << " 에서 로그아웃했습니다.\n";
  } else {
    std::cout << "이 컴퓨터의 세션 파일은 지웠지만 서버에 로그아웃을 알리지 못했습니다(서버에 "
                 "닿지 않음). 서버의 세션은 만료될 때까지 남습니다. 서버에 닿을 때 다시 "
                 "로그인한 뒤 로그아웃하거나, 웹 화면에서 비밀번호를 바꾸면 모든 세션이 "
                 "끊깁니다.\n";
  }
  return {};
}

// Reads one line and answers with one line of JSON, either the proof or an object with an "error"
// member. A failure to read the line itself returns through ORVO_TRY and prints no JSON.
Result<void> run_device_proof_command() {
  const std::string line = ORVO_TRY(device::read_first_line(STDIN_FILENO));
  auto answer = device::run_device_proof(line);
  if (answer) {
    std::cout << json::to_compact_text(*answer) << "\n";
    std::cout.flush();
    return {};
  }
  json::Object error;
  error.put("error", remote::clean_display_text(answer.error().render()));
  std::cout << json::to_compact_text(json::Value(std::move(error))) << "\n";
  std::cout.flush();
  // Ends the process with status 1 here, because returning a failure would pass the error to the
  // caller after the JSON answer was already written.
  std::exit(1);
}

}  // namespace orvo
