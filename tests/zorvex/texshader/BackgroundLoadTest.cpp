// Loading textures in the background: a mipmapped power-of-two file read on
// a CPU task thread while the main thread goes on, its levels handed over
// and bound by a task the main thread runs; what the task thread may touch
// (no reference count, no logger, nothing the main thread reads meanwhile),
// and a manager that goes while a read waits or runs. Also run under
// ThreadSanitizer (the test command's TSan phase).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/ImageFileWriters.h"
#include "support/TestSupport.h"
#include "support/engine/TaskWorkerThread.h"
#include "TexShaderTestUtil.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/io/IReadFile.h"
#include "zorvex/task/CTask.h"
#include "zorvex/task/CTaskHandler.h"
#include "zorvex/task/CTaskQueue.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/EVideoEnums.h"

using namespace zorvex;
using namespace zorvex::video;
using texshadertest::RecordingLogger;

namespace {

using WorkerThread = testsupport::TaskWorkerThread;

// The binds of the driver's textures: the texture's width (a placeholder is
// smaller than its texture), the thread, and the first byte of the smallest
// level the client copy held then (-1 without one).
struct SDeviceCall
{
    u32 width;
    std::thread::id thread;
    int smallestLevelByte;
};
struct SDeviceLog
{
    std::mutex mutex;
    std::vector<SDeviceCall> calls;
    void add(u32 width, int smallestLevelByte)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back({width, std::this_thread::get_id(), smallestLevelByte});
    }
    std::vector<SDeviceCall> binds(u32 width)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<SDeviceCall> out;
        for (const SDeviceCall& c : calls)
            if (c.width == width)
                out.push_back(c);
        return out;
    }
};

class ThreadRecordingTexture : public texshadertest::BindableTexture
{
public:
    ThreadRecordingTexture(const char* name, IVideoDriver* driver, const STextureDesc& desc, SDeviceLog& log)
        : BindableTexture(name, driver, desc, false), m_log(log)
    {
    }

protected:
    bool bindImpl(bool releaseClientData) override
    {
        const u32 smallest = getMipLevelCount() - 1u;
        const u8* level = getClientData() && !hasFlag(FLAG_ONLY_CLIENT_LEVEL0) ? getClientLevelData(0, smallest)
                                                                                : nullptr;
        m_log.add(getSize().Width, level ? level[0] : -1);
        return BindableTexture::bindImpl(releaseClientData);
    }

private:
    SDeviceLog& m_log;
};

class ThreadRecordingDriver : public texshadertest::BindingDriver
{
public:
    SDeviceLog log;
    // Every texture made (on the main thread), uncounted: only read while
    // the test knows they live.
    std::vector<ITexture*> made;
    boost::intrusive_ptr<ITexture> createTextureImpl(const char* name, const STextureDesc& desc) override
    {
        auto* texture = new ThreadRecordingTexture(name, this, desc, log);
        made.push_back(texture);
        return texture;
    }
};

// A logger that also notes the thread of every line it is given.
class ThreadNotingLogger : public RecordingLogger
{
public:
    void log(const char* text, ELOG_LEVEL level) override
    {
        note();
        RecordingLogger::log(text, level);
    }
    void log(const char* text, const char* hint, ELOG_LEVEL level) override
    {
        note();
        RecordingLogger::log(text, hint, level);
    }
    void logv(ELOG_LEVEL level, const char* format, va_list arguments) override
    {
        note();
        RecordingLogger::logv(level, format, arguments);
    }
    std::vector<std::thread::id> threads()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads;
    }

private:
    void note()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_threads.push_back(std::this_thread::get_id());
    }
    std::mutex m_mutex;
    std::vector<std::thread::id> m_threads;
};

// Holds the reads of a file's views at or past an offset until opened (the
// file itself, which the main thread reads, is never held).
struct SReadGate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;     // a view's read waits at the gate
    bool open = false;
    bool passed = false;   // a held read went on and returned
    void pass()
    {
        std::unique_lock<std::mutex> lock(mutex);
        held = true;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
    }
    void passedThrough()
    {
        std::lock_guard<std::mutex> lock(mutex);
        passed = true;
    }
    // Waits until a read is held (at most ten seconds).
    bool waitHeld()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [this] { return held; });
    }
    void openGate()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
    bool readPassed()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return passed;
    }
};

