// The blocking HTTP agent under the server client, on libcurl: no
// redirects, every status an answer, the proxy chosen from the environment by
// our own rule, TLS checked against the system's certificate store (or a
// given CA file), and transport failures told apart by kind.
//
// Settings with a ConnectionPool keep what a request opened for the next one
// made through the same pool, from any thread: open connections, TLS
// sessions, DNS answers and handles with the certificate store they loaded.
// A connection the server closed meanwhile is opened again; a body that was
// sent on a kept connection is never sent again on its own (the server may
// have acted on it), that request fails instead. Everything closes when the
// last holder of the pool lets go of it. Without a pool, each request has a
// connection of its own.
//
//   TransferResult r = transfer(settings, request, reader);
//   // reader.head() once the final answer's head is in, then reader.data()
//   // per piece of the body; either may stop the transfer by returning false.
//
// open_body_stream starts the same request and hands back the head with a
// stream that reads the body on demand, without a size limit.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace orvo::client {

using Headers = std::vector<std::pair<std::string, std::string>>;

enum class FailureKind {
  HostNotFound,    // the name (of the server or the proxy) did not resolve
  ConnectFailed,   // refused, unreachable, or no connection for another reason
  ConnectTimeout,  // the time ran out while resolving or connecting
  Timeout,         // the time ran out after the connection stood
  Reset,           // the connection was reset, aborted or failed while in use
  Cut,             // the answer was malformed, missing or ended early
  Tls,             // the TLS handshake or the certificate check failed
  TooLarge,        // the body passed the reader's size limit
  BadHeader,       // not sent: a header name or value holds a line break
  Other,
};

struct TransportFailure {
  FailureKind kind = FailureKind::Other;
  std::string text;  // the agent's own description
};

class ConnectionPool;
std::shared_ptr<ConnectionPool> new_connection_pool();

struct AgentSettings {
  long timeout_seconds = 0;          // the whole request; 0: no limit
  long connect_timeout_seconds = 0;  // 0: only the overall limit
  std::string proxy;                 // empty: direct
  std::string no_proxy;
  std::string ca_file;                          // empty: the system's certificate store
  std::shared_ptr<ConnectionPool> connections;  // none: a connection per request
};

// The proxy from the environment: the first of ALL_PROXY, all_proxy,
// HTTPS_PROXY, https_proxy, HTTP_PROXY, http_proxy that is set and not empty,
// whatever the scheme of the request; NO_PROXY (else no_proxy) the exceptions.
struct ProxyChoice {
  std::string proxy;
  std::string no_proxy;
};
ProxyChoice proxy_from_env();

struct HttpRequest {
  std::string_view method = "GET";
  std::string url;
  Headers headers;                    // sent in this order
  const std::string* body = nullptr;  // sent unchanged when given
};

struct AnswerHead {
  uint16_t status = 0;
  std::vector<std::string> set_cookies;  // values of visible ASCII (and tab) only
  std::string content_type;              // empty when absent or not visible ASCII
};

class BodyReader {
 public:
  virtual ~BodyReader() = default;
  virtual bool head(const AnswerHead& head) = 0;
  virtual bool data(std::string_view piece) = 0;
};

// A reader that keeps the body up to a limit and stops the transfer past it.
class CollectingReader : public BodyReader {
 public:
  explicit CollectingReader(size_t limit) : limit_(limit) {}
  bool head(const AnswerHead&) override { return true; }
  bool data(std::string_view piece) override;
  std::string body;
  bool over_limit = false;

 private:
  size_t limit_;
};

struct TransferResult {
  std::optional<AnswerHead> head;           // the final answer's head, when it came
  std::optional<TransportFailure> failure;  // none: read whole, or stopped by the reader
  bool stopped = false;                     // the reader stopped the transfer
};

TransferResult transfer(const AgentSettings& settings, const HttpRequest& request,
                        BodyReader& reader);

// A body read piece by piece as it arrives.
class BodyStream {
 public:
  virtual ~BodyStream() = default;
  // Up to `size` bytes; 0 at the end of the body. A transfer that fails
  // before the end is an error with the agent's description.
  virtual Result<size_t> read(char* buffer, size_t size) = 0;
};

struct OpenStream {
  AnswerHead head;
  std::unique_ptr<BodyStream> body;
};
std::expected<OpenStream, TransportFailure> open_body_stream(const AgentSettings& settings,
                                                             const HttpRequest& request);

// libcurl's process-wide set-up, done once before the first request.
void init_http();

}  // namespace orvo::client
