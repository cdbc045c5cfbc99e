#include "web/proxy/egress.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "base/fill.h"
#include "base/thread.h"
#include "base/utf8.h"
#include "os/small_file.h"
#include "web/host/address_class.h"
#include "web/host/networks.h"
#include "web/host/policy.h"
#include "web/host/url.h"
#include "web/proxy/connect.h"
#include "web/proxy/relay.h"
#include "web/proxy/request_end.h"

namespace browser::proxy {
namespace {

constexpr size_t kHeadBuffer = 8192;  // a request line, or one header line, at most
constexpr size_t kMaxHeaderLines = 101;
constexpr size_t kMaxHead = 65536;  // the whole head with its blank line, at most
// Connections served at once: a browser keeps a few dozen open.
constexpr size_t kMaxConnections = 64;
constexpr std::chrono::seconds kConnectTimeout{10};
// The way to a target: its name looked up, an upstream proxy's answer.
constexpr std::chrono::seconds kWayTimeout{30};
constexpr std::chrono::seconds kLingerTimeout{1};
constexpr size_t kLingerBytes = 65536;
constexpr std::string_view kEstablished = "HTTP/1.1 200 Connection Established\r\n\r\n";

// A request head as it arrived: the request line and the header lines,
// each without its line end ("\r\n", or a line feed alone), and the bytes
// the client sent behind the head.
struct Head {
  std::string request_line;
  std::vector<std::string> header_lines;
  std::string rest;
};

class HeadReader {
 public:
  HeadReader(int fd, web::net::Instant deadline) : fd_(fd), deadline_(deadline) {}

  // One line with its end, at most kHeadBuffer bytes and ending within the
  // first kMaxHead; none on an error, an early end, a longer line or the
  // deadline.
  std::optional<std::string> line() {
    size_t scanned = pos_;
    while (true) {
      const size_t nl = buf_.find('\n', scanned);
      if (nl != std::string::npos) {
        if (nl - pos_ >= kHeadBuffer || nl >= kMaxHead) return std::nullopt;
        std::string out = buf_.substr(pos_, nl + 1 - pos_);
        pos_ = nl + 1;
        return out;
      }
      if (buf_.size() - pos_ >= kHeadBuffer || buf_.size() >= kMaxHead) return std::nullopt;
      scanned = buf_.size();
      if (!read_more()) return std::nullopt;
    }
  }
  std::string rest() const { return buf_.substr(pos_); }

 private:
  // What the client sent next, waited for no later than the deadline; a
  // head that is not whole by then is not taken, however it trickles in.
  bool read_more() {
    while (true) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          deadline_ - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), INT32_MAX)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      char chunk[kHeadBuffer];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0 || std::chrono::steady_clock::now() > deadline_) return false;
      buf_.append(chunk, static_cast<size_t>(n));
      return true;
    }
  }

  int fd_;
  web::net::Instant deadline_;
  std::string buf_;
  size_t pos_ = 0;
};

// A line without its end: "\r\n", or a line feed alone. A carriage return
// left in it is one that no line feed follows.
std::string without_line_end(std::string line) {
  line.pop_back();
  if (line.ends_with('\r')) line.pop_back();
  return line;
}

