/*
 * Times two jobs against references: packing random bytes into text and back, against OpenSSL's
 * base-64, and HTTP exchanges through the polled web component, against blocking clients over
 * plain TCP and TLS. The exchanges go to two fake servers on the loopback address, held by one
 * shared fixture that also installs the name resolver and the certificate authority file. That
 * fixture must exist before a client connects, so each exchange benchmark asks for it first. The
 * component advances through repeated Update calls until it is no longer busy.
 */
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "Online/QVTovrinComponent.h"
#include "Online/QVTovrinHttp.h"
#include "Online/QVTovrinSettings.h"
#include "Online/QVTovrinSocket.h"
#include "Online/QVX.h"
#include "support/online/FakeHttpServer.h"
#include "support/online/TestCertificates.h"

namespace {

// A multiple of 3 (3 * 1365), so base-64 gives 4 * 1365 = 5460 characters without padding and
// EVP_DecodeBlock returns exactly 4095. With padding it would count the filler bytes too.
constexpr int kTextSize = 4095;
const std::string kReply = "f|61|r|s|alice^bob^carol|";

std::string RandomText() {
    std::string text(kTextSize, '\0');
    // The fixed seed gives both benchmarks the same bytes in each run. Zero bytes can occur among
    // them, so the length is passed along explicitly.
    std::mt19937 random(7);
    for (char& c : text) c = static_cast<char>(random());
    return text;
}

void BM_String2BlobAndBack(benchmark::State& state) {
    const std::string text = RandomText();
    for (auto _ : state) {
        // Both calls return arrays that the caller frees with delete[]. The packed form is passed
        // on without a length; the unpacked length comes back through the pointer.
        char* packed = String2Blob(text.data(), kTextSize);
        int length = 0;
        char* bytes = BlobToString(packed, &length);
        benchmark::DoNotOptimize(bytes[length - 1]);
        delete[] bytes;
        delete[] packed;
    }
    state.SetBytesProcessed(state.iterations() * kTextSize);
}
BENCHMARK(BM_String2BlobAndBack);

// Reference: OpenSSL's base-64 of the same bytes, into and out of fresh buffers.
void BM_OpenSslBase64AndBack(benchmark::State& state) {
    const std::string text = RandomText();
    for (auto _ : state) {
        // Room for 4 characters per started group of 3 bytes, 4 * (4097 / 3) = 5460, and for the
        // zero byte that EVP_EncodeBlock puts after them.
        unsigned char* encoded = new unsigned char[4 * ((kTextSize + 2) / 3) + 1];
        const int encodedLength =
            EVP_EncodeBlock(encoded, reinterpret_cast<const unsigned char*>(text.data()), kTextSize);
        unsigned char* decoded = new unsigned char[encodedLength];
        const int decodedLength = EVP_DecodeBlock(decoded, encoded, encodedLength);
        benchmark::DoNotOptimize(decoded[decodedLength - 1]);
        delete[] decoded;
        delete[] encoded;
    }
    state.SetBytesProcessed(state.iterations() * kTextSize);
}
BENCHMARK(BM_OpenSslBase64AndBack);

// ---- exchanges against the loopback fake server ----------------------------------
// Rates are taken in real time: the polled client and the blocking ones wait
// in different ways, and what counts is exchanges per second of the clock.

class Service : public QVTovrinWebComponent {
public:
    explicit Service(const std::string& url) {
        SetServiceUrl(url.c_str());
        m_version = QVXStrDup("7");
        CreateHttp();
    }
};

class CountingObserver : public QVTovrinObserver {
public:
    void OnNetworkError() override { ++failures; }
    void OnRequestTimeout(int) override { ++failures; }
    void OnRequestSuccess(int, const char*, int) override { ++successes; }
    void OnRequestFailure(int, int) override { ++failures; }
    int successes = 0;
    int failures = 0;
};

struct Fixture {
    Fixture() {
        QVXSetDebugLogSink([](const char*) {});
        // Sends every host name to the loopback address, so the URLs can carry bench.test, the
        // name the certificate is issued for, without a DNS entry.
        QVXSetResolver([](const std::string&, std::uint32_t* address) {
            *address = htonl(INADDR_LOOPBACK);
            return true;
        });
        const testsupport::PemPair pair = ca.Issue("bench.test");
        plain = std::make_unique<testsupport::FakeHttpServer>();
        secure = std::make_unique<testsupport::FakeHttpServer>(
            testsupport::FakeHttpServer::Tls{pair.certificate, pair.key});
        plain->SetDefault(testsupport::ReplyWithLength(kReply));
        secure->SetDefault(testsupport::ReplyWithLength(kReply));
        char folder[] = "/tmp/qvtovrin_benchXXXXXX";
        caFile = std::string(mkdtemp(folder)) + "/ca.pem";
        std::FILE* file = std::fopen(caFile.c_str(), "wb");
        std::fwrite(ca.certificatePem().data(), 1, ca.certificatePem().size(), file);
        std::fclose(file);
        QVTovrinSettings settings;
        settings.caBundle = caFile;
        QVTovrinSetSettings(settings);
    }
    ~Fixture() {
        std::remove(caFile.c_str());
        QVXSetDebugLogSink(nullptr);
    }
    testsupport::TestCertificateAuthority ca;
    std::unique_ptr<testsupport::FakeHttpServer> plain;
    std::unique_ptr<testsupport::FakeHttpServer> secure;
    std::string caFile;
};

Fixture& Servers() {
    // Made on the first call and reused, so issuing the certificate and starting the servers stay
    // outside the timed loops.
    static Fixture fixture;
    return fixture;
}

std::string Request(const std::string& url) {
    char* packed = String2Blob("f|61|i|1|u|bob|");
    // The request line carries the full URL, with the same text packed as b that the component is
    // given to send. The string holds its own copy of packed, which can then be freed.
    const std::string request = "GET " + url + "?b=" + packed + "&v=7 HTTP/1.1\r\nHost: bench.test\r\n\r\n";
    delete[] packed;
    return request;
}

void ExchangesThroughUpdate(benchmark::State& state, bool tls) {
    Fixture& servers = Servers();
    const std::uint16_t port = tls ? servers.secure->port() : servers.plain->port();
    const std::string url = std::string(tls ? "https" : "http") + "://bench.test:" + std::to_string(port) + "/p";
    CountingObserver observer;
    Service service(url);
    service.setObserver(&observer);
    for (auto _ : state) {
        service.SendByGet("f|61|i|1|u|bob|");
        // One step per pass, as once per frame; the rest of the pass is given up.
        while (service.IsBusy()) {
            service.Update();
            std::this_thread::yield();
        }
    }
    if (observer.failures) state.SkipWithError("an exchange failed");
    state.SetItemsProcessed(observer.successes);
}

void BM_GetThroughUpdate(benchmark::State& state) { ExchangesThroughUpdate(state, false); }
BENCHMARK(BM_GetThroughUpdate)->Unit(benchmark::kMicrosecond)->UseRealTime();
void BM_GetThroughUpdateTls(benchmark::State& state) { ExchangesThroughUpdate(state, true); }
BENCHMARK(BM_GetThroughUpdateTls)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Reads a reply with a content length; false on any failure.
template <class ReadSome>
bool ReadReply(ReadSome readSome) {
    std::string reply;
    char buffer[2048];
    while (true) {
        const int got = readSome(buffer, static_cast<int>(sizeof buffer));
        if (got <= 0) return false;
        // A read may end anywhere, even inside the blank line after the headers, so the text is
        // collected and searched again each time.
        reply.append(buffer, static_cast<std::size_t>(got));
        const std::size_t end = reply.find("\r\n\r\n");
        if (end == std::string::npos) continue;
        const std::size_t at = reply.find("Content-Length:");
        // The field must stand before the blank line; a match further on would lie in the body.
        if (at == std::string::npos || at > end) return false;
        // 15 is the length of "Content-Length:" and 4 that of the blank line's marker. If the
        // field says 25, the reply is complete at end + 29 bytes, without waiting for the server
        // to close.
        if (reply.size() >= end + 4 + std::strtoul(reply.c_str() + at + 15, nullptr, 10)) return true;
    }
}

// Returns a connected socket that the caller must close, or -1 when the connection is refused,
// with the socket already closed.
int ConnectBlocking(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reference: the same exchanges with a blocking socket client.
void BM_GetBlockingSocket(benchmark::State& state) {
    Fixture& servers = Servers();
    const std::uint16_t port = servers.plain->port();
    const std::string request = Request("http://bench.test:" + std::to_string(port) + "/p");
    int done = 0;
    for (auto _ : state) {
        const int fd = ConnectBlocking(port);
        // && stops the exchange at the first failed step, and a short send counts as a failure. A
        // failed pass adds 0 to done and so lowers the rate.
        bool ok = fd >= 0 && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                                 static_cast<ssize_t>(request.size());
        ok = ok && ReadReply([fd](char* buffer, int size) { return static_cast<int>(::recv(fd, buffer, size, 0)); });
        if (fd >= 0) ::close(fd);
        done += ok;
    }
    state.SetItemsProcessed(done);
}
BENCHMARK(BM_GetBlockingSocket)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Reference over TLS: a blocking OpenSSL client with the same checks.
void BM_GetBlockingOpenSsl(benchmark::State& state) {
    Fixture& servers = Servers();
    const std::uint16_t port = servers.secure->port();
    const std::string request = Request("https://bench.test:" + std::to_string(port) + "/p");
    // One context for all passes, so reading the CA file is not timed. No earlier session is
    // handed to the new SSL objects, so each connection makes a full handshake.
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_load_verify_locations(context, servers.caFile.c_str(), nullptr);
    int done = 0;
    for (auto _ : state) {
        const int fd = ConnectBlocking(port);
        SSL* ssl = SSL_new(context);
        SSL_set_fd(ssl, fd);
        // The first call names the host to the server (SNI), the second has the certificate
        // checked against that name. Both must come before SSL_connect.
        SSL_set_tlsext_host_name(ssl, "bench.test");
        SSL_set1_host(ssl, "bench.test");
        bool ok = fd >= 0 && SSL_connect(ssl) == 1 &&
                  SSL_write(ssl, request.data(), static_cast<int>(request.size())) == static_cast<int>(request.size());
        ok = ok && ReadReply([ssl](char* buffer, int size) { return SSL_read(ssl, buffer, size); });
        // SSL_free does not close a socket given through SSL_set_fd, so the socket is closed
        // separately.
        SSL_free(ssl);
        if (fd >= 0) ::close(fd);
        done += ok;
    }
    SSL_CTX_free(context);
    state.SetItemsProcessed(done);
}
BENCHMARK(BM_GetBlockingOpenSsl)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
