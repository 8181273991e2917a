#include "platform/Platform.h"

#include <SDL.h>
#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/TestSupport.h"

extern char** environ;

namespace {

TEST(Clock, IsMonotonicAndReplaceable) {
    auto a = platform::NowMs();
    platform::SleepMs(2);
    EXPECT_GE(platform::NowMs(), a + 1);

    std::uint64_t fake = 1000;
    std::uint32_t slept = 0;
    platform::SetClock([&] { return fake; }, [&](std::uint32_t ms) { slept += ms; fake += ms; });
    platform::SleepMs(33);
    EXPECT_EQ(slept, 33u);
    EXPECT_EQ(platform::NowMs(), 1033u);
    platform::SetClock({}, {});
    EXPECT_LT(platform::NowMs(), 1000000000u);
}

TEST(Events, QueueKeepsOrderWithoutTheWindowSystem) {
    platform::Event e;
    while (platform::PollEvent(e)) {}
    platform::Event down;
    down.type = platform::EventType::KeyDown;
    down.scancode = 4;
    platform::Event quit;
    quit.type = platform::EventType::Quit;
    platform::PushEvent(down);
    platform::PushEvent(quit);
    ASSERT_TRUE(platform::PollEvent(e));
    EXPECT_EQ(e.type, platform::EventType::KeyDown);
    EXPECT_EQ(e.scancode, 4);
    ASSERT_TRUE(platform::PollEvent(e));
    EXPECT_EQ(e.type, platform::EventType::Quit);
    EXPECT_FALSE(platform::PollEvent(e));
}

// SDL's notices of the displays changing, taken from SDL's queue, are one
// event of the platform's; the window's maximising is another; other window
// events of SDL's are not events of the platform's.
TEST(Events, DisplayAndZoomNoticesOfTheWindowSystem) {
    ASSERT_TRUE(platform::Init()) << platform::LastError();
    platform::Event e;
    while (platform::PollEvent(e)) {}
    using platform::EventType;
    struct Notice {
        const char* name;
        Uint32 type;
        Uint8 kind;
        EventType expected;  // None: no event
    };
    const Notice notices[] = {
        {"a display came", SDL_DISPLAYEVENT, SDL_DISPLAYEVENT_CONNECTED, EventType::DisplayChanged},
        {"a display went", SDL_DISPLAYEVENT, SDL_DISPLAYEVENT_DISCONNECTED, EventType::DisplayChanged},
        {"a display turned", SDL_DISPLAYEVENT, SDL_DISPLAYEVENT_ORIENTATION, EventType::DisplayChanged},
        {"the window moved to another display", SDL_WINDOWEVENT, SDL_WINDOWEVENT_DISPLAY_CHANGED,
         EventType::DisplayChanged},
        {"the window was maximised", SDL_WINDOWEVENT, SDL_WINDOWEVENT_MAXIMIZED, EventType::WindowMaximized},
        {"the window moved", SDL_WINDOWEVENT, SDL_WINDOWEVENT_MOVED, EventType::None},
    };
    for (const Notice& n : notices) {
        SCOPED_TRACE(n.name);
        SDL_Event raw{};
        raw.type = n.type;
        if (n.type == SDL_DISPLAYEVENT)
            raw.display.event = n.kind;
        else
            raw.window.event = n.kind;
        ASSERT_EQ(SDL_PushEvent(&raw), 1) << SDL_GetError();
        const bool got = platform::PollEvent(e);
        EXPECT_EQ(got, n.expected != EventType::None);
        if (got) EXPECT_EQ(e.type, n.expected);
        EXPECT_FALSE(platform::PollEvent(e));
    }
    int width = 0, height = 0;
    ASSERT_TRUE(platform::GetMainDisplayBounds(width, height));
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
}

// A system bus of the test's own (a private bus daemon on a socket in a
// temporary folder), and connections to it that send the login manager's
// signal.
class PrivateBus {
public:
    PrivateBus() {
        address = "unix:path=" + folder.path() + "bus";
        std::string listen = "--address=" + address;
        char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>("--session"),
                        const_cast<char*>("--nofork"), const_cast<char*>("--nopidfile"), listen.data(), nullptr};
        if (posix_spawnp(&m_pid, "dbus-daemon", nullptr, nullptr, argv, environ) != 0) m_pid = 0;
        struct stat st {};
        for (int i = 0; m_pid && i < 400 && stat((folder.path() + "bus").c_str(), &st) != 0; ++i)
            platform::SleepMs(5);
    }
    ~PrivateBus() {
        if (!m_pid) return;
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    bool running() const { return m_pid != 0; }
    // A connection on the bus; with a name, it owns that name first.
    DBusConnection* Connect(const char* name) const {
        DBusConnection* c = dbus_connection_open_private(address.c_str(), nullptr);
        if (!c || !dbus_bus_register(c, nullptr)) return nullptr;
        if (name && dbus_bus_request_name(c, name, DBUS_NAME_FLAG_DO_NOT_QUEUE, nullptr) !=
                        DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
            return nullptr;
        return c;
    }
    // Sends the signal, then waits for the bus's answer to a ping: the bus
    // has passed the signal on by then.
    static void PrepareForSleep(DBusConnection* c, bool start) {
        DBusMessage* m = dbus_message_new_signal("/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                                 "PrepareForSleep");
        dbus_bool_t value = start ? TRUE : FALSE;
        dbus_message_append_args(m, DBUS_TYPE_BOOLEAN, &value, DBUS_TYPE_INVALID);
        dbus_connection_send(c, m, nullptr);
        dbus_message_unref(m);
        DBusMessage* ping = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                         "org.freedesktop.DBus.Peer", "Ping");
        if (DBusMessage* reply = dbus_connection_send_with_reply_and_block(c, ping, 2000, nullptr))
            dbus_message_unref(reply);
        dbus_message_unref(ping);
    }

    testsupport::TempDir folder;
    std::string address;

private:
    pid_t m_pid = 0;
};

// The first sleep or wake event of the platform's within a second.
platform::EventType NextSleepEvent() {
    platform::Event e;
    for (int i = 0; i < 200; ++i) {
        while (platform::PollEvent(e))
            if (e.type == platform::EventType::SystemWillSleep || e.type == platform::EventType::SystemDidWake)
                return e.type;
        platform::SleepMs(5);
    }
    return platform::EventType::None;
}

// The login manager's notices before a sleep and after the wake are events
// of the platform's; the same signal from another program is not.
TEST(Events, SleepAndWakeNoticesOfTheLoginManager) {
    PrivateBus bus;
    ASSERT_TRUE(bus.running()) << "dbus-daemon is missing (scripts/install-deps.sh installs it)";
    platform::Shutdown();
    const char* before = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    const std::string previous = before ? before : "";
    setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address.c_str(), 1);
    ASSERT_TRUE(platform::Init()) << platform::LastError();
    DBusConnection* login = bus.Connect("org.freedesktop.login1");
    DBusConnection* other = bus.Connect(nullptr);
    ASSERT_NE(login, nullptr);
    ASSERT_NE(other, nullptr);
    using platform::EventType;
    // Another program says the opposite first: only the login manager's
    // notice counts.
    struct Notice {
        bool start;
        EventType expected;
    };
    for (const Notice& n : {Notice{true, EventType::SystemWillSleep}, Notice{false, EventType::SystemDidWake}}) {
        SCOPED_TRACE(n.start ? "before a sleep" : "after the wake");
        PrivateBus::PrepareForSleep(other, !n.start);
        PrivateBus::PrepareForSleep(login, n.start);
        EXPECT_EQ(static_cast<int>(NextSleepEvent()), static_cast<int>(n.expected));
    }
    for (DBusConnection* c : {login, other}) {
        dbus_connection_close(c);
        dbus_connection_unref(c);
    }
    platform::Shutdown();
    if (before)
        setenv("DBUS_SYSTEM_BUS_ADDRESS", previous.c_str(), 1);
    else
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

} // namespace
