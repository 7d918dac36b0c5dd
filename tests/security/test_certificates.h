// Certificates made with openssl for one test: a CA, a server certificate
// for 127.0.0.1 and localhost signed by it, a client certificate signed by
// it, and a second CA that signs nothing the router trusts.
#pragma once

#include <string>

namespace security_test {

class TestCertificates {
public:
    // Makes every file in `dir`; made() tells whether openssl managed.
    explicit TestCertificates(const std::string &dir);
    bool made() const { return made_; }

    std::string caCert() const { return dir_ + "/ca.pem"; }
    std::string serverCert() const { return dir_ + "/server.pem"; }
    std::string serverKey() const { return dir_ + "/server.key"; }
    std::string clientCert() const { return dir_ + "/client.pem"; }
    std::string clientKey() const { return dir_ + "/client.key"; }
    // Signed by the other CA: a client the router must turn away.
    std::string strangerCert() const { return dir_ + "/stranger.pem"; }
    std::string strangerKey() const { return dir_ + "/stranger.key"; }
    std::string otherCaCert() const { return dir_ + "/other-ca.pem"; }

private:
    std::string dir_;
    bool made_ = false;
};

} // namespace security_test
