/*
 * Makes a throwaway certificate authority in memory with OpenSSL and signs server certificates
 * with it. The constructor creates a key and a self-signed certificate and keeps both, Issue signs
 * each new server certificate with them, and the destructor frees them. Both paths keep one order:
 * a bare certificate, then the issuer name and extensions, then the signature, then the PEM text,
 * because a signature covers what was set before it.
 */
#include "support/online/TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace testsupport {
namespace {
EVP_PKEY* NewKey() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key) throw std::runtime_error("key generation failed");
    return key;
}

std::string ToPem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The bytes still belong to the BIO, so the string copies them before BIO_free.
    std::string pem(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return pem;
}

std::string ToPem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    // No cipher and no passphrase are given, so the key is written unencrypted.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return pem;
}

// Values such as "hash" and "keyid:always" are worked out from the two certificates in the
// context, so the subject's public key must be set already and the issuer must carry its key
// identifier. A self-signed certificate is passed as both.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) throw std::runtime_error("bad extension");
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

X509* NewCertificate(EVP_PKEY* key, const std::string& commonName, long serial) {
    X509* cert = X509_new();
    // The field counts from zero: 2 means X.509 version 3, which extensions need.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    return cert;
}
} // namespace

TestCertificateAuthority::TestCertificateAuthority(const std::string& commonName) {
    EVP_PKEY* key = NewKey();
    X509* cert = NewCertificate(key, commonName, 1);
    X509_set_issuer_name(cert, X509_get_subject_name(cert));
    AddExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(cert, cert, NID_subject_key_identifier, "hash");
    X509_sign(cert, key, EVP_sha256());
    m_key = key;
    m_cert = cert;
    m_certificatePem = ToPem(cert);
}

TestCertificateAuthority::~TestCertificateAuthority() {
    X509_free(static_cast<X509*>(m_cert));
    EVP_PKEY_free(static_cast<EVP_PKEY*>(m_key));
}

PemPair TestCertificateAuthority::Issue(const std::string& dnsName) const {
    // Shared by all authorities of the process; the first certificate issued gets 101, clear of
    // the authority's own 1.
    static long serial = 100;
    X509* issuer = static_cast<X509*>(m_cert);
    EVP_PKEY* key = NewKey();
    X509* cert = NewCertificate(key, dnsName, ++serial);
    X509_set_issuer_name(cert, X509_get_subject_name(issuer));
    AddExtension(cert, issuer, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert, issuer, NID_ext_key_usage, "serverAuth");
    AddExtension(cert, issuer, NID_authority_key_identifier, "keyid:always");
    const std::string names = "DNS:" + dnsName + ",IP:127.0.0.1";
    AddExtension(cert, issuer, NID_subject_alt_name, names.c_str());
    X509_sign(cert, static_cast<EVP_PKEY*>(m_key), EVP_sha256());
    PemPair pair{ToPem(cert), ToPem(key)};
    X509_free(cert);
    EVP_PKEY_free(key);
    return pair;
}

} // namespace testsupport
