#include "web/proxy/egress.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "base/fill.h"
#include "base/utf8.h"
#include "web/host/networks.h"
#include "web/host/policy.h"
#include "web/host/url.h"
#include "web/proxy/connect.h"
#include "web/proxy/relay.h"

namespace browser::proxy {
namespace {

constexpr size_t kHeadBuffer = 8192;  // a request line, or one header line, at most
constexpr size_t kMaxHeaderLines = 101;
constexpr std::chrono::seconds kClientReadTimeout{30};
constexpr std::chrono::seconds kConnectTimeout{10};
constexpr std::chrono::seconds kLingerTimeout{1};
constexpr size_t kLingerBytes = 65536;
constexpr std::string_view kEstablished = "HTTP/1.1 200 Connection Established\r\n\r\n";

// A request head as it arrived: the request line, the header lines (line
// ends kept) and the bytes the client sent behind the head.
struct Head {
  std::string request_line;
  std::vector<std::string> header_lines;
  std::string rest;
};

class HeadReader {
 public:
  explicit HeadReader(int fd) : fd_(fd) {}

  // One line with its end, at most kHeadBuffer bytes; none on an error, an
  // early end or a longer line.
  std::optional<std::string> line() {
    size_t scanned = pos_;
    while (true) {
      const size_t nl = buf_.find('\n', scanned);
      if (nl != std::string::npos && nl - pos_ < kHeadBuffer) {
        std::string out = buf_.substr(pos_, nl + 1 - pos_);
        pos_ = nl + 1;
        return out;
      }
      if (buf_.size() - pos_ >= kHeadBuffer) return std::nullopt;
      scanned = buf_.size();
      char chunk[kHeadBuffer];
      ssize_t n;
      do {
        n = ::recv(fd_, chunk, sizeof chunk, 0);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) return std::nullopt;
      buf_.append(chunk, static_cast<size_t>(n));
    }
  }
  std::string rest() const { return buf_.substr(pos_); }