// A file in memory whose views (the background read's) stop at the gate.
class GatedFile : public io::IReadFile
{
public:
    GatedFile(std::shared_ptr<const std::vector<u8>> bytes, std::string name, SReadGate& gate, u32 gateOffset,
              bool isView)
        : m_bytes(std::move(bytes)), m_name(std::move(name)), m_gate(gate), m_gateOffset(gateOffset), m_view(isView)
    {
    }
    s32 read(void* buffer, u32 count) override
    {
        const bool gated = m_view && m_position >= m_gateOffset;
        if (gated)
            m_gate.pass();
        const std::size_t n = std::min<std::size_t>(count, m_bytes->size() - m_position);
        if (n)
            std::memcpy(buffer, m_bytes->data() + m_position, n);
        m_position += n;
        if (gated)
            m_gate.passedThrough();
        return s32(n);
    }
    bool readAsync(void*, u32, io::AsyncReadCallback, void*) override { return false; }
    bool readAsyncAt(void*, u32, s32, io::AsyncReadCallback, void*) override { return false; }
    bool seek(s32 position, bool relative) override
    {
        const s64 target = relative ? s64(m_position) + position : position;
        if (target < 0 || target > s64(m_bytes->size()))
            return false;
        m_position = std::size_t(target);
        return true;
    }
    io::IReadFile* createView(bool keepPosition) override
    {
        auto* view = new GatedFile(m_bytes, m_name, m_gate, m_gateOffset, true);
        if (keepPosition)
            view->m_position = m_position;
        return view;
    }
    s32 getSize() const override { return s32(m_bytes->size()); }
    s32 getPos() const override { return s32(m_position); }
    const char* getFileName() const override { return m_name.c_str(); }
    const char* getFullPath() const override { return m_name.c_str(); }

private:
    std::shared_ptr<const std::vector<u8>> m_bytes;
    std::string m_name;
    SReadGate& m_gate;
    u32 m_gateOffset;
    bool m_view;
    std::size_t m_position = 0;
};

// Past a DDS file's header: where the level data starts.
constexpr u32 DDS_DATA_OFFSET = 128;

struct BackgroundFixture : ::testing::Test
{
    boost::intrusive_ptr<ThreadRecordingDriver> driver{new ThreadRecordingDriver(), false};
    CTextureManager& manager = *driver->getTextureManager();
    ThreadNotingLogger logger;
    testsupport::TempDir dir;
    boost::intrusive_ptr<io::CFileSystem> fileSystem{new io::CFileSystem()};
    // The device thread's handler: this test's thread runs the bind tasks.
    task::CMainThreadTaskHandler mainThread;
    SReadGate gate;

    BackgroundFixture() { manager.setFileSystem(fileSystem.get()); }
    ~BackgroundFixture() override { manager.setFileSystem(nullptr); }

    // Runs the main thread's tasks until the manager has no load left (at
    // most five seconds).
    void runBindTasks()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (manager.getPendingLoadCount() > 0 && std::chrono::steady_clock::now() < end) {
            mainThread.runOnce(false);
            std::this_thread::yield();
        }
    }
    // Waits until the loader has read the levels and queued its bind task.
    void waitForQueuedBind()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (task::getTaskQueue().size(mainThread.getId()) == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        ASSERT_EQ(task::getTaskQueue().size(mainThread.getId()), 1u);
    }
    // A 64 x 32 mipmapped DDS file whose background read stops at the gate
    // when it reaches the level data.
    boost::intrusive_ptr<io::IReadFile> gatedFile()
    {
        auto bytes = std::make_shared<const std::vector<u8>>(testsupport::WriteMippedRgbaDds(64, 32, 10));
        return boost::intrusive_ptr<io::IReadFile>(new GatedFile(bytes, "gated.dds", gate, DDS_DATA_OFFSET, false),
                                                   false);
    }
};

} // namespace

TEST_F(BackgroundFixture, AMippedFileIsItsPlaceholderUntilTheMainThreadBindsIt)
{
    ASSERT_TRUE(testsupport::WriteFile(dir.file("big.dds"), testsupport::WriteMippedRgbaDds(64, 32, 10)));
    WorkerThread worker;
    boost::intrusive_ptr<ITexture> t = manager.getTexture(dir.file("big.dds").c_str());
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->getPlaceholder());
    // The placeholder's larger side is 8, and it is usable at once.
    EXPECT_EQ(t->getPlaceholder()->getSize(), core::dimension2d<u32>(8, 4));
    EXPECT_TRUE(t->getPlaceholder()->hasFlag(ITexture::FLAG_BOUND));
    EXPECT_FALSE(t->hasFlag(ITexture::FLAG_COMPLETE));
    waitForQueuedBind();
    // The levels are read on the task thread, but nothing is bound until the
    // main thread runs its task.
    EXPECT_FALSE(t->hasFlag(ITexture::FLAG_COMPLETE));
    EXPECT_TRUE(driver->log.binds(64).empty());
    ASSERT_EQ(t->getMipLevelCount(), 7u);
    runBindTasks();
    EXPECT_TRUE(t->hasFlag(ITexture::FLAG_COMPLETE));
    EXPECT_TRUE(t->hasFlag(ITexture::FLAG_BOUND));
    const std::vector<SDeviceCall> binds = driver->log.binds(64);
    ASSERT_EQ(binds.size(), 1u);
    EXPECT_EQ(binds[0].thread, std::this_thread::get_id());
    // Every level arrived: the smallest holds its own bytes.
    EXPECT_EQ(binds[0].smallestLevelByte, 16);
    EXPECT_EQ(manager.getTexture(dir.file("big.dds").c_str()), t);
    EXPECT_EQ(manager.getPendingLoadCount(), 0u);
    for (const SDeviceCall& c : driver->log.binds(8))
        EXPECT_EQ(c.thread, std::this_thread::get_id());
}

