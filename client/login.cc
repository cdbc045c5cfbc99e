/*
 * Exchanges an id and password for a session cookie, and runs the terminal dialogue that collects
 * them. The dialogue settles the address and the consent to plain http first, then reads the id
 * and the hidden password, and hands all four to the login call, which obtains a device proof
 * before it sends the password. That call leaves the session unsaved; the dialogue stores it and
 * then the server address. The hidden prompt shares the saved terminal settings and a flag with a
 * signal handler, so one such prompt may run at a time in a process.
 */
#include "client/login.h"

#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <iostream>

#include "base/json/json.h"
#include "base/utf8.h"
#include "client/client.h"
#include "client/device/device.h"
#include "remote/texts/display.h"

namespace orvo::client {

namespace json = remote::json;

namespace {

constexpr std::string_view kEmptyId = "아이디가 비었습니다";

uint64_t now_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const long long s = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // A clock set before 1970 gives a negative count, which would wrap to a huge unsigned number.
  return s < 0 ? 0 : static_cast<uint64_t>(s);
}

// The session cookie among the Set-Cookie values: the first "name=value"
// part that names orvo_session and has a value.
std::optional<std::string> session_cookie(const std::vector<std::string>& set_cookies) {
  for (const std::string& header : set_cookies) {
    // Without a ';' find gives npos and substr keeps the whole value. " orvo_session=tok-1 ;
    // HttpOnly" becomes "orvo_session=tok-1".
    const std::string_view pair = utf8::trim(std::string_view(header).substr(0, header.find(';')));
    if (pair.find("orvo_session=") != std::string_view::npos && !pair.ends_with('='))
      return std::string(pair);
  }
  return std::nullopt;
}

// Null both when the member is absent and when it is not a string, so callers need one check for
// their fallback.
const std::string* text_member(const json::Value& v, std::string_view name) {
  const json::Value* m = v.find(name);
  return m ? m->if_string() : nullptr;
}

// The terminal's settings while the echo is off, put back by the signal
// handler when the user interrupts the prompt.
struct termios g_saved_termios;
// The handler reads this flag, hence the type that the language allows for sharing with a signal
// handler.
volatile sig_atomic_t g_echo_off = 0;

extern "C" void restore_echo_and_reraise(int sig) {
  if (g_echo_off) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
  // Back to the default action before raising, so the process still dies by the signal and its
  // parent can tell.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Shows the prompt, then reads one line from standard input without echo when
// it is a terminal. Echo goes off before the prompt appears, so keys typed the
// moment it shows are neither echoed nor lost.
Result<std::string> read_hidden_line(std::string_view prompt) {
  // The settings must have been read before anything is changed, since they are what gets
  // restored. If that fails, or input is a pipe, the line is read with the terminal left alone.
  const bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &g_saved_termios) == 0;
  constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  struct sigaction old_actions[std::size(kSignals)];
  if (terminal) {
    struct sigaction sa {};
    sa.sa_handler = restore_echo_and_reraise;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &sa, &old_actions[i]);
    struct termios quiet = g_saved_termios;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // ECHONL still shows the line break at Enter, so the next output starts on a new line.
    quiet.c_lflag |= ECHONL;
    // Set before the echo goes off: a signal between the two steps merely restores settings that
    // are still in force. The other order could leave the echo off.
    g_echo_off = 1;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::cout << prompt;
  std::cout.flush();
  if (!std::cout) {
    if (terminal) {
      ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
      g_echo_off = 0;
      for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &old_actions[i], nullptr);
    }
    return fail("표준 출력에 쓰지 못했습니다");
  }
  std::string line;
  const bool ok = static_cast<bool>(std::getline(std::cin, line));
  const bool bad = std::cin.bad();
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
    g_echo_off = 0;
    for (size_t i = 0; i < std::size(kSignals); ++i)
      ::sigaction(kSignals[i], &old_actions[i], nullptr);
  }
  if (!ok) return fail(bad ? "표준 입력을 읽지 못했습니다" : "입력이 끝났습니다");
  // Input with CR LF line ends leaves one carriage return after getline.
  if (line.ends_with('\r')) line.pop_back();
  return line;
}

}  // namespace

