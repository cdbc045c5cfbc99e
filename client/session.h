// The server address and the stored login.
//
//   normalize_server_url(text)   trimmed, trailing '/'s removed, "https://" added
//                                when there is no "://"; the scheme must be exactly
//                                http or https and the rest free of '#', '?', '@'
//   resolve_server()             ORVO_SERVER, else the first line of the `server`
//                                file, else the built-in default (none when the
//                                chosen source is unusable)
//   is_loopback_url(address)     plain http to localhost, 127.0.0.1 or [::1]
//   check_plain_http(a, accept)  https and loopback pass; other http only when
//                                accepted, with a warning on standard error
//   origin_of(address)           scheme "://" host part, the `Origin` header value
//   load_session() / save_session(s) / delete_session()
//                                `session.json` in the configuration folder;
//                                loading never fails (none = not logged in)
//   write_server_file(address)   the address of the last interactive login
// Nothing is kept in memory: every call reads or writes its file afresh.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvo::client {

// The stored login.
struct Session {
  std::string server;
  std::string cookie;  // "orvo_session=...", sent whole as the Cookie header
  std::string user;
  uint64_t saved_at = 0;  // seconds since 1970
  bool insecure = false;  // plain http accepted for this server
  std::optional<std::string> device;
  friend bool operator==(const Session&, const Session&) = default;
};

inline constexpr size_t kMaxServerAddressBytes = 512;

Result<std::string> normalize_server_url(std::string_view text);
std::optional<std::string> resolve_server();
std::optional<std::string> default_server();
bool is_loopback_url(std::string_view address);
// True for https and loopback addresses, which need no consent.
bool is_secure_or_loopback(std::string_view address);
Result<void> check_plain_http(std::string_view address, bool allow_insecure);
// The refusal and the warning of the plain-http rule (the warning without its
// line feed).
std::string plain_http_message(std::string_view address);
std::string plain_http_warning(std::string_view address);
std::string origin_of(std::string_view address);

std::string session_path();
std::string server_file_path();

// The text stored in session.json, and its reading (a failure's message is
// the reader's line; load_session turns any failure into none).
std::string session_to_text(const Session& s);
Result<Session> session_from_text(std::string_view text);

std::optional<Session> load_session();
Result<void> save_session(const Session& s);
void delete_session();
// Never fails visibly.
void write_server_file(std::string_view address);

}  // namespace orvo::client
