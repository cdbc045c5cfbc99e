// `orvo status`: the version, the login, the device and the connected runners.
#include <ostream>

#include "app/main.h"
#include "base/json/json.h"
#include "base/version.h"
#include "client/client.h"
#include "client/device/device.h"
#include "client/session.h"
#include "os/host_name.h"
#include "remote/texts/display.h"
#include "remote/wire/mode.h"
#include "update/version.h"

namespace orvo {

namespace {

namespace json = remote::json;

// Null when the member is missing or is no string, so a number or a null from the server counts as
// absent. The pointer leads into v and must not outlive it.
const std::string* text_member(const json::Value& v, std::string_view name) {
  const json::Value* m = v.find(name);
  return m ? m->if_string() : nullptr;
}

// The two admin words must match exactly; a missing, unknown or non-string role gets the plain
// user label.
std::string role_label(const json::Value& me) {
  const std::string* role = text_member(me, "role");
  if (role && *role == "admin") return "관리자";
  if (role && *role == "superadmin") return "슈퍼 관리자";
  return "일반 사용자";
}

// The server's answer is told apart three ways: no device member means it has no device
// registration, a string means this device is registered, and another value, such as null, means
// it is not. The local key is loaded just in that last case, so a key that cannot be used is given
// as the reason in place of the advice to log in again.
std::string device_line(const json::Value& me) {
  const json::Value* device = me.find("device");
  if (!device) return "단말: 등록 안 됨(서버가 단말 등록을 지원하지 않습니다)";
  if (device->is_string()) return "단말: " + os::host_name() + " 등록됨";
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
  const std::optional<remote::Mode> mode =
      mode_word ? remote::parse_mode(*mode_word) : std::nullopt;
  // A mode word this program can parse wins over the server's mode_label. The label serves for
  // words it does not know, and with neither the field stays empty.
  if (mode) {
    label = remote::mode_korean_name(*mode);
  } else if (const std::string* l = text_member(r, "mode_label")) {
    label = *l;
  }
  return "- " + (host ? *host : "") + " · " + (folder ? *folder : "") + " · " +
         (branch ? *branch : "-") + " · 실행 권한: " + label;
}

}  // namespace

Result<void> run_status(std::ostream& out) {
  out << "orvo " << kVersion << " (프로토콜 버전 " << kProtocol << ")\n";
  const std::optional<client::Session> session = client::load_session();
  if (!session) {
    out << "로그인하지 않았습니다. 작업할 폴더에서 `orvo` 를 실행하면 그 자리에서 로그인합니다"
           "(`orvo login <서버 주소>` 도 됩니다).\n";
    return {};
  }
  // This comes before the client is built, so a refused plain-http address is never sent the
  // session cookie.
  ORVO_TRY(client::check_plain_http(session->server, session->insecure));
  const client::Client c = ORVO_TRY(client::client_for_session(*session, 15));
  const json::Value me = ORVO_TRY(client::check_status(ORVO_TRY(client::get_json(c, "/api/me"))));
  const std::string* login_id = text_member(me, "login_id");
  out << remote::clean_display_text("서버 " + session->server + " · 사용자 " +
                                    (login_id ? *login_id : session->user) + " (" + role_label(me) +
                                    ")")
      << "\n";
  out << remote::clean_display_text(device_line(me)) << "\n";
  // The account lines go out before the second request, so they are seen while it waits and remain
  // if it fails.
  out.flush();

  const json::Value runners =
      ORVO_TRY(client::check_status(ORVO_TRY(client::get_json(c, "/api/runners"))));
  const std::string* server_version = text_member(runners, "server_version");
  // With 0.9.8 here and 0.9.9 on the server the notice appears; an equal or older server version
  // prints nothing.
  if (server_version && remote::update::is_newer_version(kVersion, *server_version)) {
    out << "알림: 서버 버전(" << remote::clean_display_text(*server_version)
        << ")과 이 실행 파일의 버전(" << kVersion
        << ")이 다릅니다. orvo update 로 새 버전을 확인합니다.\n";
  }
  const json::Value* list = runners.find("runners");
  if (!list || !list->is_array() || list->as_array().empty()) {
    out << "열린 폴더가 없습니다. 작업할 폴더에서 `orvo` 를 실행하면 그 폴더로 대화가 "
           "시작됩니다.\n";
    return {};
  }
  for (const json::Value& r : list->as_array())
    out << remote::clean_display_text(runner_line(r)) << "\n";
  return {};
}

}  // namespace orvo
