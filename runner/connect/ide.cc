#include "runner/connect/ide.h"

#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "base/utf8.h"
#include "base/version.h"
#include "client/session.h"

namespace orvo::connect {

namespace json = remote::json;

namespace {

json::Value event(std::string_view name, std::string_view text) {
  json::Object o;
  o.put("event", name);
  o.put("text", text);
  return o;
}

json::Value member_or_null(const json::Value& object, std::string_view name) {
  const json::Value* v = object.find(name);
  return v ? *v : json::Value();
}

}  // namespace

EventWriter::EventWriter() : out(&std::cout) {}

void write_event(EventWriter& writer, const json::Value& value) {
  std::string line = json::to_compact_text(value);
  line.push_back('\n');
  std::lock_guard lock(writer.mu);
  writer.out->write(line.data(), static_cast<std::streamsize>(line.size()));
  writer.out->flush();
  writer.out->clear();
}

void emit_say(EventWriter& writer, std::string_view text) {
  write_event(writer, say_event(text));
}

json::Value say_event(std::string_view text) {
  return event("say", text);
}

json::Value error_event(const Error& error) {
  return event("error", error.render());
}

json::Value stopped_event() {
  return event("stopped", kStoppedText);
}

json::Value attached_event(const remote::wire::RunnerInfo& info, remote::Mode mode,
                           std::string_view runner_id, const json::Value& registration,
                           const std::optional<std::string>& user) {
  json::Object o;
  o.put("event", "attached");
  o.put("folder", info.folder);
  o.put("host", info.host);
  o.put("mode", remote::mode_wire_name(mode));
  o.put("protocol", kProtocol);
  o.put("runner", runner_id);
  o.put("server_version", member_or_null(registration, "server_version"));
  o.put("user", user);
  o.put("version", kVersion);
  o.put("version_mismatch", member_or_null(registration, "version_mismatch"));
  return o;
}

json::Value rejoined_event(std::string_view folder, std::string_view host,
                           std::string_view runner_id, const std::optional<std::string>& user) {
  json::Object o;
  o.put("event", "rejoined");
  o.put("folder", folder);
  o.put("host", host);
  o.put("protocol", kProtocol);
  o.put("runner", runner_id);
  o.put("user", user);
  o.put("version", kVersion);
  return o;
}

std::function<void(const std::string&)> emit_rejoined(std::shared_ptr<EventWriter> writer,
                                                      std::string folder, std::string host,
                                                      std::optional<std::string> user) {
  return [=](const std::string& runner_id) {
    write_event(*writer, rejoined_event(folder, host, runner_id, user));
  };
}

Result<void> check_ide_session(const device::IdeSession& session) {
  const std::string& server = session.server;
  if (!server.starts_with("https://") && !client::is_loopback_url(server)) {
    if (!session.insecure) {
      return fail(server +
                  " 는 암호화되지 않은 http 입니다. https 주소를 사용하거나, 위험을 감수하고 "
                  "사용하려면 IDE 의 사용자 설정에서 http 서버를 허용하십시오(VS Code: "
                  "orvo.insecureHttp).");
    }
    std::cerr << client::plain_http_warning(server) << "\n";
    std::cerr.flush();
  }
  const std::string& cookie = session.cookie;
  if (!cookie.starts_with("orvo_session=") || cookie.find_first_of("\r\n;") != std::string::npos) {
    return fail("세션 쿠키가 올바르지 않습니다");
  }
  return {};
}

bool is_detach_line(std::string_view line) {
  auto value = json::parse(utf8::trim(line));
  if (!value || !value->is_object()) return false;
  const json::Value* detach = value->find("detach");
  return detach != nullptr && detach->is_bool() && detach->as_bool();
}

void wait_for_detach(int fd) {
  std::string pending;
  char buf[4096];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    pending.append(buf, static_cast<size_t>(n));
    for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      const bool detach = is_detach_line(std::string_view(pending).substr(0, end));
      pending.erase(0, end + 1);
      if (detach) return;
    }
  }
}

}  // namespace orvo::connect
