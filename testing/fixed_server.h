// A loopback server that answers every connection with the same bytes,
// plainly or over TLS, one connection at a time: for a TLS peer that ends
// without its closing alert, for certificates a client must refuse, and for
// timing large answers. It needs no test framework, so benchmarks use it too.
//
//   const TestCertificate cert = make_self_signed_certificate({"127.0.0.1"});
//   FixedServer server({.answer = "HTTP/1.1 200 OK\r\n\r\nhello", .tls = &cert,
//                       .close_notify = false});
//   ... request https://127.0.0.1:{server.port()}/ ...
#pragma once

#include <memory>
#include <string>

#include "testing/tls.h"

namespace testing_support {

struct FixedServerOptions {
  std::string answer;                    // written once the request head has arrived
  const TestCertificate* tls = nullptr;  // with a certificate: TLS with it
  bool close_notify = true;              // TLS: end with the closing alert
};

class FixedServer {
 public:
  explicit FixedServer(FixedServerOptions options);
  ~FixedServer();
  FixedServer(const FixedServer&) = delete;
  FixedServer& operator=(const FixedServer&) = delete;

  int port() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace testing_support
