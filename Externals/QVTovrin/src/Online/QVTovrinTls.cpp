/*
 * Runs the client side of TLS on a descriptor it is given and turns OpenSSL's results into small
 * integers for a polled caller. QVTlsBegin makes a session from a cached context, QVTlsHandshake
 * is repeated while it returns 0, then QVTlsSend and QVTlsRecv carry data until QVTlsEnd.
 */
#include "Online/QVTovrinTls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <mutex>
#include <string>

#include "Online/QVTovrinSettings.h"
#include "Online/QVX.h"

struct QVTlsSession {
    SSL* ssl = nullptr;
};

namespace {
// One context per CA bundle in force; rebuilt when the bundle changes.
std::mutex g_contextMutex;
SSL_CTX* g_context = nullptr;
std::string g_contextBundle;

SSL_CTX* Context() {
    const std::string bundle = QVTovrinGetSettings().caBundle;
    std::lock_guard<std::mutex> lock(g_contextMutex);
    if (g_context && bundle == g_contextBundle) return g_context;
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (!context) return nullptr;
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    // A server that closes without close_notify ends the reply like a plain close.
    SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    // An empty path selects the system's default certificates. A failed load is only logged, and
    // the context is still cached.
    const int loaded = bundle.empty() ? SSL_CTX_set_default_verify_paths(context)
                                      : SSL_CTX_load_verify_locations(context, bundle.c_str(), nullptr);
    if (loaded != 1) QVXDebugLog("QVTovrinTls: cannot load the trusted certificates\n");
    // Sessions made earlier hold their own reference, so the old context lives on until the last
    // of them ends.
    if (g_context) SSL_CTX_free(g_context);
    g_context = context;
    g_contextBundle = bundle;
    return g_context;
}
} // namespace

QVTlsSession* QVTlsBegin(int fd, const char* host) {
    SSL_CTX* context = Context();
    if (!context || !host || !*host) return nullptr;
    SSL* ssl = SSL_new(context);
    if (!ssl) return nullptr;
    // The name is set once for SNI and once for the certificate check. SSL_set_fd leaves ownership
    // of the descriptor with the caller.
    if (SSL_set_fd(ssl, fd) != 1 || SSL_set_tlsext_host_name(ssl, host) != 1 || SSL_set1_host(ssl, host) != 1) {
        SSL_free(ssl);
        return nullptr;
    }
    SSL_set_connect_state(ssl);
    QVTlsSession* session = new QVTlsSession;
    session->ssl = ssl;
    return session;
}

int QVTlsHandshake(QVTlsSession* session) {
    if (!session) return -1;
    // SSL_get_error also looks at this thread's error queue, where an old entry would pass for a
    // failure of this call.
    ERR_clear_error();
    const int result = SSL_do_handshake(session->ssl);
    if (result == 1) return 1;
    const int error = SSL_get_error(session->ssl, result);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return 0;
    QVXDebugLog("QVTovrinTls: handshake failed, verify result %d\n",
                static_cast<int>(SSL_get_verify_result(session->ssl)));
    ERR_clear_error();
    return -1;
}

int QVTlsSend(QVTlsSession* session, const void* data, int length) {
    if (!session) return -1;
    if (length <= 0) return 0;
    ERR_clear_error();
    const int result = SSL_write(session->ssl, data, length);
    if (result > 0) return result;
    const int error = SSL_get_error(session->ssl, result);
    // A write that ends here must be repeated with the same buffer and length, as OpenSSL
    // requires.
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return 0;
    ERR_clear_error();
    return -1;
}

int QVTlsRecv(QVTlsSession* session, void* buffer, int size) {
    if (!session) return -1;
    ERR_clear_error();
    const int result = SSL_read(session->ssl, buffer, size);
    if (result > 0) return result;
    const int error = SSL_get_error(session->ssl, result);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return -2;
    if (error == SSL_ERROR_ZERO_RETURN) return 0;
    ERR_clear_error();
    return -1;
}

// Select on the descriptor cannot see bytes already decrypted, so a reader has to ask here before
// it waits.
bool QVTlsPending(QVTlsSession* session) { return session && SSL_pending(session->ssl) > 0; }

void QVTlsEnd(QVTlsSession* session) {
    if (!session) return;
    SSL_free(session->ssl);
    delete session;
}