std::optional<Head> read_head(int fd, web::net::Instant deadline) {
  HeadReader reader(fd, deadline);
  Head head;
  auto first = reader.line();
  if (!first) return std::nullopt;
  head.request_line = without_line_end(std::move(*first));
  while (true) {
    auto line = reader.line();
    if (!line) return std::nullopt;
    std::string bare = without_line_end(std::move(*line));
    if (bare.empty()) break;
    if (head.header_lines.size() == kMaxHeaderLines) return std::nullopt;
    head.header_lines.push_back(std::move(bare));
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

bool is_proxy_header(std::string_view line) {
  const std::string name = header_name(line);
  return name == "proxy-authorization" || name == "proxy-connection";
}

// A "Connection" header whose tokens hold "upgrade": the connection is to
// become another protocol with this same target.
bool asks_upgrade(const std::vector<std::string>& header_lines) {
  for (const std::string& line : header_lines) {
    if (header_name(line) != "connection") continue;
    for (const std::string& token : value_elements(header_value(line)))
      if (utf8::ascii_lower(token) == "upgrade") return true;
  }
  return false;
}

// The request target a proxy is sent: the URL rebuilt from the host and
// port that were checked, so the proxy reads no other host from it.
std::string absolute_form(std::string_view scheme, const host::HostPort& to, std::string_view url) {
  std::string out = std::string(scheme) + "://";
  out += to.host.find(':') != std::string::npos ? "[" + to.host + "]" : to.host;
  if (to.port != (scheme == "https" ? 443 : 80)) out += ":" + std::to_string(to.port);
  return out + origin_form(url);
}

// The head sent on for a plain-http request: the request line with the
// target as the next hop takes it, the client's headers less the proxy's
// own, and "Connection: close" in place of the client's connection headers:
// the relay carries whatever follows on the connection to this target, so a
// second request (for this host in absolute form, or for another host) must
// not follow. Only a request to its own target may keep asking for an
// upgrade (then nothing is changed); a proxy would take an upgraded
// connection's bytes for requests to any host.
std::string forwarded_head(std::string_view method, std::string_view target,
                           std::string_view version, const std::vector<std::string>& lines,
                           bool to_proxy) {
  const bool upgrade = !to_proxy && asks_upgrade(lines);
  std::string out =
      std::string(method) + " " + std::string(target) + " " + std::string(version) + "\r\n";
  for (const std::string& line : lines) {
    if (is_proxy_header(line)) continue;
    const std::string name = header_name(line);
    if (!upgrade && (name == "connection" || name == "keep-alive")) continue;
    if (to_proxy && name == "upgrade") continue;
    out += line + "\r\n";
  }
  if (!upgrade) out += "Connection: close\r\n";
  out += "\r\n";
  return out;
}

// The policy files hold a line a host or network; one past this is no
// policy file.
constexpr size_t kPolicyFileLimit = 16 << 20;

// No patterns, so nothing allowed, when the file cannot be read.
std::vector<std::string> read_host_patterns(const std::string& path) {
  std::vector<std::string> out;
  const std::string text = orvo::os::read_small_file(path, kPolicyFileLimit).value_or("");
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view bare = utf8::trim(rest.substr(0, end));
    if (!bare.empty()) out.emplace_back(bare);
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return out;
}

std::optional<std::vector<host::Network>> read_block_list(const std::string& path) {
  const auto text = orvo::os::read_small_file(path, kPolicyFileLimit);
  if (!text) return std::nullopt;
  return host::parse_block_list(*text);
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

bool is_unspecified(const web::net::IpAddress& ip) {
  return std::ranges::all_of(ip.bytes, [](uint8_t b) { return b == 0; });
}

// An IPv4-mapped IPv6 address as the IPv4 address it stands for.
web::net::IpAddress plain(const web::net::IpAddress& ip) {
  const auto v4 = ip.v4();
  return v4 ? web::net::IpAddress::v4_of((*v4)[0], (*v4)[1], (*v4)[2], (*v4)[3]) : ip;
}

// A connection just opened to an upstream proxy, unless it reached this
// proxy's own listener: sending on to itself, every request would come
// back as a new one, without end. A listener on every address is reached
// at any address of this computer: loopback, or one that the connection
// both starts from and ends at.
Result<web::net::Socket> not_self(const Egress& egress, Result<web::net::Socket> upstream) {
  if (!upstream || !egress.self) return upstream;
  const auto peer = web::net::peer_address(*upstream);
  if (!peer || peer->port != egress.self->port) return upstream;
  const web::net::IpAddress to = plain(peer->ip), me = plain(egress.self->ip);
  const auto from = web::net::local_address(*upstream);
  const bool here = host::is_local_address(to) || (from && plain(from->ip) == to);
  if (to == me || (is_unspecified(me) && here)) {
    const std::string ip = to.v6 ? "[" + to.to_string() + "]" : to.to_string();
    return fail(remote::fill("프록시 {}:{} 는 이 프록시 자신이라 거쳐 보내지 않는다",
                             {ip, std::to_string(peer->port)}));
  }
  return upstream;
}

Result<web::net::Socket> tunnel_via(const Egress& egress, std::string_view proxy,
                                    std::string_view host, uint16_t port,
                                    web::net::Instant deadline) {
  web::net::Socket s = ORVO_TRY(not_self(egress, open_upstream(proxy, *egress.resolver)));
  ORVO_TRY(request_tunnel(s, host, port, deadline));
  return s;
}

bool has_upstream(const Egress& egress) {
  return egress.upstream && !utf8::trim(*egress.upstream).empty();
}

// The address form: the fetch's policy, and its proxy for the scheme and
// host (a fixed upstream instead, when there is one).
Result<Forward> open_as_fetch(const Egress& egress, const AddressSettings& settings,
                              std::string_view scheme, std::string_view host, uint16_t port,
                              web::net::Instant deadline) {
  const std::optional<std::string> proxy =
      has_upstream(egress) ? egress.upstream : settings.proxies.proxy_for(scheme, host);
  if (!proxy) {
    return Forward{ORVO_TRY(
        connect_target(settings.rules, host, port, std::nullopt, *egress.resolver, deadline))};
  }
  ORVO_TRY(host::check_proxied_host(settings.rules, host, port, deadline, *egress.resolver));
  if (!has_upstream(egress) && scheme == "http")
    return Forward{ORVO_TRY(not_self(egress, connect_to_proxy(*proxy, *egress.resolver))), true};
  return Forward{ORVO_TRY(tunnel_via(egress, *proxy, host, port, deadline))};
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

Result<Forward> open_forward(const Egress& egress, std::string_view scheme, std::string_view host,
                             uint16_t port, web::net::Instant deadline) {
  if (const auto* address = std::get_if<AddressPolicy>(&egress.policy))
    return open_as_fetch(egress, address->settings->get(), scheme, host, port, deadline);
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
  if (has_upstream(egress))
    return Forward{ORVO_TRY(tunnel_via(egress, *egress.upstream, host, port, deadline))};
  if (!addresses) addresses = ORVO_TRY(host::resolve_addresses(host, port, *egress.resolver));
  return Forward{ORVO_TRY(connect_first(*addresses, host, port))};
}

Result<web::net::Socket> check_block_list(const Egress& egress, std::string_view host,
                                          uint16_t port) {
  Forward way = ORVO_TRY(
      open_forward(egress, "https", host, port, std::chrono::steady_clock::now() + kWayTimeout));
  return std::move(way.socket);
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

void handle_client(web::net::Socket client, const Egress& egress, web::net::Instant accepted) {
  const std::optional<Head> head = read_head(client.fd(), accepted + egress.head_time);
  if (!head) return;
  // Whatever a reader further on could take another way is not sent on.
  if (auto clear = check_head(head->request_line, head->header_lines); !clear)
    return refuse(std::move(client), clear.error().message());
  const auto words = utf8::split_white_space(head->request_line);
  if (words.size() < 3) return;
  const std::string_view method = words[0], target = words[1], version = words[2];

  const web::net::Instant deadline = std::chrono::steady_clock::now() + kWayTimeout;

  if (utf8::ascii_lower(method) == "connect") {
    const auto to = host::parse_authority(target, 443);
    if (!to) return refuse(std::move(client), "주소 모양이 이상하다");
    auto way = open_forward(egress, "https", to->host, to->port, deadline);
    if (!way) return refuse(std::move(client), way.error().message());
    if (!send_all(client.fd(), kEstablished) || !send_all(way->socket.fd(), head->rest)) return;
    return relay(client.fd(), way->socket.fd(), kTargetStall, egress.quiet_time);
  }

  const auto to = host::parse_web_url(target);
  if (!to) return refuse(std::move(client), "http 주소만 받는다");
  const std::string scheme = utf8::ascii_lower(target.substr(0, target.find("://")));
  auto way = open_forward(egress, scheme, to->host, to->port, deadline);
  if (!way) return refuse(std::move(client), way.error().message());
  if (!way->absolute_form) {
    if (!send_all(way->socket.fd(),
                  forwarded_head(method, origin_form(target), version, head->header_lines, false) +
                      head->rest))
      return;
    return relay(client.fd(), way->socket.fd(), kTargetStall, egress.quiet_time);
  }
  // To a proxy: this one request and its body, nothing after it.
  const auto framing = request_framing(head->header_lines);
  if (!framing) return refuse(std::move(client), framing.error().message());
  RequestEnd request(*framing);
  const std::string_view rest = head->rest;
  if (!send_all(way->socket.fd(), forwarded_head(method, absolute_form(scheme, *to, target),
                                                 version, head->header_lines, true) +
                                      std::string(rest.substr(0, request.take(rest)))))
    return;
  relay(client.fd(), way->socket.fd(), request, kTargetStall, egress.quiet_time);
}

void serve_listener(const web::net::Socket& listener, std::shared_ptr<const Egress> egress) {
  // Connections being served; only this loop adds to it.
  const auto serving = std::make_shared<std::atomic<size_t>>(0);
  while (true) {
    const int fd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINVAL || errno == EBADF || errno == ENOTSOCK) return;  // shut down
      // Out of descriptors or memory: give the system a moment instead of spinning.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    const web::net::Instant accepted = std::chrono::steady_clock::now();
    web::net::Socket client(fd);
    // Closed unanswered: a stranger, or one too many.
    if (egress->admit && !egress->admit(client)) continue;
    if (serving->load() >= kMaxConnections) continue;
    ++*serving;
    // A thread the system refuses takes the connection with it; the others go on.
    const auto started = orvo::start_detached(
        "프록시 연결", [client = std::move(client), egress, serving, accepted]() mutable {
          handle_client(std::move(client), *egress, accepted);
          --*serving;
        });
    if (!started) --*serving;
  }
}

Result<void> serve(std::string_view listen, ProxyPolicy policy,
                   std::optional<std::string> upstream) {
  const web::net::SocketAddress at = ORVO_TRY(listen_address(listen));
  auto listener = web::net::listen_tcp(at);
  if (!listener)
    return fail(remote::fill("프록시가 {} 에서 기다리지 못했다: {}",
                             {utf8::trim(listen), listener.error().message()}));
  Egress egress{std::move(policy), std::move(upstream)};
  egress.self = web::net::local_address(*listener);
  serve_listener(*listener, std::make_shared<const Egress>(std::move(egress)));
  return {};
}

void SharedSettings::set(AddressSettings settings) {
  std::lock_guard lock(mu_);
  settings_ = std::move(settings);
}

AddressSettings SharedSettings::get() const {
  std::lock_guard lock(mu_);
  return settings_;
}

Result<std::unique_ptr<LoopbackProxy>> LoopbackProxy::start(Egress egress) {
  auto listener = web::net::listen_tcp({*web::net::IpAddress::parse("127.0.0.1"), 0});
  if (!listener)
    return fail(
        remote::fill("프록시가 127.0.0.1 에서 기다리지 못했다: {}", {listener.error().message()}));
  egress.self = web::net::local_address(*listener);
  std::unique_ptr<LoopbackProxy> proxy(new LoopbackProxy(std::move(*listener)));
  proxy->thread_ = ORVO_TRY(orvo::start_thread(
      "프록시", [at = proxy.get(), shared = std::make_shared<const Egress>(std::move(egress))] {
        serve_listener(at->listener_, shared);
      }));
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
