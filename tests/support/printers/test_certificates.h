#pragma once

#include <string>

#include <QSslCertificate>
#include <QSslKey>

namespace km::test {

struct TestIdentity {
    QSslCertificate certificate;
    QSslKey key;
};

// Certificates made once per test run with the openssl command, in a temporary folder that is
// removed at once: nothing private is kept on disk or in the repository.
struct TestCertificates {
    bool available = false;
    std::string problem;             // why they could not be made
    QSslCertificate authority;       // a test authority
    TestIdentity signedByAuthority;  // for 127.0.0.1 and localhost, signed by the authority
    TestIdentity selfSigned;         // for 127.0.0.1 and localhost, another key, signed by itself

    static const TestCertificates& get();
};

}  // namespace km::test
