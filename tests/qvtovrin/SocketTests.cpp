// The polled exchange against the scripted loopback server: framing of the
// reply, cancelling, the lookup and connect limits, the host cache, TLS.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "Online/QVTovrinHttp.h"
#include "OnlineTestEnv.h"
#include "support/TestSupport.h"
#include "support/online/FakeHttpServer.h"
#include "support/online/TestCertificates.h"

namespace {

using testsupport::FakeHttpServer;

// The owner of one exchange: a fixed request, and what came back.
class Exchange : public QVTovrinSocketObserver {
public:
    // The exchange hands itself to the socket as observer, so the socket fetches the request from
    // it and returns the reply to it. SetTarget() repeats host and port because it also takes the
    // tls choice.
    Exchange(const std::string& host, std::uint16_t port, bool tls = false)
        : socket(NewCIPhoneSocket(host.c_str(), port, this)) {
        socket->SetTarget(host.c_str(), port, tls);
    }
    // Points into request, so the string must not change while the socket may still read from it.
    const char* GetSendBuffer() override { return request.data(); }
    int GetSendLength() override { return static_cast<int>(request.size()); }
    // Replaces the body instead of appending to it. A reply handed over twice or in pieces
    // therefore shows in deliveries and is not hidden by a body that looks right.
    void OnReceive(const char* data, int length) override {
        ++deliveries;
        body.assign(data, static_cast<std::size_t>(length));
    }
    void SetReceivedLength(int length) override { progress = length; }

