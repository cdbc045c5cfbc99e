/*
 * Picks and checks the server address and keeps the login in a file. Whichever source supplies the
 * address, it passes through normalize_server_url, and the plain-http checks rely on the lowercase
 * scheme that this guarantees. A session is written field by field as JSON and read back through
 * the kSession table, so a new field has to be added to the struct, the table and the writer
 * together.
 */
#include "client/session.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "base/json/record.h"
#include "base/utf8.h"
#include "os/folders.h"
#include "os/private_file.h"
#include "os/small_file.h"
#include "remote/wire/pretty_fields.h"

#ifndef ORVO_DEFAULT_SERVER
// A build may define its own value; it goes through the same normalising, so an unusable one
// leaves default_server with none.
#define ORVO_DEFAULT_SERVER "https://orvo.talvesk.example"
#endif

namespace orvo::client {
namespace {

namespace json = remote::json;

// The order matters: a session stored as a JSON array is matched by position, so it has to stay
// server, cookie, user, saved_at, insecure, device. The two Defaulted fields may be missing from
// the file.
constexpr json::Field kSessionFields[] = {
    json::field<&Session::server, json::Text>("server"),
    json::field<&Session::cookie, json::Text>("cookie"),
    json::field<&Session::user, json::Text>("user"),
    json::field<&Session::saved_at, json::U64>("saved_at"),
    json::field<&Session::insecure, json::Flag>("insecure", json::Presence::Defaulted),
    json::field<&Session::device, json::Opt<json::Text>>("device", json::Presence::Defaulted),
};
constexpr json::RecordShape kSession{"struct Session", kSessionFields};

// The whole file, or none when it cannot be read or is far longer than any
// login or address of ours.
std::optional<std::string> read_whole(const std::string& path) {
  return os::read_small_file(path, 1 << 20);
}

std::optional<std::string> normalized_if_short(std::string_view text) {
  // Measured before trimming, so blanks around the address count towards the limit.
  if (text.size() > kMaxServerAddressBytes) return std::nullopt;
  auto r = normalize_server_url(text);
  return r ? std::optional<std::string>(std::move(*r)) : std::nullopt;
}

}  // namespace

Result<std::string> normalize_server_url(std::string_view text) {
  text = utf8::trim(text);
  while (text.ends_with('/')) text.remove_suffix(1);
  std::string address(text);
  const std::string scheme_message = "서버 주소는 http:// 나 https:// 로 시작해야 합니다: ";
  if (address.empty()) return fail(scheme_message);
  if (address.find("://") == std::string::npos) address = "https://" + address;
  if (!address.starts_with("http://") && !address.starts_with("https://"))
    return fail(scheme_message + address);
  const std::string_view rest = std::string_view(address).substr(address.find("://") + 3);
  // A '?' or '#' would take in any path appended to the address, and '@' would put a user name
  // before the host.
  if (rest.empty() || rest.find_first_of("#?@") != std::string_view::npos)
    return fail("서버 주소가 올바르지 않습니다: " + address);
  return address;
}

std::optional<std::string> default_server() {
  return normalized_if_short(ORVO_DEFAULT_SERVER);
}

std::optional<std::string> resolve_server() {
  if (const char* env = std::getenv("ORVO_SERVER")) {
    const std::string_view value(env);
    // A blank or invalid UTF-8 value counts as unset and falls through to the file. Any other
    // value decides alone: an unusable one gives none, not the next source.
    if (utf8::is_valid(value) && !utf8::trim(value).empty()) return normalized_if_short(value);
  }
  if (auto bytes = read_whole(server_file_path()); bytes && !bytes->empty()) {
    std::string text = utf8::make_valid(*bytes);
    std::string_view line(text);
    line = line.substr(0, line.find('\n'));
    // The size comparison holds only when a line feed was found, so just the '\r' of a "\r\n" pair
    // goes. This keeps it out of the length limit: a 512-byte address followed by "\r\n" still
    // fits.
    if (line.ends_with('\r') && line.size() < text.size()) line.remove_suffix(1);
    return normalized_if_short(line);
  }
  return default_server();
}

bool is_loopback_url(std::string_view address) {
  if (!address.starts_with("http://")) return false;
  std::string_view authority = address.substr(7);
  authority = authority.substr(0, authority.find('/'));
  if (authority.empty()) return false;
  std::string_view host;
  if (authority.starts_with('[')) {
    host = authority.substr(1);
    host = host.substr(0, host.find(']'));
  } else {
    // Without a ':' rfind gives npos and the whole authority is kept. An IPv6 address needs its
    // brackets: a bare "::1" is cut at its last colon to ":", which is no loopback host.
    host = authority.substr(0, authority.rfind(':'));
  }
  // The host is compared whole, so a longer name that merely begins with "localhost" does not
  // match.
  const std::string lower = utf8::ascii_lower(host);
  return lower == "localhost" || lower == "127.0.0.1" || lower == "::1";
}

bool is_secure_or_loopback(std::string_view address) {
  return address.starts_with("https://") || is_loopback_url(address);
}

std::string plain_http_warning(std::string_view address) {
  return "경고: " + std::string(address) +
         " 는 암호화되지 않은 http 입니다. 비밀번호·명령·출력이 평문으로 전송됩니다.";
}

std::string plain_http_message(std::string_view address) {
  const std::string a(address);
  return a +
         " 는 암호화되지 않은 http 입니다. 비밀번호·명령·출력이 평문으로 전송됩니다. https "
         "주소를 사용하거나, 위험을 감수하고 사용하려면 `orvo login " +
         a + " --insecure-http` 로 로그인하십시오.";
}

Result<void> check_plain_http(std::string_view address, bool allow_insecure) {
  if (is_secure_or_loopback(address)) return {};
  if (!allow_insecure) return fail(plain_http_message(address));
  std::cerr << plain_http_warning(address) << "\n";
  std::cerr.flush();
  return {};
}

std::string origin_of(std::string_view address) {
  const size_t sep = address.find("://");
  if (sep == std::string_view::npos)
    return "http://" + std::string(address.substr(0, address.find('/')));
  const std::string_view rest = address.substr(sep + 3);
  return std::string(address.substr(0, sep + 3)) + std::string(rest.substr(0, rest.find('/')));
}

std::string session_path() {
  return os::join_path(os::config_dir(), "session.json");
}

std::string server_file_path() {
  return os::join_path(os::config_dir(), "server");
}

std::string session_to_text(const Session& s) {
  remote::wire::PrettyRecord w;
  // Names must match those in kSessionFields, since object members are found by name on reading.
  remote::wire::write_pretty_str_field(w, "server", s.server);
  remote::wire::write_pretty_str_field(w, "cookie", s.cookie);
  remote::wire::write_pretty_str_field(w, "user", s.user);
  remote::wire::write_pretty_u64_field(w, "saved_at", s.saved_at);
  remote::wire::write_pretty_bool_field(w, "insecure", s.insecure);
  remote::wire::write_pretty_opt_str_field(w, "device", s.device);
  return std::move(w).finish();
}

Result<Session> session_from_text(std::string_view text) {
  // Repeated names are noted so that an object giving "server" twice is refused, instead of one
  // value silently winning.
  const json::Value v = ORVO_TRY(json::parse(text, {.note_repeats = true}));
  return json::read_record<Session>(v, kSession);
}

std::optional<Session> load_session() {
  const auto bytes = read_whole(session_path());
  if (!bytes) return std::nullopt;
  auto s = session_from_text(*bytes);
  if (!s) return std::nullopt;
  return std::move(*s);
}

Result<void> save_session(const Session& s) {
  return with_context(os::write_private_file(session_path(), session_to_text(s)),
                      "세션을 저장하지 못했습니다");
}

void delete_session() {
  std::error_code ec;
  // The error_code overload reports failure through ec instead of throwing, so deleting a missing
  // file passes quietly.
  std::filesystem::remove(session_path(), ec);
}

void write_server_file(std::string_view address) {
  (void)os::write_private_file(server_file_path(), std::string(address) + "\n");
}

}  // namespace orvo::client