Result<LoginResult> login(std::string_view address, std::string_view login_id,
                          std::string_view password, bool insecure) {
  // Checked before the client exists, so an unconsented plain http address gets neither the
  // challenge request nor the password.
  if (!insecure && !is_secure_or_loopback(address)) return fail(plain_http_message(address));
  const Client c = ORVO_TRY(new_client(address, std::nullopt, 30));
  // A failed challenge ends the login here, before the password is sent. An unusable key is an
  // outcome, not an error: the login goes on without a proof and the note tells why.
  const device::ProofOutcome outcome =
      ORVO_TRY(device::request_proof(c, login_id, device::key_path(), "터미널"));
  std::optional<std::string> note = device::no_key_note(outcome);

  json::Object body;
  body.put("client", "runner");
  if (auto proof = device::proof_to_json(outcome)) body.put("device", std::move(*proof));
  body.put("login_id", login_id);
  body.put("password", password);
  Sent sent = post(c, "/api/login", json::Value(std::move(body)));
  if (!sent) return fail(connect_error(c, sent.error()));

  // Handled ahead of check_status so that a blank error text from the server gives way to a fixed
  // message.
  if (sent->status == 401) {
    const std::string* error = text_member(sent->json, "error");
    if (error && !utf8::trim(*error).empty()) return fail(*error);
    return fail("아이디 또는 비밀번호가 올바르지 않습니다");
  }
  const uint16_t status = sent->status;
  // Status and cookies are taken out first because check_status consumes the answer.
  std::vector<std::string> cookies = sent->set_cookies;
  auto checked = check_status(std::move(*sent));
  if (!checked) {
    if (status == 403 && outcome.kind == device::ProofOutcome::Kind::NoKey)
      return fail(checked.error().render() + " (" + outcome.key_error + ")");
    return fail(std::move(checked.error()));
  }
  const json::Value& answer = *checked;
  // Only a JSON true counts; the string "yes" does not stop the login. A cookie sent along with
  // true is discarded.
  if (const json::Value* must = answer.find("must_change_password");
      must && must->is_bool() && must->as_bool())
    return fail("임시 비밀번호입니다. 웹 화면에서 비밀번호를 먼저 변경한 뒤 다시 로그인하십시오.");
  std::optional<std::string> cookie = session_cookie(cookies);
  if (!cookie) return fail("서버가 세션 쿠키를 주지 않았습니다");

  const std::string* user = text_member(answer, "user");
  const std::string* device_name = text_member(answer, "device");
  Session s{.server = c.server,
            .cookie = std::move(*cookie),
            .user = user ? *user : std::string(login_id),
            .saved_at = now_seconds(),
            .insecure = insecure,
            .device = device_name ? std::optional<std::string>(*device_name) : std::nullopt};
  return LoginResult{std::move(s), std::move(note)};
}

Result<std::string> read_login_id(std::string_view prompt, std::istream& in, std::ostream& out) {
  for (int reading = 0; reading < 3; ++reading) {
    out << prompt;
    out.flush();
    if (!out) return fail("표준 출력에 쓰지 못했습니다");
    std::string line;
    if (!std::getline(in, line)) {
      if (in.bad()) return fail("표준 입력을 읽지 못했습니다");
      // End of input is reported as an empty id: "\n" alone gives two prompts and then that error.
      break;
    }
    const std::string_view id = utf8::trim(line);
    if (!id.empty()) return std::string(id);
  }
  return fail(std::string(kEmptyId));
}

Result<std::string> read_login_id(std::string_view prompt) {
  return read_login_id(prompt, std::cin, std::cout);
}

Result<std::string> read_password(std::string_view prompt) {
  return with_context(read_hidden_line(prompt), "비밀번호를 읽지 못했습니다");
}

Result<std::string> read_password_line(std::istream& in) {
  std::string line;
  // End of input without a line is accepted as an empty password; only a stream error fails.
  if (!std::getline(in, line) && in.bad()) return fail("표준 입력을 읽지 못했습니다");
  if (!utf8::is_valid(line)) return fail("표준 입력을 읽지 못했습니다: UTF-8 이 아닌 입력");
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  return line;
}

Result<Session> interactive_login(std::string_view intro) {
  std::cout << intro << "\n";
  const std::optional<std::string> fallback = resolve_server();
  const std::string prompt = fallback ? "서버 주소 [" + *fallback + "]: "
                                      : std::string("서버 주소(예: https://orvo.example.com): ");
  std::string address;
  while (true) {
    std::string answer = ORVO_TRY(prompt_line(prompt));
    if (answer.empty()) {
      // A blank answer without a default asks again, as does an address that does not normalise;
      // end of input is what prompt_line has to report to leave the loop.
      if (!fallback) continue;
      answer = *fallback;
    }
    auto normalized = normalize_server_url(answer);
    if (normalized) {
      address = std::move(*normalized);
      break;
    }
    std::cout << normalized.error().message() << "\n";
  }
  bool insecure = false;
  if (!is_secure_or_loopback(address)) {
    std::cout << plain_http_warning(address) << "\n";
    const std::string consent =
        ORVO_TRY(prompt_line("위험을 감수하고 계속하려면 yes 를 입력하십시오: "));
    if (consent != "yes")
      return fail(
          "로그인하지 않았습니다. https 주소를 사용하거나, 위험을 감수하려면 yes 로 "
          "응답하십시오.");
    insecure = true;
  }
  const std::string id = ORVO_TRY(read_login_id("아이디: "));
  const std::string password = ORVO_TRY(read_password("비밀번호: "));
  LoginResult r = ORVO_TRY(login(address, id, password, insecure));
  // The session is saved first, so a failed save returns before the server file or the success
  // message is written.
  ORVO_TRY(save_session(r.session));
  write_server_file(r.session.server);
  std::cout << r.session.server << " 에 " << r.session.user << " 로 로그인했습니다.\n";
  if (r.note) std::cout << remote::clean_display_text(*r.note) << "\n";
  std::cout.flush();
  return r.session;
}

Result<Session> interactive_login_default() {
  return interactive_login(kLoginIntro);
}

}  // namespace orvo::client