    std::string request = "GET /x HTTP/1.1\r\nHost: h\r\n\r\n";
    std::unique_ptr<CIPhoneSocket> socket;
    std::string body;
    int deliveries = 0;
    // -1 means that nothing was reported yet. Zero would not do, since a failed exchange is
    // expected to report 0.
    int progress = -1;
};

class SocketExchangeTest : public onlinetest::OnlineTest {
protected:
    // Steps the socket until it leaves the given state or the time runs out. True says only that
    // the state changed, not which one followed.
    bool RunWhile(Exchange& exchange, int state, int limitMs = 5000) {
        return RunUntil([&] { exchange.socket->Run(); },
                        [&] { return exchange.socket->GetState() != state; }, limitMs);
    }
    // IsBusy() is false after success, failure and cancelling alike, so callers still have to
    // check how the exchange ended.
    bool Finish(Exchange& exchange) {
        return RunUntil([&] { exchange.socket->Run(); }, [&] { return !exchange.socket->IsBusy(); });
    }
};

TEST_F(SocketExchangeTest, LengthInOneSegmentCompletesThenDelivers) {
    FakeHttpServer server;
    server.Push(testsupport::ReplyWithLength("hello"));
    Exchange exchange("svc.test", server.port());
    exchange.socket->Start();
    // The comparison relies on later states having larger values, so the loop also ends if the
    // exchange has already moved past receiving.
    ASSERT_TRUE(RunUntil([&] { exchange.socket->Run(); },
                         [&] { return exchange.socket->GetState() >= kQVSocketReceiving; }));
    ASSERT_TRUE(RunWhile(exchange, kQVSocketReceiving));
    // Complete means that the reply is in but not handed over: progress reads 5 while deliveries
    // is still 0. It takes one more Run() to deliver and reach done, so an owner must not stop
    // stepping here.
    EXPECT_EQ(exchange.socket->GetState(), kQVSocketComplete);
    EXPECT_EQ(exchange.deliveries, 0);
    EXPECT_EQ(exchange.progress, 5);
    exchange.socket->Run();
    EXPECT_EQ(exchange.socket->GetState(), kQVSocketDone);
    EXPECT_EQ(exchange.deliveries, 1);
    EXPECT_EQ(exchange.body, "hello");
    // A finished exchange holds no descriptor; -1 stands for none.
    EXPECT_EQ(exchange.socket->GetDescriptor(), -1);
    ASSERT_TRUE(server.WaitForRequests(1, 2000));
    EXPECT_EQ(server.Requests()[0], exchange.request);
    EXPECT_EQ(exchange.socket->GetSendPercentage(), 100);
}

TEST_F(SocketExchangeTest, ReplyFramings) {
    using testsupport::CloseNow;
    using testsupport::PauseFor;
    using testsupport::SendBytes;
    // A server script and the body that must come out of it. Pauses between the sends make the
    // parts arrive in separate reads.
    struct Case {
        const char* name;
        testsupport::ServerScript script;
        std::string body;
    };
    // The split chunked row cuts between \r and \n and inside the first chunk, so the parser must
    // keep its place across reads. With neither length nor chunking the body runs to the close,
    // and "5\r\nhello\r\n" stays as sent although it looks like a chunk. A close after 3 of 10
    // announced bytes delivers "hel", and a close inside the header delivers an empty body; both
    // still end in done.
    const Case cases[] = {
        {"upper-case length", testsupport::ReplyWithLength("hello", "CONTENT-LENGTH"), "hello"},
        {"lower-case length", testsupport::ReplyWithLength("hello", "content-length"), "hello"},
        {"chunked", testsupport::ReplyChunked({"hello", " world"}), "hello world"},
        {"chunked, split",
         {SendBytes("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r"), PauseFor(30), SendBytes("\n\r\n5\r\nhel"),
          PauseFor(30), SendBytes("lo\r\n6\r\n world\r\n0\r\n\r\n"), CloseNow()},
         "hello world"},
        {"length, split",
         {SendBytes("HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello"), PauseFor(30), SendBytes(" world")},
         "hello world"},
        {"no length: to the close", {SendBytes("HTTP/1.1 200 OK\r\n\r\n5\r\nhello\r\n"), CloseNow()}, "5\r\nhello\r\n"},
        {"closed early", {SendBytes("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhel"), CloseNow()}, "hel"},
        {"closed before the header ended", {SendBytes("HTTP/1.1 200 OK\r\nContent-Le"), CloseNow()}, ""},
    };
    FakeHttpServer server;
    for (const Case& c : cases) {
        // Queued just before the row's own exchange connects, so that the shared server answers it
        // with this script.
        server.Push(c.script);
        Exchange exchange("svc.test", server.port());
        exchange.socket->Start();
        ASSERT_TRUE(Finish(exchange)) << c.name;
        EXPECT_EQ(exchange.socket->GetState(), kQVSocketDone) << c.name;
        EXPECT_EQ(exchange.body, c.body) << c.name;
        // One delivery is expected even for an empty body, so the call alone does not prove that
        // data came.
        EXPECT_EQ(exchange.deliveries, 1) << c.name;
    }
}

// The chunk decoder logs each size line and its positions, and the chunks'
// lengths only: a chunk's bytes (session ids, account data) never reach the log.
TEST_F(SocketExchangeTest, ChunkedReplyLogsItsStepsWithoutTheBody) {
    FakeHttpServer server;
    // Chunk sizes are hexadecimal: 5 covers sid42, and A, followed by an extension, covers the ten
    // digits. Together they make the 15 bytes named in the last expected log text.
    server.Push({testsupport::SendBytes("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                        "5\r\nsid42\r\nA ext\r\n0123456789\r\n0\r\n\r\n"),
                 testsupport::CloseNow()});
    Exchange exchange("svc.test", server.port());
    exchange.socket->Start();
    // Drops what Start() logged, so only the steps that follow are searched.
    ClearLog();
    ASSERT_TRUE(Finish(exchange));
    EXPECT_EQ(exchange.body, "sid420123456789");
    const std::string log = Log();
    // The character lines print decimal codes, 53 for "5" and 65 for "A". Positions count from the
    // start of the body: the first size line ends at 1 and its data starts at 3. Five data bytes,
    // two for the line end and five for "A ext" put the end of the second size line at 3 + 5 + 2 +
    // 5 = 15.
    for (const char* text :
         {"The posChunkSize is: 1", "The chunkSizeBuf is: 5\n", "The charactor is:\n53\n", "The chunk size is: 5\n",
          "current pos is: 3\n", "chunkDataBuf is: 5 bytes\n", "The tmpPosChunkSize is: 15",
          "The chunkSizeBuf is: A ext\n", "The charactor is:\n65\n", "The chunk size is: 10\n",
          "chunkDataBuf is: 10 bytes\n", "current whole content is: 15 bytes\n"})
        EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
    // The blank ends the size: "e", "x", "t" are not read as its characters.
    EXPECT_EQ(log.find("The charactor is:\n101\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("sid42"), std::string::npos) << log;
}

TEST_F(SocketExchangeTest, RepliesBeyondTheLimitFail) {
    using testsupport::SendBytes;
    // A header with neither length nor chunking, so only the close or the limit can end the body.
    const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
    struct Case {
        const char* name;
        testsupport::ServerScript script;
        int state;
    };
    // The limit is inclusive: exactly kQVReplyLimit bytes pass and one more fails. The failing
    // rows keep the connection open, so the failure has to come from the limit and not from a
    // close. An announced length above the limit fails although only three bytes follow, and a
    // header that never ends is held to the limit too.
    const Case cases[] = {
        {"no length, the limit exactly, then the close",
         {SendBytes(head + std::string(kQVReplyLimit, 'x')), testsupport::CloseNow()}, kQVSocketDone},
        {"no length, one byte more, the connection kept open",
         {SendBytes(head + std::string(kQVReplyLimit + 1, 'x')), testsupport::StaySilent()}, kQVSocketFailed},
        {"a longer length announced",
         {SendBytes("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kQVReplyLimit + 1) + "\r\n\r\nabc"),
          testsupport::StaySilent()},
         kQVSocketFailed},
        {"a header without end", {SendBytes(std::string(kQVReplyLimit + 1, 'h')), testsupport::StaySilent()},
         kQVSocketFailed},
    };
    FakeHttpServer server;
    for (const Case& c : cases) {
        server.Push(c.script);
        Exchange exchange("svc.test", server.port());
        exchange.socket->Start();
        // A step reads at most one 2048-byte piece: many steps between pauses.
        ASSERT_TRUE(RunUntil(
            [&] {
                // At up to 2048 bytes a step, a burst of 256 steps takes in at most 512 KiB. The
                // IsBusy() check stops the burst as soon as the exchange ends.
                for (int i = 0; i < 256 && exchange.socket->IsBusy(); ++i) exchange.socket->Run();
            },
            [&] { return !exchange.socket->IsBusy(); }, 20000))
            << c.name;
        EXPECT_EQ(exchange.socket->GetState(), c.state) << c.name;
        EXPECT_EQ(exchange.socket->GetDescriptor(), -1) << c.name;
        // A failed exchange delivers nothing, not even the bytes that had fitted, and puts the
        // progress back to 0.
        if (c.state == kQVSocketFailed) {
            EXPECT_EQ(exchange.deliveries, 0) << c.name;
            EXPECT_EQ(exchange.progress, 0) << c.name;
        } else {
            EXPECT_EQ(exchange.body.size(), static_cast<std::size_t>(kQVReplyLimit)) << c.name;
        }
    }
}

TEST_F(SocketExchangeTest, CancelByState) {
    FakeHttpServer server;
    // The server never answers, so the exchange cannot end by itself before it is cancelled.
    server.SetDefault({testsupport::StaySilent()});
    Exchange exchange("svc.test", server.port());
    // Cancelling before Start() leaves the socket idle, and the same object can still be started
    // below.
    exchange.socket->Cancel();
    EXPECT_EQ(exchange.socket->GetState(), kQVSocketIdle);
    // Cancelled on the step that connected, before any byte went out.
    exchange.request.assign(1 << 20, 'x');
    exchange.socket->Start();
    ASSERT_TRUE(RunUntil([&] { exchange.socket->Run(); },
                         [&] { return exchange.socket->GetState() == kQVSocketSending; }));
    EXPECT_GE(exchange.socket->GetDescriptor(), 0);
    exchange.socket->Cancel();
    EXPECT_EQ(exchange.socket->GetState(), kQVSocketCancelled);
    EXPECT_EQ(exchange.socket->GetDescriptor(), -1);
    EXPECT_FALSE(exchange.socket->IsBusy());
    // With the descriptor gone, Select() reports -1.
    EXPECT_EQ(exchange.socket->Select(0), -1);

    FakeHttpServer answering;
    answering.Push(testsupport::ReplyWithLength("ok"));
    Exchange done("svc.test", answering.port());
    done.socket->Start();
    ASSERT_TRUE(Finish(done));
    ASSERT_EQ(done.socket->GetState(), kQVSocketDone);
    // A cancel that comes after the end changes nothing, so a delivered reply does not turn into a
    // cancelled one.
    done.socket->Cancel();
    EXPECT_EQ(done.socket->GetState(), kQVSocketDone);
}

TEST_F(SocketExchangeTest, LookupLimitEndsAtTheTenthSecond) {
    // The lookup of this name stays open, so only the clock set through SetNow() can end the
    // exchange.
    HoldName("slow.test");
    Exchange exchange("slow.test", 80);
    SetNow(0);
    exchange.socket->Start();
    // Counted from Start() at 0, the exchange is still resolving at 9999 ms and fails at 10000 ms.
    for (std::int64_t now : {0, 5000, 9999}) {
        SetNow(now);
        exchange.socket->Run();
        EXPECT_EQ(exchange.socket->GetState(), kQVSocketResolving) << now;
    }
    SetNow(10000);
    exchange.socket->Run();
    EXPECT_EQ(exchange.socket->GetState(), kQVSocketFailed);
    EXPECT_TRUE(exchange.socket->IsError());
    EXPECT_EQ(exchange.deliveries, 0);
    // An unresolvable name fails the same way.
    Exchange unknown("nowhere.invalid", 80);
    unknown.socket->Start();
    // This exchange started with the clock at 10000, so 20000 already reaches its ten seconds. The
    // test accepts either cause, the failed lookup or the limit, since both must end in an error.
    SetNow(20000);
    unknown.socket->Run();
    SetNow(30000);
    ASSERT_TRUE(RunUntil([&] { unknown.socket->Run(); }, [&] { return !unknown.socket->IsBusy(); }));
    EXPECT_TRUE(unknown.socket->IsError());
}

TEST_F(SocketExchangeTest, NoRunWaits) {
    HoldName("held.test");
    FakeHttpServer server;
    server.SetDefault({testsupport::StaySilent()});
    Exchange held("held.test", server.port());
    Exchange silent("svc.test", server.port());
    held.socket->Start();
    silent.socket->Start();
    // Each step returns at once, whatever the lookup or the server do.
    auto slowest = std::chrono::steady_clock::duration::zero();
    // One exchange waits for a lookup that stays open and the other for a server that stays
    // silent. The 300 steps bound the loop at roughly 600 ms of sleep if receiving is never
    // reached.
    for (int step = 0; step < 300 && silent.socket->GetState() != kQVSocketReceiving; ++step) {
        for (Exchange* exchange : {&held, &silent}) {
            // Times Run() alone on the real clock; the sleep below stays outside the measurement.
            const auto start = std::chrono::steady_clock::now();
            exchange->socket->Run();
            slowest = std::max(slowest, std::chrono::steady_clock::now() - start);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The bound is generous so that a busy machine does not fail the test, and it applies to the
    // slowest single step, not to an average.
    EXPECT_LT(slowest, std::chrono::milliseconds(250));
    // The held lookup has not moved while the other exchange went on, so neither holds up the
    // other.
    EXPECT_EQ(held.socket->GetState(), kQVSocketResolving);
    EXPECT_EQ(silent.socket->GetState(), kQVSocketReceiving);
}

TEST_F(SocketExchangeTest, ConnectLimitEndsAtTheThirtyFirstSecond) {
    // A listener whose queue is full leaves a further connect in progress.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    // The port was bound as 0, so the kernel picked one; getsockname() reads it back for the
    // connects below.
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, because a blocking connect to a full queue would stop the test here.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(fd);
    }
    // A real pause, independent of the set clock, that gives the fillers time to occupy the queue
    // before the exchange connects.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Exchange exchange("svc.test", ntohs(address.sin_port));
    SetNow(0);
    exchange.socket->Start();
    ASSERT_TRUE(RunUntil([&] { exchange.socket->Run(); },
                         [&] { return exchange.socket->GetState() != kQVSocketResolving; }));
    exchange.socket->Run();
    // Stays true only if the connect is pending at every check. A kernel that accepts it anyway
    // leaves no limit to observe, and the test is then skipped.
    bool inProgress = exchange.socket->GetState() == kQVSocketConnecting;
    for (std::int64_t now : {1000, 20000, 30999}) {
        SetNow(now);
        exchange.socket->Run();
        inProgress = inProgress && exchange.socket->GetState() == kQVSocketConnecting;
    }
    if (inProgress) {
        // The last pending check was at 30999 ms; one millisecond later the limit of 31 seconds is
        // reached.
        SetNow(31000);
        exchange.socket->Run();
        EXPECT_EQ(exchange.socket->GetState(), kQVSocketFailed);
    }
    // Closed before the skip below, because GTEST_SKIP returns from the test at once.
    for (int fd : fillers) ::close(fd);
    ::close(listener);
    if (!inProgress) GTEST_SKIP() << "this kernel completed the connect to a full queue";
}

TEST_F(SocketExchangeTest, FifthHostCompletes) {
    FakeHttpServer server;
    server.SetDefault(testsupport::ReplyWithLength("ok"));
    // The order matters: h1 returns before h5 does, so h5 has to survive one more replacement to
    // be found in the cache.
    for (const char* host : {"h1.test", "h2.test", "h3.test", "h4.test", "h5.test", "h1.test", "h5.test"}) {
        Exchange exchange(host, server.port());
        exchange.socket->Start();
        ASSERT_TRUE(Finish(exchange)) << host;
        EXPECT_EQ(exchange.body, "ok") << host;
    }
    // Repeated hosts come from the cache: h1 again after it was replaced, h5 not.
    EXPECT_NE(Log().find("GetHostByName() Existed h5.test"), std::string::npos);
}

TEST_F(SocketExchangeTest, HostCacheAndBlockingLookup) {
    QVHostEntry entry;
    ASSERT_TRUE(GetHostByNameBlocking("svc.test", &entry));
    // Four address bytes mean IPv4, and a first byte of 127 means loopback.
    EXPECT_EQ(entry.addrLength, 4);
    EXPECT_EQ(entry.addr[0], 127);
    // Taken after the first lookup. The cached repeat adds nothing, the unknown name adds one, and
    // svc.test adds another once the cache is cleared, which makes resolves + 2.
    const int resolves = ResolveCount();
    ASSERT_TRUE(GetHostByNameBlocking("svc.test", &entry));
    EXPECT_EQ(ResolveCount(), resolves);
    EXPECT_FALSE(GetHostByNameBlocking("nowhere.invalid", &entry));
    ClearHostCache();
    ASSERT_TRUE(GetHostByNameBlocking("svc.test", &entry));
    EXPECT_EQ(ResolveCount(), resolves + 2);
}

TEST_F(SocketExchangeTest, DatagramsOnLoopback) {
    CIPhoneSocket receiver(nullptr, 0, nullptr);
    ASSERT_TRUE(receiver.CreateUDP());
    const int port = receiver.Bind("127.0.0.1", 0);
    ASSERT_GE(port, 0);
    // Bind() returns the port it was asked for or moved to, which is 0 here. The port the kernel
    // chose has to be read with GetLocalPort().
    const int bound = receiver.GetLocalPort();
    CIPhoneSocket sender(nullptr, 0, nullptr);
    ASSERT_TRUE(sender.CreateUDP());
    // The datagram's time to live is read with it.
    const int ttl = 37;
    // 37 differs from the usual default of 64, so the value read by the receiver must come from
    // this datagram.
    ASSERT_EQ(setsockopt(sender.GetDescriptor(), IPPROTO_IP, IP_TTL, &ttl, sizeof ttl), 0);
    EXPECT_EQ(sender.SendTo("ping", 4, "127.0.0.1", static_cast<std::uint16_t>(bound)), 4);
    // Zeroed because the four received bytes carry no terminator, and the string comparison below
    // needs one.
    char buffer[16] = {};
    char* from = nullptr;
    int fromPort = 0;
    EXPECT_EQ(receiver.GetLastTtl(), 0);
    EXPECT_EQ(receiver.RecvFromUnkownIP(buffer, sizeof buffer, &from, &fromPort), 4);
    EXPECT_STREQ(buffer, "ping");
    EXPECT_STREQ(from, "127.0.0.1");
    EXPECT_EQ(fromPort, sender.GetLocalPort());
    EXPECT_EQ(receiver.GetLastTtl(), ttl);
    // The receive call allocated the sender's address, and the caller has to free it with
    // delete[].
    delete[] from;
    receiver.CloseSocket();
    sender.CloseSocket();
    // A port in use moves the bind to the next one.
    CIPhoneSocket listening(nullptr, 0, nullptr);
    ASSERT_TRUE(listening.CreateTCP());
    const int taken = listening.Bind("127.0.0.1", 0);
    ASSERT_EQ(taken, 0);
    // On Linux a listening socket keeps its port taken even from sockets that allow address reuse,
    // so the next bind has to move on.
    ASSERT_EQ(listening.Listen(4), 0);
    const int busyPort = listening.GetLocalPort();
    CIPhoneSocket next(nullptr, 0, nullptr);
    ASSERT_TRUE(next.CreateTCP());
    const int moved = next.Bind("127.0.0.1", static_cast<std::uint16_t>(busyPort));
    // The return value is the port finally bound, so a caller has to use it and not the one it
    // asked for.
    EXPECT_GT(moved, busyPort);
    EXPECT_EQ(next.GetLocalPort(), moved);
    EXPECT_EQ(next.Bind("not an address", 1), -1);
    listening.CloseSocket();
    next.CloseSocket();
    // Sixteen bytes hold the longest dotted IPv4 text, 15 characters and the terminator.
    char local[16] = {};
    EXPECT_EQ(CIPhoneSocket(nullptr, 0, nullptr).GetLocalIP(local), 1);
    EXPECT_STRNE(local, "127.0.0.1");
}

// Gives each test its own certificate authority and makes it the one the client trusts. Servers
// whose identity comes from m_ca are accepted under their own host name; an identity from another
// authority is refused.
class TlsExchangeTest : public SocketExchangeTest {
protected:
    // The base set-up runs first, so that nothing it prepares can undo the bundle setting made
    // here.
    void SetUp() override {
        SocketExchangeTest::SetUp();
        WriteCa(m_ca, "ca.pem");
    }
    void WriteCa(const testsupport::TestCertificateAuthority& ca, const std::string& name) {
        ASSERT_TRUE(testsupport::WriteFile(m_dir.file(name), ca.certificatePem()));
        // A new settings object, so everything except caBundle goes in with its default value.
        QVTovrinSettings settings;
        settings.caBundle = m_dir.file(name);
        QVTovrinSetSettings(settings);
    }
    // One GET through the HTTP client; the server's record of it, if any.
    bool Get(const std::string& url, QVTovrinHttp& http) {
        // A nonzero result means that the request did not start. True from Get() says only that
        // the exchange ended, perhaps in an error, so callers check IsError() themselves.
        if (http.sendByGet(url.c_str(), "b=x") != 0) return false;
        return RunUntil([&] { http.Run(); }, [&] { return !http.IsBusy(); });
    }

    testsupport::TempDir m_dir;
    testsupport::TestCertificateAuthority m_ca;
};

// The certificate is issued for one host name, and the client must connect under that name to
// accept it.
FakeHttpServer::Tls ServerIdentity(const testsupport::TestCertificateAuthority& ca, const std::string& host) {
    const testsupport::PemPair pair = ca.Issue(host);
    return FakeHttpServer::Tls{pair.certificate, pair.key};
}

TEST_F(TlsExchangeTest, SameBytesInsideTls) {
    FakeHttpServer server(ServerIdentity(m_ca, "svc.test"));
    server.Push(testsupport::ReplyWithLength("f|1|r|s|"));
    server.Push(testsupport::ReplyChunked({"hello", " world"}));
    QVTovrinHttp http("svc.test", "7", "/p");
    const std::string url = "https://svc.test:" + std::to_string(server.port()) + "/p";
    ASSERT_TRUE(Get(url, http));
    ASSERT_FALSE(http.IsError());
    EXPECT_STREQ(http.GetResponse(), "f|1|r|s|");
    ASSERT_TRUE(server.WaitForRequests(1, 2000));
    // The request line carries the whole URL, not just the path. The client adds v=7, from its
    // constructor's second argument, behind the caller's b=x, and the Host line includes the port.
    EXPECT_EQ(server.Requests()[0], "GET " + url + "?b=x&v=7 HTTP/1.1\r\nHost: svc.test:" +
                                        std::to_string(server.port()) + "\r\n\r\n");
    // The same client object is used again, this time with a chunked reply inside TLS.
    ASSERT_TRUE(Get(url, http));
    EXPECT_STREQ(http.GetResponse(), "hello world");
}

// A connection opened ahead and left unused (as a browser opens one) holds
// up no other client: a report sent meanwhile gets its reply.
TEST_F(TlsExchangeTest, AnUnusedConnectionHoldsUpNoOther) {
    FakeHttpServer server(ServerIdentity(m_ca, "svc.test"));
    server.SetDefault(testsupport::ReplyWithLength("served"));
    // The destructor closes the descriptor on every way out, including the early return of a
    // failed ASSERT.
    struct Unused {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ~Unused() { ::close(fd); }
    } unused;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Connects at TCP level and never starts a TLS handshake. A server that dealt with one
    // connection at a time would wait here and never reach the real client.
    ASSERT_EQ(::connect(unused.fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    QVTovrinHttp http("svc.test", "7", "/p");
    ASSERT_TRUE(Get("https://svc.test:" + std::to_string(server.port()) + "/p", http));
    EXPECT_FALSE(http.IsError());
    EXPECT_STREQ(http.GetResponse(), "served");
}

TEST_F(TlsExchangeTest, UntrustedOrMismatchedCertificateIsANetworkError) {
    // The host name is right and only the issuer is unknown to the client, so the refusal can come
    // only from the missing trust.
    testsupport::TestCertificateAuthority other("Other CA");
    FakeHttpServer server(ServerIdentity(other, "svc.test"));
    server.SetDefault(testsupport::ReplyWithLength("secret"));
    QVTovrinHttp http("svc.test", "7", "/p");
    ASSERT_TRUE(Get("https://svc.test:" + std::to_string(server.port()) + "/p", http));
    EXPECT_TRUE(http.IsError());
    // Null and not "secret": none of the reply reaches the caller when the certificate is refused.
    EXPECT_EQ(http.GetResponse(), nullptr);

    FakeHttpServer named(ServerIdentity(m_ca, "svc.test"));
    named.SetDefault(testsupport::ReplyWithLength("secret"));
    // Now the issuer is trusted and only the name differs, since other.test reaches a server
    // certified for svc.test.
    ASSERT_TRUE(Get("https://other.test:" + std::to_string(named.port()) + "/p", http));
    EXPECT_TRUE(http.IsError());
    // The same server under its own name passes.
    ASSERT_TRUE(Get("https://svc.test:" + std::to_string(named.port()) + "/p", http));
    EXPECT_FALSE(http.IsError());
    EXPECT_STREQ(http.GetResponse(), "secret");
}

TEST_F(TlsExchangeTest, PlainServerUnderHttpsFails) {
    // Built without an identity, this server speaks plain HTTP and cannot answer a TLS handshake.
    FakeHttpServer plain;
    plain.SetDefault(testsupport::ReplyWithLength("ok"));
    QVTovrinHttp http("svc.test", "7", "/p");
    ASSERT_TRUE(Get("https://svc.test:" + std::to_string(plain.port()) + "/p", http));
    // The https request ends in an error and does not fall back to plain HTTP.
    EXPECT_TRUE(http.IsError());
}

} // namespace
