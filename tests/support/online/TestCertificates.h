#pragma once
// A certificate authority made at run time for TLS tests: EC P-256 keys,
// certificates valid from an hour ago for a day.
#include <string>

namespace testsupport {

struct PemPair {
    std::string certificate;
    std::string key;
};

class TestCertificateAuthority {
public:
    explicit TestCertificateAuthority(const std::string& commonName = "Drivon Test CA");
    ~TestCertificateAuthority();
    TestCertificateAuthority(const TestCertificateAuthority&) = delete;
    TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

    // The authority's own certificate (what a client trusts).
    const std::string& certificatePem() const { return m_certificatePem; }
    // A server certificate for a DNS name (also valid for 127.0.0.1).
    PemPair Issue(const std::string& dnsName) const;

private:
    void* m_key = nullptr;  // EVP_PKEY
    void* m_cert = nullptr; // X509
    std::string m_certificatePem;
};

} // namespace testsupport