 private:
  int fd_;
  std::string buf_;
  size_t pos_ = 0;
};

std::optional<Head> read_head(int fd) {
  HeadReader reader(fd);
  Head head;
  auto first = reader.line();
  if (!first) return std::nullopt;
  head.request_line = std::move(*first);
  while (true) {
    auto line = reader.line();
    if (!line) return std::nullopt;
    if (*line == "\n" || *line == "\r\n") break;
    if (head.header_lines.size() == kMaxHeaderLines) return std::nullopt;
    head.header_lines.push_back(std::move(*line));
  }
  head.rest = reader.rest();
  return head;
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The request target as the server is sent it: the path and query of an
// absolute URL ("/" when it has none).
std::string origin_form(std::string_view url) {
  std::string_view after = url.substr(url.find("://") + 3);
  const size_t end = after.find_first_of("/?#");
  if (end == std::string_view::npos) return "/";
  std::string_view rest = after.substr(end);
  rest = rest.substr(0, rest.find('#'));
  if (rest.empty()) return "/";
  return rest.front() == '?' ? "/" + std::string(rest) : std::string(rest);
}

std::string header_name(std::string_view line) {
  return utf8::ascii_lower(utf8::trim(line.substr(0, line.find(':'))));
}

bool is_proxy_header(std::string_view line) {
  const std::string name = header_name(line);
  return name == "proxy-authorization" || name == "proxy-connection";
}

// A "Connection" header whose tokens hold "upgrade": the connection is to
// become another protocol with this same target.
bool asks_upgrade(const std::vector<std::string>& header_lines) {
  for (const std::string& line : header_lines) {
    if (header_name(line) != "connection" || line.find(':') == std::string::npos) continue;
    std::string_view tokens = std::string_view(line).substr(line.find(':') + 1);
    while (!tokens.empty()) {
      const size_t comma = std::min(tokens.find(','), tokens.size());
      if (utf8::ascii_lower(utf8::trim(tokens.substr(0, comma))) == "upgrade") return true;
      tokens.remove_prefix(std::min(comma + 1, tokens.size()));
    }
  }
  return false;
}

// The head sent on for a plain-http request: the request line in origin
// form, the client's headers less the proxy's own, and, unless the request
// asks for an upgrade, "Connection: close" in place of the client's
// connection headers: the relay carries whatever follows on the connection
// to this target, so a second request (for this host in absolute form, or
// for another host) must not follow.
std::string forwarded_head(std::string_view method, std::string_view target,
                           std::string_view version, const std::vector<std::string>& lines) {
  const bool upgrade = asks_upgrade(lines);
  std::string out =
      std::string(method) + " " + origin_form(target) + " " + std::string(version) + "\r\n";
  for (const std::string& line : lines) {
    if (is_proxy_header(line)) continue;
    const std::string name = header_name(line);
    if (!upgrade && (name == "connection" || name == "keep-alive")) continue;
    out += line;
  }
  if (!upgrade) out += "Connection: close\r\n";
  out += "\r\n";
  return out;
}

std::vector<std::string> read_host_patterns(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const std::string_view bare = utf8::trim(line);
    if (!bare.empty()) out.emplace_back(bare);
  }
  return out;
}

std::optional<std::vector<host::Network>> read_block_list(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return host::parse_block_list(text.str());
}

Result<web::net::Socket> connect_first(const std::vector<web::net::SocketAddress>& addresses,
                                       std::string_view host, uint16_t port) {
  std::string last;
  for (const web::net::SocketAddress& a : addresses) {
    auto s = web::net::connect_tcp(a, kConnectTimeout);
    if (s) return std::move(*s);
    last = s.error().message();
  }
  return fail(remote::fill("{}:{} 에 연결하지 못했다: {}", {host, std::to_string(port), last}));
}

void connect_and_relay(web::net::Socket client, const Egress& egress, const host::HostPort& to,
                       std::string_view first_bytes) {
  auto target = check_block_list(egress, to.host, to.port);
  if (!target) return refuse(std::move(client), target.error().message());
  if (!send_all(target->fd(), first_bytes)) return;
  web::net::set_receive_timeout(client.fd(), std::nullopt);
  relay(client.fd(), target->fd());
}

Result<web::net::SocketAddress> listen_address(std::string_view text) {
  const auto at = host::parse_authority(utf8::trim(text), 0);
  if (!at) return fail(remote::fill("프록시가 기다릴 주소 모양이 이상하다: {}", {text}));
  if (auto ip = web::net::IpAddress::parse(at->host)) return web::net::SocketAddress{*ip, at->port};
  const auto found = web::net::system_resolver().resolve(at->host, at->port);
  if (found.empty()) return fail(remote::fill("{} 를 찾지 못했다", {at->host}));
  return found.front();
}

}  // namespace

Result<web::net::Socket> check_block_list(const Egress& egress, std::string_view host,
                                          uint16_t port) {
  if (const auto* address = std::get_if<AddressPolicy>(&egress.policy)) {
    const std::optional<std::string_view> upstream =
        egress.upstream ? std::optional<std::string_view>(*egress.upstream) : std::nullopt;
    return connect_target(address->rules->get(), host, port, upstream, *egress.resolver);
  }
  const auto* files = std::get_if<PolicyFiles>(&egress.policy);
  const std::vector<std::string> patterns =
      files ? read_host_patterns(files->hosts_file) : std::get<host::WebRules>(egress.policy).hosts;
  if (!host::any_pattern_matches(patterns, host, port))
    return fail(remote::fill("{}:{} 는 허용한 주소가 아니다", {host, std::to_string(port)}));

  std::optional<std::vector<web::net::SocketAddress>> addresses;
  if (files) {
    const auto blocked = read_block_list(files->block_file);
    if (!blocked) return fail("서버 주소 차단 목록을 읽지 못해 모두 막는다");
    addresses = ORVO_TRY(host::resolve_addresses(host, port, *egress.resolver));
    for (const web::net::SocketAddress& a : *addresses) {
      if (host::in_any_network(a.ip, *blocked))
        return fail(remote::fill("{} 는 서버 자신의 주소(도커 호스트·도커 네트워크)라 열지 않는다",
                                 {host}));
    }
  }
  if (egress.upstream && !utf8::trim(*egress.upstream).empty())
    return connect_via_upstream(*egress.upstream, host, port, *egress.resolver);
  if (!addresses) addresses = ORVO_TRY(host::resolve_addresses(host, port, *egress.resolver));
  return connect_first(*addresses, host, port);
}

void refuse(web::net::Socket client, std::string_view reason) {
  const std::string body = "orvo: " + std::string(reason) + "\n";
  if (!send_all(client.fd(),
                "HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain; "
                "charset=utf-8\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body))
    return;
  // Closing with unread bytes waiting would reset the connection and could
  // take the answer with it: the client gets our end first, and a moment to
  // close its own.
  ::shutdown(client.fd(), SHUT_WR);
  web::net::set_receive_timeout(client.fd(), kLingerTimeout);
  char sink[kHeadBuffer];
  for (size_t drained = 0; drained < kLingerBytes;) {
    const ssize_t n = ::recv(client.fd(), sink, sizeof sink, 0);
    if (n <= 0) break;
    drained += static_cast<size_t>(n);
  }
}

void handle_client(web::net::Socket client, const Egress& egress) {
  if (!web::net::set_receive_timeout(client.fd(), kClientReadTimeout)) return;
  const std::optional<Head> head = read_head(client.fd());
  if (!head) return;
  const auto words = utf8::split_white_space(head->request_line);
  if (words.size() < 3) return;
  const std::string_view method = words[0], target = words[1], version = words[2];

  if (utf8::ascii_lower(method) == "connect") {
    const auto to = host::parse_authority(target, 443);
    if (!to) return refuse(std::move(client), "주소 모양이 이상하다");
    auto upstream = check_block_list(egress, to->host, to->port);
    if (!upstream) return refuse(std::move(client), upstream.error().message());
    if (!send_all(client.fd(), kEstablished) || !send_all(upstream->fd(), head->rest)) return;
    web::net::set_receive_timeout(client.fd(), std::nullopt);
    return relay(client.fd(), upstream->fd());
  }

  const auto to = host::parse_web_url(target);
  if (!to) return refuse(std::move(client), "http 주소만 받는다");
  std::string out = forwarded_head(method, target, version, head->header_lines);
  out += head->rest;
  connect_and_relay(std::move(client), egress, *to, out);
}

void serve_listener(const web::net::Socket& listener, std::shared_ptr<const Egress> egress) {
  while (true) {
    const int fd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINVAL || errno == EBADF || errno == ENOTSOCK) return;  // shut down
      // Out of descriptors or memory: give the system a moment instead of spinning.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    web::net::Socket client(fd);
    try {
      std::thread([client = std::move(client), egress]() mutable {
        handle_client(std::move(client), *egress);
      }).detach();
    } catch (const std::system_error&) {
      // No thread for this connection: it is closed, the others go on.
    }
  }
}

Result<void> serve(std::string_view listen, ProxyPolicy policy,
                   std::optional<std::string> upstream) {
  const web::net::SocketAddress at = ORVO_TRY(listen_address(listen));
  auto listener = web::net::listen_tcp(at);
  if (!listener)
    return fail(remote::fill("프록시가 {} 에서 기다리지 못했다: {}",
                             {utf8::trim(listen), listener.error().message()}));
  serve_listener(*listener,
                 std::make_shared<const Egress>(Egress{std::move(policy), std::move(upstream)}));
  return {};
}

void SharedRules::set(host::WebRules rules) {
  std::lock_guard lock(mu_);
  rules_ = std::move(rules);
}

host::WebRules SharedRules::get() const {
  std::lock_guard lock(mu_);
  return rules_;
}

Result<std::unique_ptr<LoopbackProxy>> LoopbackProxy::start(Egress egress) {
  auto listener = web::net::listen_tcp({*web::net::IpAddress::parse("127.0.0.1"), 0});
  if (!listener)
    return fail(
        remote::fill("프록시가 127.0.0.1 에서 기다리지 못했다: {}", {listener.error().message()}));
  std::unique_ptr<LoopbackProxy> proxy(new LoopbackProxy(std::move(*listener)));
  try {
    proxy->thread_ =
        std::thread([at = proxy.get(), shared = std::make_shared<const Egress>(std::move(egress))] {
          serve_listener(at->listener_, shared);
        });
  } catch (const std::system_error& e) {
    return fail(e.what());
  }
  return proxy;
}

LoopbackProxy::LoopbackProxy(web::net::Socket listener) : listener_(std::move(listener)) {}

LoopbackProxy::~LoopbackProxy() {
  ::shutdown(listener_.fd(), SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
}

uint16_t LoopbackProxy::port() const {
  return web::net::local_port(listener_);
}

std::string LoopbackProxy::address() const {
  return "127.0.0.1:" + std::to_string(port());
}

Result<void> serve(std::string_view listen, ProxyPolicy policy) {
  return serve(listen, std::move(policy), std::nullopt);
}

}  // namespace browser::proxy
