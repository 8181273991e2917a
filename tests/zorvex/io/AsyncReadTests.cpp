// Asynchronous disk reads: one worker, FIFO order, pread, callbacks with the
// issuing file and the caller's data.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "IoTestSupport.h"
#include "support/TestSupport.h"
#include "support/ZipWriter.h"
#include "zorvex/io/CReadFile.h"
#include "zorvex/io/CWindowReadFile.h"
#include "zorvex/io/CZipReader.h"
#include "../../../Externals/Zorvex/io/CAsyncReadQueue.h"

using namespace zorvex::io;

namespace {

// Holds the arguments of one callback, plus the tag copied from its Request, so that a test can
// check order and results once the worker is done.
struct Completion {
    int tag = 0;
    std::int32_t result = 0;
    std::int32_t error = 0;
    IReadFile* file = nullptr;
};

struct Recorder {
    // Record() holds it while appending on the worker thread. The tests read completions without
    // it, which is sound only after waitIdle() or a drop() that has waited for the reads.
    std::mutex mutex;
    std::vector<Completion> completions;
};

// Goes through the queue as the callback's user pointer. Only its address is handed over, so it
// and its Recorder must outlive the callback.
struct Request {
    Recorder* recorder;
    int tag;
};

void Record(std::int32_t result, std::int32_t error, IReadFile* file, void* user) {
    auto* request = static_cast<Request*>(user);
    std::lock_guard<std::mutex> lock(request->recorder->mutex);
    request->recorder->completions.push_back({request->tag, result, error, file});
}

} // namespace

TEST(AsyncRead, RequestsCompleteInSubmissionOrder) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("data.bin"), std::string("0123456789abcdefghij"));
    CReadFile* file = static_cast<CReadFile*>(createReadFile(dir.file("data.bin").c_str()));
    ASSERT_NE(file, nullptr);
    // readAsync() takes no offset and reads from here: 4 bytes from position 3 give "3456".
    file->seek(3);
    Recorder recorder;
    Request requests[3] = {{&recorder, 1}, {&recorder, 2}, {&recorder, 3}};
    char a[4] = {}, b[4] = {}, c[50] = {};
    EXPECT_TRUE(file->readAsync(a, 4, Record, &requests[0])); // at the position, which stays
    EXPECT_TRUE(file->readAsyncAt(b, 4, 10, Record, &requests[1]));
    // The file has 20 bytes, so 5 remain from offset 15. The read completes with result 5 and
    // error 0: a short read is no error.
    EXPECT_TRUE(file->readAsyncAt(c, 50, 15, Record, &requests[2])); // more than remains
    EXPECT_EQ(file->getPos(), 3);
    // Until this returns, the worker may still be writing to the buffers and to the recorder.
    CAsyncReadQueue::instance().waitIdle();
    EXPECT_FALSE(file->isRequestPending());
    ASSERT_EQ(recorder.completions.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(recorder.completions[i].tag, i + 1);
        EXPECT_EQ(recorder.completions[i].error, 0);
        EXPECT_EQ(recorder.completions[i].file, file);
    }
    EXPECT_EQ(recorder.completions[0].result, 4);
    EXPECT_EQ(recorder.completions[2].result, 5);
    EXPECT_EQ(std::string(a, 4), "3456");
    EXPECT_EQ(std::string(b, 4), "abcd");
    EXPECT_EQ(std::string(c, 5), "fghij");
    file->drop();
}

TEST(AsyncRead, RefusedRequestsAreReportedAndDoNotStallTheQueue) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("data.bin"), std::string("xyz"));
    CReadFile closed("");
    closed.grab(); // on the stack
    Recorder recorder;
    Request request{&recorder, 1};
    char buffer[4];
    // Count and offset are valid here, so it is the object itself that refuses. The next refusal
    // is on an open file, for its offset of -1.
    EXPECT_FALSE(closed.readAsyncAt(buffer, 1, 0, Record, &request));
    IReadFile* file = createReadFile(dir.file("data.bin").c_str());
    EXPECT_FALSE(file->readAsyncAt(buffer, 1, -1, Record, &request));
    EXPECT_TRUE(file->readAsyncAt(buffer, 3, 0, Record, &request));
    CAsyncReadQueue::instance().waitIdle();
    // All three calls share one Request, so a single completion shows that the refused two never
    // reached the callback.
    ASSERT_EQ(recorder.completions.size(), 1u);
    EXPECT_EQ(recorder.completions[0].result, 3);
    file->drop();
}

