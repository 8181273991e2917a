// The HTTP client's request bytes: GET with and without the version, form
// POST, multipart upload and ranged download.
#include <gtest/gtest.h>

#include <string>

#include "Online/QVTovrinHttp.h"
#include "OnlineTestEnv.h"

namespace {

// The explicit length keeps NUL bytes in the body, which the multipart test needs, since its data
// begins with one.
std::string Sent(QVTovrinHttp& http) { return std::string(http.GetSendBuffer(), http.GetSendLength()); }

class HttpRequestTest : public onlinetest::OnlineTest {};

TEST_F(HttpRequestTest, GetTexts) {
    // The second argument comes back as v=7 at the end of the query in each request sent with a
    // version.
    QVTovrinHttp http("h", "7", "/ope/x.php");
    EXPECT_EQ(http.GetSendPercentage(), 0);
    ASSERT_EQ(http.sendByGet("http://h/ope/x.php", "b=x"), 0);
    EXPECT_EQ(Sent(http), "GET http://h/ope/x.php?b=x&v=7 HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_FALSE(http.IsSendByPost());
    EXPECT_TRUE(http.IsBusy());
    // Sending again on the busy client replaces the buffer, so the next comparison sees the second
    // request alone and not both in a row.
    ASSERT_EQ(http.sendByGetNoVersion("http://h/ope/x.php", "b=x"), 0);
    EXPECT_EQ(Sent(http), "GET http://h/ope/x.php?b=x HTTP/1.1\r\nHost: h\r\n\r\n");
    // The port and scheme come from the URL; the Host field keeps the port.
    ASSERT_EQ(http.sendByGet("https://svc.test:8443/p", "b=y"), 0);
    EXPECT_EQ(Sent(http), "GET https://svc.test:8443/p?b=y&v=7 HTTP/1.1\r\nHost: svc.test:8443\r\n\r\n");
    EXPECT_TRUE(http.GetSocket()->IsTls());
}

TEST_F(HttpRequestTest, RefusedRequestsSendNothing) {
    QVTovrinHttp http("h", "7", "/p");
    EXPECT_EQ(http.sendByGet(nullptr, "b=x"), kQVXErrorArgument);
    EXPECT_EQ(http.sendByGet("http://h/p", nullptr), kQVXErrorArgument);
    EXPECT_EQ(http.sendByPost("http://h/p", nullptr), kQVXErrorArgument);
    // A GET beyond its 1,024-byte buffer.
    EXPECT_EQ(http.sendByGet("http://h/p", ("b=" + std::string(1100, 'a')).c_str()), kQVXErrorArgument);
    // This holds for all the refusals above: each is decided before the socket is opened or the
    // client marked busy.
    EXPECT_FALSE(http.IsBusy());
    EXPECT_EQ(http.GetSocket()->GetState(), kQVSocketIdle);
}

TEST_F(HttpRequestTest, FormPost) {
    QVTovrinHttp http("h", "7", "/p");
    ASSERT_EQ(http.sendByPost("http://h/p", "b=x"), 0);
    EXPECT_TRUE(http.IsSendByPost());
    // The length of 7 counts the appended version too: three bytes of b=x and four of &v=7.
    EXPECT_EQ(Sent(http),
              "POST http://h/p HTTP/1.1\r\nHost: h\r\nContent-type: application/x-www-form-urlencoded\r\n"
              "Content-length: 7\r\n\r\nb=x&v=7");
}

TEST_F(HttpRequestTest, MultipartUpload) {
    QVTovrinHttp http("h", "7", "/p");
    // The count of 3 is needed because the data starts with a NUL, at which a plain C string would
    // end.
    const std::string data("\0\1\2", 3);
    // The length goes both ways: it enters as the 3 data bytes and comes back as the size of the
    // whole request, headers and body together.
    int length = static_cast<int>(data.size());
    ASSERT_EQ(http.sendFileByPost("http://h/p", "b=q", data.data(), length, "a.avi"), 0);
    // A delimiter line is two dashes and the boundary. The boundary begins with four dashes
    // itself, so six stand here, and the closing line ends with two more.
    const std::string body = "------QV_HTTP_POST_AVI\r\nContent-Disposition: form-data; name=\"file\"; "
                             "filename=\"a.avi\"\r\nContent-Type: video/avi\r\n\r\n" +
                             data + "\r\n------QV_HTTP_POST_AVI--\r\n";
    const std::string expected = "POST http://h/p?b=q&v=7 HTTP/1.1\r\nHost: h\r\nAccept: */*\r\nContent-Type: "
                                 "multipart/form-data; boundary=----QV_HTTP_POST_AVI\r\nContent-length: " +
                                 std::to_string(body.size()) +
                                 "\r\nProxy-Connection: Keep-Alive\r\nPragma: no-cache\r\n\r\n" + body;
    EXPECT_EQ(Sent(http), expected);
    EXPECT_EQ(length, static_cast<int>(expected.size()));
}

TEST_F(HttpRequestTest, RangedDownload) {
    QVTovrinHttp http("h", nullptr, "/p");
    const std::string head = "GET /f.png HTTP/1.1\r\nHost:h\r\n";
    const std::string common = "Accept:*/*\r\nUser-Agent:Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n"
                               "Connection:Keep-Alive\r\n";
    struct Case {
        const char* cookie;
        const char* referer;
        int from;
        int to;
        std::string expected;
    };
    // An upper end counts only when it is above the lower one: 100 to 200 gives both ends, while
    // 100 to 50 and 0 to 0 leave the range open. A start of -1 leaves out the Range line.
    const Case cases[] = {
        {nullptr, nullptr, 100, 50, head + common + "Range: bytes=100-\r\n\r\n"},
        {nullptr, nullptr, 100, 200, head + common + "Range: bytes=100-200\r\n\r\n"},
        {nullptr, nullptr, -1, 5, head + common + "\r\n"},
        {"c=1", "http://r/", 0, 0, head + "Referer:http://r/\r\n" + common + "Set Cookie:0c=1\r\nRange: bytes=0-\r\n\r\n"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(http.downloadFile("h", "/f.png", c.cookie, c.referer, c.from, c.to), 0);
        EXPECT_EQ(Sent(http), c.expected) << c.from << "-" << c.to;
    }
}

TEST(QVTovrinUrlTest, Cuts) {
    struct Case {
        const char* url;
        const char* hostField;
        const char* hostName;
        int port;
        const char* path;
        bool tls;
    };
    // Without a port the scheme decides, 80 or 443, and the scheme matches in capitals too. A port
    // of 99999 is above 65535, so it is not cut off: the text stays in the host name and the port
    // falls back to 80.
    const Case cases[] = {
        {"http://h/ope/x.php", "h", "h", 80, "/ope/x.php", false},
        {"https://svc.test/a/b", "svc.test", "svc.test", 443, "/a/b", true},
        {"HTTPS://svc.test:8443", "svc.test:8443", "svc.test", 8443, "", true},
        {"http://h:99999/p", "h:99999", "h:99999", 80, "/p", false},
    };
    for (const Case& c : cases) {
        QVTovrinUrl parts;
        ASSERT_TRUE(QVTovrinCutUrl(c.url, &parts)) << c.url;
        EXPECT_EQ(parts.hostField, c.hostField) << c.url;
        EXPECT_EQ(parts.hostName, c.hostName) << c.url;
        EXPECT_EQ(parts.port, c.port) << c.url;
        EXPECT_EQ(parts.path, c.path) << c.url;
        EXPECT_EQ(parts.tls, c.tls) << c.url;
    }
    QVTovrinUrl parts;
    // Text without a scheme is refused like a null pointer, so callers must check the result
    // before they read the parts.
    EXPECT_FALSE(QVTovrinCutUrl("nohost", &parts));
    EXPECT_FALSE(QVTovrinCutUrl(nullptr, &parts));
}

} // namespace
