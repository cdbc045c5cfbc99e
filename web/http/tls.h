// TLS for the web client: one client configuration per process (TLS 1.2 and
// 1.3, the library's default suites, peers checked against the system's
// certificate store and the host name or IP address), and a client session
// over any NetStream. The handshake runs on the first write, so a
// certificate the store does not trust fails there.
#pragma once

#include <memory>
#include <string_view>

#include "base/error.h"
#include "web/http/stream.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace web::http {

// The shared configuration, built on first use. A configuration that cannot
// be built ends the program.
std::shared_ptr<SSL_CTX> tls_config();

// A client session for `host` (a DNS name or an IP address, no brackets)
// over `inner`. Errors: "주소 모양이 올바르지 않다" for a host that is
// neither, "TLS 를 시작하지 못했다: {}" when the session cannot be made.
Result<std::unique_ptr<NetStream>> start_tls(std::unique_ptr<NetStream> inner,
                                             std::string_view host);

// For tests only: trusts one more certificate authority (PEM) in the shared
// configuration for the rest of the process. Nothing in the program calls
// it; no option or variable leads to it.
bool trust_authority_for_tests(std::string_view pem);

}  // namespace web::http