TEST_F(BackgroundFixture, WithoutATaskThreadOrForOtherFilesTheLoadIsInPlace)
{
    ASSERT_TRUE(testsupport::WriteFile(dir.file("big.dds"), testsupport::WriteMippedRgbaDds(64, 32, 10)));
    ASSERT_TRUE(testsupport::WriteFile(dir.file("odd.dds"), testsupport::WriteMippedRgbaDds(48, 32, 10)));
    boost::intrusive_ptr<ITexture> inPlace = manager.getTexture(dir.file("big.dds").c_str());
    ASSERT_TRUE(inPlace);
    EXPECT_TRUE(inPlace->hasFlag(ITexture::FLAG_COMPLETE));
    EXPECT_FALSE(inPlace->getPlaceholder());
    // Not a power of two: in place even with a task thread.
    WorkerThread worker;
    boost::intrusive_ptr<ITexture> odd = manager.getTexture(dir.file("odd.dds").c_str());
    ASSERT_TRUE(odd);
    EXPECT_TRUE(odd->hasFlag(ITexture::FLAG_COMPLETE));
    EXPECT_FALSE(odd->getPlaceholder());
    EXPECT_EQ(manager.getPendingLoadCount(), 0u);
}

TEST_F(BackgroundFixture, ATextureDroppedBeforeItsLevelsArriveIsStillBoundOnTheMainThread)
{
    ASSERT_TRUE(testsupport::WriteFile(dir.file("big.dds"), testsupport::WriteMippedRgbaDds(64, 32, 10)));
    WorkerThread worker;
    boost::intrusive_ptr<ITexture> t = manager.getTexture(dir.file("big.dds").c_str());
    ASSERT_TRUE(t);
    waitForQueuedBind();
    ASSERT_TRUE(manager.removeTexture(t->getId(), true));
    t.reset();
    runBindTasks();
    EXPECT_EQ(manager.getPendingLoadCount(), 0u);
    const std::vector<SDeviceCall> binds = driver->log.binds(64);
    ASSERT_EQ(binds.size(), 1u);
    EXPECT_EQ(binds[0].thread, std::this_thread::get_id());
}

TEST_F(BackgroundFixture, ADamagedChainIsBoundWithWhatWasReadAndLogsOnlyOnTheMainThread)
{
    // The header promises the full chain; the file ends inside level 0.
    std::vector<u8> cut = testsupport::WriteMippedRgbaDds(64, 32, 10);
    cut.resize(128 + 64 * 32 * 4 / 2);
    ASSERT_TRUE(testsupport::WriteFile(dir.file("cut.dds"), cut));
    WorkerThread worker;
    boost::intrusive_ptr<ITexture> t = manager.getTexture(dir.file("cut.dds").c_str());
    ASSERT_TRUE(t);
    waitForQueuedBind();
    // What the read has to say waits for the main thread.
    EXPECT_EQ(logger.count("loading " + dir.file("cut.dds") + ": read error"), 0u);
    runBindTasks();
    EXPECT_TRUE(t->hasFlag(ITexture::FLAG_COMPLETE));
    const std::vector<SDeviceCall> binds = driver->log.binds(64);
    ASSERT_EQ(binds.size(), 1u);
    EXPECT_EQ(binds[0].thread, std::this_thread::get_id());
    EXPECT_EQ(logger.count("loading " + dir.file("cut.dds") + ": read error"), 1u);
    // The background read's result is not looked at.
    EXPECT_EQ(logger.count("loading " + dir.file("cut.dds") + ": failed to load data"), 0u);
    // The logger (and the device's event receiver behind it) only ever
    // hears from the main thread.
    for (const std::thread::id& thread : logger.threads())
        EXPECT_EQ(thread, std::this_thread::get_id());
}

