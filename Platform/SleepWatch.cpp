// The system going to sleep and waking: the login manager (logind) says so
// on the system bus with its PrepareForSleep signal, true before the sleep
// and false after the wake. The platform listens on a connection of its own
// and turns each signal into an event.
#include "PlatformInternal.h"

#include <dbus/dbus.h>

#include <cstdlib>

namespace platform {
namespace {

DBusConnection* g_bus = nullptr;

constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr const char* kRule =
    "type='signal',sender='org.freedesktop.login1',path='/org/freedesktop/login1',"
    "interface='org.freedesktop.login1.Manager',member='PrepareForSleep'";

void Drop() {
    if (!g_bus) return;
    dbus_connection_close(g_bus);
    dbus_connection_unref(g_bus);
    g_bus = nullptr;
}

} // namespace

void OpenSleepWatch() {
    if (g_bus) return;
    DBusError error;
    dbus_error_init(&error);
    // The system bus's address, read afresh on every opening (the bus
    // library keeps the first it read for the process).
    const char* given = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    const char* address = given && *given ? given : "unix:path=/run/dbus/system_bus_socket";
    // A machine without a system bus (a container, a test) has no notices.
    DBusConnection* bus = dbus_connection_open_private(address, &error);
    if (!bus) {
        dbus_error_free(&error);
        return;
    }
    if (!dbus_bus_register(bus, &error)) {
        dbus_error_free(&error);
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
        return;
    }
    // The bus going away ends the notices, not the program.
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    dbus_bus_add_match(bus, kRule, &error);
    if (dbus_error_is_set(&error)) {
        dbus_error_free(&error);
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
        return;
    }
    dbus_connection_flush(bus);
    g_bus = bus;
}

void CloseSleepWatch() { Drop(); }

void TakeSleepNotices(const std::function<void(bool goingToSleep)>& notice) {
    if (!g_bus) return;
    if (!dbus_connection_read_write(g_bus, 0)) {
        Drop();
        return;
    }
    while (DBusMessage* message = dbus_connection_pop_message(g_bus)) {
        dbus_bool_t start = FALSE;
        if (dbus_message_is_signal(message, kManager, "PrepareForSleep") &&
            dbus_message_get_args(message, nullptr, DBUS_TYPE_BOOLEAN, &start, DBUS_TYPE_INVALID))
            notice(start != FALSE);
        dbus_message_unref(message);
    }
    if (!dbus_connection_get_is_connected(g_bus)) Drop();
}

} // namespace platform
