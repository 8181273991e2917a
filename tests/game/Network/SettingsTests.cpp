// "network.cfg": the transport's addresses and ports with the game's defaults.
#include <gtest/gtest.h>

#include <cstring>

#include "Network/NetworkSettings.h"
#include "support/TestSupport.h"

namespace {

// Feeds literal configuration text to NetworkSettings::Parse and compares the public fields with
// expected strings. The table tests build a fresh settings object for each row, so an expectation
// is the defaults plus whatever that row's text changed. A refused value raises no error: it shows
// only as a field that kept its default or its earlier value. The last test takes the other way
// in, Load on a file in a temporary directory, and reuses one object to show a missing file first
// and a real one after it.
TEST(NetworkSettingsTest, DefaultsAreTheGamesOwnValues) {
    const NetworkSettings settings;
    EXPECT_EQ(settings.port, "7891");
    EXPECT_EQ(settings.clientPort, "7890");
    EXPECT_EQ(settings.broadcast, "255.255.255.255");
}

TEST(NetworkSettingsTest, KeyValueLines) {
    struct Case {
        const char* text;
        const char* port;
        const char* clientPort;
        const char* broadcast;
    };
    // A refused line leaves the field as it was, so the row with ports 0, 70000, 12ab and nothing
    // still ends at 7891. Keys are case sensitive: "port: 9000" changes nothing. Line ends may be
    // CRLF or LF, and the last line counts without one. A comment may be indented, which is why "
    // # ClientPort: 1" does not get in the way of the 9004 after it.
    const Case cases[] = {
        {"Port: 9000\r\nBroadcast:127.255.255.255\r\n", "9000", "7890", "127.255.255.255"},
        {"  ClientPort:   9001\nPort: 9002", "9002", "9001", "255.255.255.255"},
        // Blank lines and comments are skipped; blanks around keys and
        // values are not part of them.
        {"Port: 9000\n\nBroadcast: 127.0.0.1\n", "9000", "7890", "127.0.0.1"},
        {"# local test network\r\n\r\n  \t\r\nPort: 9003 \t\r\n  # ClientPort: 1\nClientPort :9004\n", "9003", "9004",
         "255.255.255.255"},
        {"Broadcast: 10.0.0.255   \nPort: 9005\t", "9005", "7890", "10.0.0.255"},
        {"Port: 0\nPort: 70000\nPort: 12ab\nPort:\nBroadcast: 300.1.1.1\n", "7891", "7890", "255.255.255.255"},
        {"port: 9000\nNoColon 1\nLater: key\n", "7891", "7890", "255.255.255.255"},
        {"", "7891", "7890", "255.255.255.255"},
    };
    for (const Case& c : cases) {
        NetworkSettings settings;
        // Parse works on a pointer and a length, so the terminating zero is not part of the text;
        // the empty row passes length 0.
        settings.Parse(c.text, std::strlen(c.text));
        EXPECT_EQ(settings.port, c.port) << c.text;
        EXPECT_EQ(settings.clientPort, c.clientPort) << c.text;
        EXPECT_EQ(settings.broadcast, c.broadcast) << c.text;
    }
}

TEST(NetworkSettingsTest, OnlineServicesKeys) {
    struct Case {
        const char* text;
        const char* url;
        const char* bundle;
    };
    const Case cases[] = {
        {"ServicesConfigURL: https://cfg.test/ope/ServerConfig.php\r\nServicesCABundle: /etc/ca.pem\r\n",
         "https://cfg.test/ope/ServerConfig.php", "/etc/ca.pem"},
        {"ServicesConfigURL: http://127.0.0.1:8080/ope/ServerConfig.php\n", "http://127.0.0.1:8080/ope/ServerConfig.php", ""},
        {"ServicesConfigURL: ftp://cfg.test/x\nServicesCABundle:\n", "", ""},
        {"ServicesConfigURL: https:///x\n", "", ""},
        {"\nServicesConfigURL: http://cfg.test/ope/ServerConfig.php \r\nServicesCABundle:  /etc/ca.pem\t\n",
         "http://cfg.test/ope/ServerConfig.php", "/etc/ca.pem"},
    };
    for (const Case& c : cases) {
        NetworkSettings settings;
        settings.Parse(c.text, std::strlen(c.text));
        EXPECT_EQ(settings.servicesConfigUrl, c.url) << c.text;
        EXPECT_EQ(settings.servicesCaBundle, c.bundle) << c.text;
    }
    EXPECT_TRUE(NetworkSettings{}.servicesConfigUrl.empty());
}

TEST(NetworkSettingsTest, PageHostKeys) {
    const char* text =
        "AccountPageHost: https://acct.test\nPromotionPageHost: qzp.test:8443\nStorePageHost: store host\n"
        "SecondStorePageHost: http://store-two.test\n"
        "VideoPageHost: v.test?x\nRedirectPageHost: http://r.test\nTrophySalt: no slots\n"
        "CommunityPageURL: https://c.test/download\nCommunityPageURL: c.test/bare\n";
    NetworkSettings settings;
    EXPECT_TRUE(settings.accountPageHost.empty());
    settings.Parse(text, std::strlen(text));
    // For the page hosts a scheme is optional and a port may follow, but a blank or a query
    // refuses the value: "store host" and "v.test?x" leave their fields empty.
    EXPECT_EQ(settings.accountPageHost, "https://acct.test");
    EXPECT_EQ(settings.promotionPageHost, "qzp.test:8443");
    EXPECT_EQ(settings.storePageHost, "");
    EXPECT_EQ(settings.secondStorePageHost, "http://store-two.test");
    EXPECT_EQ(settings.videoPageHost, "");
    EXPECT_EQ(settings.redirectPageHost, "http://r.test");
    EXPECT_EQ(settings.trophySalt, "");
    // A bare host is no page address: the earlier line stays.
    EXPECT_EQ(settings.communityPageUrl, "https://c.test/download");
    const char* salt = "TrophySalt: a%@b%@c\n";
    // The same object is parsed again, so a field whose first value was refused can still be set
    // by later text.
    settings.Parse(salt, std::strlen(salt));
    EXPECT_EQ(settings.trophySalt, "a%@b%@c");
}

TEST(NetworkSettingsTest, ReachabilityHostTakesANameOrAnAddress) {
    // Only a bare name or address is taken here; the scheme that the page hosts accept makes this
    // value invalid.
    const struct {
        const char* text;
        const char* host;
    } cases[] = {
        {"ReachabilityHost: well-known.test\n", "well-known.test"},
        {"ReachabilityHost: 127.0.0.1\n", "127.0.0.1"},
        {"ReachabilityHost: https://well-known.test\n", ""},
        {"ReachabilityHost: two words\n", ""},
        {"ReachabilityHost:\n", ""},
    };
    for (const auto& c : cases) {
        NetworkSettings settings;
        settings.Parse(c.text, std::strlen(c.text));
        EXPECT_EQ(settings.reachabilityHost, c.host) << c.text;
    }
}

TEST(NetworkSettingsTest, TheTestLoginAccountIsASettingWithoutADefault) {
    NetworkSettings settings;
    EXPECT_TRUE(settings.testLoginUser.empty());
    EXPECT_TRUE(settings.testLoginPassword.empty());
    // The empty user line has to come after the filled one, otherwise it could not show that an
    // earlier value survives. The password line has extra blanks on both sides, which are trimmed.
    const char* text = "TestLoginUser: tester\r\nTestLoginPassword:  s3cret \nTestLoginUser:\n";
    settings.Parse(text, std::strlen(text));
    EXPECT_EQ(settings.testLoginUser, "tester") << "an empty value keeps the setting";
    EXPECT_EQ(settings.testLoginPassword, "s3cret");
}

TEST(NetworkSettingsTest, SocialPageTakesOnlyAWebAddress) {
    struct Case {
        const char* text;
        const char* url;
    };
    const Case cases[] = {
        {"SocialPageURL: https://social.test/drivon?ref=game\n", "https://social.test/drivon?ref=game"},
        {"SocialPageURL: http://s.test\r\n", "http://s.test"},
        {"SocialPageURL: social.test/drivon\n", ""},        // no scheme
        {"SocialPageURL: file:///etc/passwd\n", ""},        // not a web page
        {"SocialPageURL: https://s.test/a b\n", ""},        // a blank inside
        {"SocialPageURL: https://s.test/\"x\n", ""},        // a quote
        {"SocialPageURL: https:///path\n", ""},             // no host
        {"SocialPageURL:\n", ""},
    };
    for (const Case& c : cases) {
        NetworkSettings settings;
        settings.Parse(c.text, std::strlen(c.text));
        EXPECT_EQ(settings.socialPageUrl, c.url) << c.text;
    }
    EXPECT_TRUE(NetworkSettings{}.socialPageUrl.empty());
}

TEST(NetworkSettingsTest, LoadsAnOptionalFile) {
    testsupport::TempDir dir;
    NetworkSettings settings;
    // This has to run before the file is written: a missing file gives false and leaves the
    // defaults in place.
    EXPECT_FALSE(settings.Load(dir.file(kNetworkSettingsFile)));
    EXPECT_EQ(settings.port, "7891");
    ASSERT_TRUE(testsupport::WriteFile(dir.file(kNetworkSettingsFile), "Port: 7999\r\n"));
    EXPECT_TRUE(settings.Load(dir.file(kNetworkSettingsFile)));
    EXPECT_EQ(settings.port, "7999");
}

} // namespace