TEST(AsyncRead, WindowsPassTheirSourceToTheCallback) {
    testsupport::TempDir dir;
    testsupport::ZipWriter().addStored("a.txt", "first").addStored("b.txt", "second").writeTo(dir.file("z.zip"));
    CZipReader* zip = new CZipReader(dir.file("z.zip").c_str(), true, true, 1);
    IReadFile* member = zip->openFile("b.txt");
    ASSERT_NE(member, nullptr);
    // The cast is unchecked: it relies on a stored member being opened as a CWindowReadFile.
    auto* window = static_cast<CWindowReadFile*>(member);
    Recorder recorder;
    Request request{&recorder, 7};
    char buffer[32] = {};
    // "second" has 6 bytes, so 32 bytes from offset 1 are cut to 5 and the position becomes 1 + 5
    // = 6. A plain CReadFile keeps its position in the same call.
    EXPECT_TRUE(member->readAsyncAt(buffer, 32, 1, Record, &request));
    EXPECT_EQ(member->getPos(), 6); // past the bytes requested (limited to the window)
    EXPECT_FALSE(member->readAsyncAt(buffer, 1, 6, Record, &request)); // at the end
    // A refused request past the end still moves the window there.
    EXPECT_FALSE(member->readAsyncAt(buffer, 1, 9, Record, &request));
    EXPECT_EQ(member->getPos(), 9);
    EXPECT_EQ(member->read(buffer, 1), 0);
    CAsyncReadQueue::instance().waitIdle();
    ASSERT_EQ(recorder.completions.size(), 1u);
    EXPECT_EQ(recorder.completions[0].result, 5);
    // The callback gets the file under the window, so a caller cannot find its request by
    // comparing with the member pointer.
    EXPECT_EQ(recorder.completions[0].file, window->getSource());
    EXPECT_EQ(std::string(buffer, 5), "econd");
    member->drop();
    zip->drop();
}

namespace {
// calls is atomic because the worker raises it and the test thread reads it.
struct DropInCallback {
    IReadFile* file = nullptr;
    std::atomic<int> calls{0};
};
// fetch_add() returns the old count, so only the first call drops the file. A second call would
// show up as a count of 2 instead of dropping the file twice.
void DropFile(std::int32_t, std::int32_t, IReadFile*, void* user) {
    auto* state = static_cast<DropInCallback*>(user);
    if (state->calls.fetch_add(1) == 0) state->file->drop(); // its second request is withdrawn
}
// Holds the worker until the test has queued everything.
void Gate(std::int32_t, std::int32_t, IReadFile*, void* user) {
    auto* open = static_cast<std::atomic<bool>*>(user);
    while (!open->load()) std::this_thread::yield();
}
} // namespace

TEST(AsyncRead, DroppingAFileWaitsForOrWithdrawsItsRequests) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("data.bin"), std::string(1 << 16, 'q'));
    // Every read of this test shares the buffer, as its contents are never checked.
    std::vector<char> buffer(1 << 16);
    // Dropped on the submitting thread: waits until its reads are done.
    Recorder recorder;
    Request request{&recorder, 1};
    IReadFile* file = createReadFile(dir.file("data.bin").c_str());
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(file->readAsyncAt(buffer.data(), 1 << 16, 0, Record, &request));
    file->drop();
    // Read without waitIdle() on purpose: drop() alone must have let all four callbacks finish.
    EXPECT_EQ(recorder.completions.size(), 4u);
    // Dropped by its own callback: the request still queued never runs.
    DropInCallback state;
    state.file = createReadFile(dir.file("data.bin").c_str());
    IReadFile* other = createReadFile(dir.file("data.bin").c_str());
    std::atomic<bool> open{false};
    // Keeps the only worker busy while the next three requests queue up. Without it, DropFile
    // could drop state.file before the second request is made on it.
    EXPECT_TRUE(other->readAsyncAt(buffer.data(), 16, 0, Gate, &open));
    EXPECT_TRUE(state.file->readAsyncAt(buffer.data(), 16, 0, DropFile, &state));
    EXPECT_TRUE(state.file->readAsyncAt(buffer.data(), 16, 0, DropFile, &state));
    // Queued behind the withdrawn request and on another file, it shows that a withdrawal leaves
    // the rest of the queue alone.
    EXPECT_TRUE(other->readAsyncAt(buffer.data(), 16, 0, Record, &request));
    open = true;
    // Must come after the gate opens: drop() waits for this file's requests, and Gate would spin
    // for ever.
    other->drop();
    CAsyncReadQueue::instance().waitIdle();
    EXPECT_EQ(state.calls.load(), 1);
    // Four from the first part and one from the other file.
    EXPECT_EQ(recorder.completions.size(), 5u);
}