TEST_F(BackgroundFixture, AReadRunsWithoutTouchingTheTexturesReferenceCount)
{
    WorkerThread worker;
    boost::intrusive_ptr<io::IReadFile> file = gatedFile();
    boost::intrusive_ptr<ITexture> t = manager.getTexture(file.get(), "gated.dds", false);
    ASSERT_TRUE(t);
    ASSERT_TRUE(gate.waitHeld());
    // The read is inside the level data. Its texture is held by this test,
    // the manager's registration and the load (taken on this thread when
    // the load started) - the task thread holds none of its own; nor of the
    // texture it writes the levels into, which only the load holds.
    EXPECT_EQ(t->getReferenceCount(), 3);
    EXPECT_FALSE(t->hasFlag(ITexture::FLAG_COMPLETE));
    for (ITexture* other : driver->made) {
        if (other != t.get() && other->getSize() == t->getSize()) {
            EXPECT_EQ(other->getReferenceCount(), 1);
        }
    }
    gate.openGate();
    waitForQueuedBind();
    runBindTasks();
    EXPECT_TRUE(t->hasFlag(ITexture::FLAG_COMPLETE));
    EXPECT_EQ(t->getReferenceCount(), 2);
    file.reset();
}

TEST_F(BackgroundFixture, AManagerThatGoesFirstEndsItsLoads)
{
    ASSERT_TRUE(testsupport::WriteFile(dir.file("big.dds"), testsupport::WriteMippedRgbaDds(64, 32, 10)));
    boost::intrusive_ptr<ITexture> t;
    {
        boost::intrusive_ptr<ThreadRecordingDriver> other{new ThreadRecordingDriver(), false};
        other->getTextureManager()->setFileSystem(fileSystem.get());
        WorkerThread worker;
        t = other->getTextureManager()->getTexture(dir.file("big.dds").c_str());
        ASSERT_TRUE(t);
        waitForQueuedBind();
        other->getTextureManager()->setFileSystem(nullptr);
        t.reset();
    }
    // The driver and its manager are gone; their bind task with them.
    EXPECT_EQ(task::getTaskQueue().size(), 0u);
}

TEST_F(BackgroundFixture, AManagerThatGoesBeforeAThreadTookTheReadDropsIt)
{
    ASSERT_TRUE(testsupport::WriteFile(dir.file("big.dds"), testsupport::WriteMippedRgbaDds(64, 32, 10)));
    boost::intrusive_ptr<ITexture> t;
    {
        // A task-handler thread that never runs: the read stays queued.
        task::CCpuTaskHandlerThread idle;
        boost::intrusive_ptr<ThreadRecordingDriver> other{new ThreadRecordingDriver(), false};
        other->getTextureManager()->setFileSystem(fileSystem.get());
        t = other->getTextureManager()->getTexture(dir.file("big.dds").c_str());
        ASSERT_TRUE(t);
        EXPECT_EQ(other->getTextureManager()->getPendingLoadCount(), 1u);
        EXPECT_EQ(task::getTaskQueue().size(idle.getId()), 1u);
        other->getTextureManager()->setFileSystem(nullptr);
        other.reset();
        // Nothing of the load is left on the queue for a thread to take,
        // and its references went with it.
        EXPECT_EQ(task::getTaskQueue().size(), 0u);
        EXPECT_EQ(t->getReferenceCount(), 1);
        EXPECT_FALSE(t->hasFlag(ITexture::FLAG_COMPLETE));
    }
    EXPECT_TRUE(driver->log.binds(64).empty());
}

TEST_F(BackgroundFixture, AManagerThatGoesWhileAReadRunsWaitsForIt)
{
    boost::intrusive_ptr<ITexture> t;
    std::atomic<bool> ending{false};
    std::thread opener;
    {
        WorkerThread worker;
        boost::intrusive_ptr<ThreadRecordingDriver> other{new ThreadRecordingDriver(), false};
        boost::intrusive_ptr<io::IReadFile> file = gatedFile();
        t = other->getTextureManager()->getTexture(file.get(), "gated.dds", false);
        ASSERT_TRUE(t);
        file.reset();
        ASSERT_TRUE(gate.waitHeld());
        // The read is held inside the level data; it goes on only a while
        // after the manager has begun to go, so the manager must wait for it.
        opener = std::thread([&] {
            while (!ending.load())
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            gate.openGate();
        });
        ending = true;
        other.reset();
        // The driver is gone: the read had returned before, and the bind it
        // queued was dropped with the references it carried.
        EXPECT_TRUE(gate.readPassed());
        EXPECT_EQ(task::getTaskQueue().size(), 0u);
        EXPECT_EQ(t->getReferenceCount(), 1);
        EXPECT_FALSE(t->hasFlag(ITexture::FLAG_COMPLETE));
        opener.join();
    }
    EXPECT_TRUE(driver->log.binds(64).empty());
}
