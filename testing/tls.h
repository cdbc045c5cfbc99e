// Certificates made at test time: a fresh certificate authority and a server
// certificate it signed for the given names (DNS names, or IP addresses in
// dotted or bracket-free IPv6 form), or a certificate that signed itself, all
// in PEM. Keys are EC P-256.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct TestCertificate {
  std::string ca_pem;    // the authority's certificate, to trust
  std::string cert_pem;  // the server's certificate
  std::string key_pem;   // the server's private key (PKCS#8)
};

TestCertificate make_test_certificate(const std::vector<std::string>& names);
// A server certificate that signed itself (ca_pem is the certificate again):
// what no certificate store trusts.
TestCertificate make_self_signed_certificate(const std::vector<std::string>& names);

}  // namespace testing_support
