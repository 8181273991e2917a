#pragma once
// TLS over a connected, non-blocking socket with OpenSSL: certificate chain
// checked against the configured CA bundle (or the system's), host name
// checked and sent as SNI. Private to the socket client.
struct QVTlsSession;

// Null when the context or session cannot be made.
QVTlsSession* QVTlsBegin(int fd, const char* host);
// 1 finished, 0 call again, -1 failed (handshake or certificate check).
int QVTlsHandshake(QVTlsSession* session);
// Bytes written (0 when the socket cannot take more now), or -1.
int QVTlsSend(QVTlsSession* session, const void* data, int length);
// Bytes read, 0 when the peer closed, -1 on an error, -2 when nothing yet.
int QVTlsRecv(QVTlsSession* session, void* buffer, int size);
// Decrypted bytes waiting inside the session.
bool QVTlsPending(QVTlsSession* session);
void QVTlsEnd(QVTlsSession* session);
