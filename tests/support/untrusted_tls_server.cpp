/*
 * Runs a real HTTPS listener inside the test process, on a thread of its own. Start makes a
 * throwaway key and certificate, hands both to the httplib server, binds a free loopback port and
 * returns true once the accept loop is running; the destructor stops that loop and joins the
 * thread. The request counter is atomic because handlers change it on server threads while the
 * test reads it.
 */
#include "support/untrusted_tls_server.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <chrono>

namespace ldxtest {

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

// A certificate for 127.0.0.1, good for an hour, signed with its own key.
bool MakeSelfSigned(KeyPtr& key, CertPtr& cert) {
    key.reset(EVP_EC_gen("P-256"));
    cert.reset(X509_new());
    if (!key || !cert) return false;
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                               -1, 0);
    // An issuer equal to the subject marks the certificate as self-signed. Signing comes last
    // because the signature covers the fields set above; X509_sign returns its length, or 0 on
    // failure.
    X509_set_issuer_name(cert.get(), name);
    return X509_sign(cert.get(), key.get(), EVP_sha256()) > 0;
}

}  // namespace

CUntrustedTlsServer::CUntrustedTlsServer() = default;

CUntrustedTlsServer::~CUntrustedTlsServer() {
    if (m_server) m_server->stop();
    // Destroying a std::thread that is still joinable ends the process; after a failed Start there
    // is none to join.
    if (m_thread.joinable()) m_thread.join();
}

bool CUntrustedTlsServer::Start() {
    KeyPtr key(nullptr, EVP_PKEY_free);
    CertPtr cert(nullptr, X509_free);
    if (!MakeSelfSigned(key, cert)) return false;
    // The server keeps its own references to both.
    m_server = std::make_unique<httplib::SSLServer>(cert.get(), key.get());
    const auto serve = [this](const httplib::Request&, httplib::Response& res) {
        ++m_served;
        res.set_content("secret", "text/plain");
    };
    m_server->Get(".*", serve);
    m_server->Post(".*", serve);
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0) return false;
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (!m_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

}  // namespace ldxtest
