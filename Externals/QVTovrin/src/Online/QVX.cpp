// The clock, the debug log, the file table and the raw logs of the online
// services client.
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "Online/QVX.h"

namespace {
// Handles run from 1 to 8, one above the array index, which leaves 0 free to mean failure.
constexpr int kFileSlots = 8;
constexpr int kDebugLogBufferSize = 81920;

std::FILE* g_files[kFileSlots] = {};
std::FILE* g_recvLog = nullptr;
std::FILE* g_sendLog = nullptr;
bool g_randomSeeded = false;

// A static inside a function is built on first use, so the clock can be set or read even while
// other files' globals are still being initialised.
std::mutex& ClockMutex() {
    static std::mutex mutex;
    return mutex;
}
std::function<std::int64_t()>& Clock() {
    static std::function<std::int64_t()> clock;
    return clock;
}
std::mutex& SinkMutex() {
    static std::mutex mutex;
    return mutex;
}
std::function<void(const char*)>& Sink() {
    static std::function<void(const char*)> sink;
    return sink;
}

std::FILE* SlotFile(int handle) { return handle >= 1 && handle <= kFileSlots ? g_files[handle - 1] : nullptr; }
} // namespace

// A set clock runs with ClockMutex held, so it must not call QVXGetTime or QVXSetClock itself.
std::int64_t QVXGetTime() {
    std::int64_t ms;
    {
        std::lock_guard<std::mutex> lock(ClockMutex());
        if (Clock()) {
            ms = Clock()();
        } else {
            ms = static_cast<std::int64_t>(std::time(nullptr)) * 1000;
        }
    }
    // Drops the milliseconds, so both sources give whole seconds: 1234567 becomes 1234000.
    return (ms / 1000) * 1000;
}

// An empty function brings back the system time.
void QVXSetClock(std::function<std::int64_t()> clock) {
    std::lock_guard<std::mutex> lock(ClockMutex());
    Clock() = std::move(clock);
}

// Adds the text's byte sum to a random number: "ab" gives 97 + 98 = 195 plus rand(), so the same
// text yields differing ids. A null text counts as 0.
int QVXRandomId(const char* text) {
    if (!g_randomSeeded) {
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        g_randomSeeded = true;
    }
    int sum = 0;
    if (text)
        for (const char* p = text; *p; ++p) sum += static_cast<signed char>(*p);
    return sum + std::rand();
}

// With an empty function the log goes to standard output again.
void QVXSetDebugLogSink(std::function<void(const char*)> sink) {
    std::lock_guard<std::mutex> lock(SinkMutex());
    Sink() = std::move(sink);
}

// Knows only %d and %s. Another character after "%" is copied without taking an argument, so "%%"
// prints "%", but "%u" would leave later arguments out of step. A null %s prints nothing.
void QVXDebugLog(const char* format, ...) {
    if (!format) return;
    // One line buffer per thread: the lookup threads log too. It lives on
    // the heap: a large thread-local block in a program's image can leave
    // its loader unable to protect the data after relocation.
    thread_local std::vector<char> buffer(kDebugLogBufferSize);
    char* const text = buffer.data();
    int o = 0;
    // Stops one short of the buffer's end to leave room for the terminator; a longer line is cut.
    auto put = [&](const char* s) {
        while (*s && o < kDebugLogBufferSize - 1) text[o++] = *s++;
    };
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char number[40];
    put("[");
    put(QVXItoa(local.tm_hour, number, 10));
    put(":");
    put(QVXItoa(local.tm_min, number, 10));
    put(":");
    put(QVXItoa(local.tm_sec, number, 10));
    put("]\t");
    va_list args;
    va_start(args, format);
    for (const char* f = format; *f; ++f) {
        if (*f != '%') {
            const char one[2] = {*f, '\0'};
            put(one);
            continue;
        }
        ++f;
        // A lone "%" at the end must leave the loop here, or its ++f would step past the
        // terminator.
        if (!*f) break;
        if (*f == 'd') {
            put(QVXItoa(va_arg(args, int), number, 10));
        } else if (*f == 's') {
            const char* s = va_arg(args, const char*);
            if (s) put(s);
        } else {
            const char one[2] = {*f, '\0'};
            put(one);
        }
    }
    va_end(args);
    text[o] = '\0';
    {
        // The sink runs under this lock and reads the thread's own buffer, so it must not log or
        // set a sink itself, and must copy text it wants to keep.
        std::lock_guard<std::mutex> lock(SinkMutex());
        if (Sink())
            Sink()(text);
        else
            std::printf("%s", text);
    }
}

// Only the masked copy reaches the log. It is the single argument passed, so the format should
// hold one %s and nothing else that takes a value.
void QVXLogRequestText(const char* format, const char* text) {
    char* masked = new char[kQVXRequestBufferSize]();
    QVXMaskRequestText(text, masked, kQVXRequestBufferSize);
    QVXDebugLog(format, masked);
    delete[] masked;
}

// Takes the lowest free slot, so the first file opened gets handle 1. A failed open leaves its
// slot null and thus free.
int QVXFileOpen(const char* path, const char* mode) {
    if (!path || !mode) return 0;
    for (int slot = 0; slot < kFileSlots; ++slot) {
        if (g_files[slot]) continue;
        g_files[slot] = std::fopen(path, mode);
        return g_files[slot] ? slot + 1 : 0;
    }
    return 0;
}

void QVXFileClose(int handle) {
    std::FILE* file = SlotFile(handle);
    if (!file) return;
    std::fclose(file);
    // Frees the slot for the next open; an old handle kept after this may then name a different
    // file.
    g_files[handle - 1] = nullptr;
}

std::size_t QVXFileRead(void* buffer, std::size_t size, std::size_t count, int handle) {
    std::FILE* file = SlotFile(handle);
    return file ? std::fread(buffer, size, count, file) : 0;
}

std::size_t QVXFileWrite(const void* data, std::size_t size, std::size_t count, int handle) {
    std::FILE* file = SlotFile(handle);
    return file ? std::fwrite(data, size, count, file) : 0;
}

// Leaves the position at the start, so ask for the size before reading: a call halfway through
// makes the next read begin again.
long QVXFileSize(int handle) {
    std::FILE* file = SlotFile(handle);
    if (!file) return 0;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    return size;
}

// Does nothing when already open; a new opening empties the file left by an earlier run.
void QVXOpenRecvLog() {
    if (!g_recvLog) g_recvLog = std::fopen("log_recv.txt", "wt");
}
void QVXOpenSendLog() {
    if (!g_sendLog) g_sendLog = std::fopen("log_send.txt", "wt");
}
void QVXWriteRecvLog(const void* data, int length) {
    if (g_recvLog && data && length > 0) std::fwrite(data, 1, length, g_recvLog);
}
void QVXWriteSendLog(const void* data, int length) {
    if (g_sendLog && data && length > 0) std::fwrite(data, 1, length, g_sendLog);
}
void QVXCloseRecvLog() {
    if (g_recvLog) std::fclose(g_recvLog);
    // Cleared so that later writes are skipped and the log can be opened again.
    g_recvLog = nullptr;
}
void QVXCloseSendLog() {
    if (g_sendLog) std::fclose(g_sendLog);
    g_sendLog = nullptr;
}
