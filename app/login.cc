// `orvo login` and `orvo logout`.
#include <iostream>

#include "app/main.h"
#include "base/json/json.h"
#include "client/client.h"
#include "client/login.h"
#include "client/session.h"
#include "remote/texts/display.h"

namespace orvo {

namespace json = remote::json;

Result<void> run_login(const LoginCmd& cmd) {
  // A server named on the command line wins; resolve_server() is consulted only when none was
  // given.
  std::optional<std::string> given = cmd.server ? cmd.server : client::resolve_server();
  if (!given)
    return fail(
        "서버 주소가 없습니다. orvo login <서버 주소> 로 지정하거나 ORVO_SERVER 를 "
        "설정하십시오.");
  const std::string address = ORVO_TRY(client::normalize_server_url(*given));
  // Checked before any prompt, so a refused address ends the command before an id or a password is
  // asked for. It gets the normalized address, the same one that login() uses.
  ORVO_TRY(client::check_plain_http(address, cmd.insecure_http));
  std::string id;
  if (cmd.id) {
    id = *cmd.id;
  } else {
    id = ORVO_TRY(client::read_login_id("아이디: "));
  }
  if (id.empty()) return fail("아이디가 비었습니다");
  const std::string password = cmd.password_stdin ? ORVO_TRY(client::read_password_line(std::cin))
                                                  : ORVO_TRY(client::read_password("비밀번호: "));
  const client::LoginResult r = ORVO_TRY(client::login(address, id, password, cmd.insecure_http));
  // Reached only after a successful login, because ORVO_TRY returns on an error. A failed attempt
  // therefore saves no session.
  ORVO_TRY(client::save_session(r.session));
  std::cout << r.session.server << " 에 " << r.session.user << " 로 로그인했습니다. 세션은 "
            << client::session_path() << " 에 두었습니다(비밀번호는 저장하지 않습니다).\n";
  if (r.note) std::cout << remote::clean_display_text(*r.note) << "\n";
  return {};
}

Result<void> run_logout() {
  const std::optional<client::Session> session = client::load_session();
  if (!session) {
    std::cout << "로그인한 세션이 없습니다.\n";
    return {};
  }
  ORVO_TRY(client::check_plain_http(session->server, session->insecure));
  // Stays false when no client can be made, when the request fails and when the status is outside
  // 200 to 299: 204 counts as told, 500 does not.
  bool told = false;
  if (auto c = client::client_for_session(*session, 15)) {
    auto reply = client::post_json(*c, "/api/logout", json::Object());
    told = reply && reply->status >= 200 && reply->status < 300;
  }
  // Runs whether or not the server was told; told only selects the message printed afterwards.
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

}  // namespace orvo
