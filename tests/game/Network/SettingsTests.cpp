// "network.cfg": the transport's addresses and ports with the game's defaults.
#include <gtest/gtest.h>

#include <cstring>

#include "Network/NetworkSettings.h"
#include "support/TestSupport.h"

namespace {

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
    const Case cases[] = {
        {"Port: 9000\r\nBroadcast:127.255.255.255\r\n", "9000", "7890", "127.255.255.255"},
        {"  ClientPort:   9001\nPort: 9002", "9002", "9001", "255.255.255.255"},
        {"Port: 9000\n\nBroadcast: 127.0.0.1\n", "9000", "7890", "255.255.255.255"},
        {"Port: 0\nPort: 70000\nPort: 12ab\nPort:\nBroadcast: 300.1.1.1\n", "7891", "7890", "255.255.255.255"},
        {"port: 9000\nNoColon 1\nLater: key\n", "7891", "7890", "255.255.255.255"},
        {"", "7891", "7890", "255.255.255.255"},
    };
    for (const Case& c : cases) {
        NetworkSettings settings;
        settings.Parse(c.text, std::strlen(c.text));
        EXPECT_EQ(settings.port, c.port) << c.text;
        EXPECT_EQ(settings.clientPort, c.clientPort) << c.text;
        EXPECT_EQ(settings.broadcast, c.broadcast) << c.text;
    }
}

TEST(NetworkSettingsTest, LoadsAnOptionalFile) {
    testsupport::TempDir dir;
    NetworkSettings settings;
    EXPECT_FALSE(settings.Load(dir.file(kNetworkSettingsFile)));
    EXPECT_EQ(settings.port, "7891");
    ASSERT_TRUE(testsupport::WriteFile(dir.file(kNetworkSettingsFile), "Port: 7999\r\n"));
    EXPECT_TRUE(settings.Load(dir.file(kNetworkSettingsFile)));
    EXPECT_EQ(settings.port, "7999");
}

} // namespace
