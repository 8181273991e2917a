/*
 * Checks the base buffer's bookkeeping against a fake hardware copy: when contents count as dirty,
 * how nested maps are counted, whether a map is served from the client block or the driver, and
 * who owns the block. FakeBuffer supplies the hooks that IBuffer calls and records their use,
 * while the tests go through the public calls and read back flags and map state. That state is one
 * byte, with the access code above a five-bit nesting count. Tests that need a bound buffer call
 * bindImpl directly before mapping.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "zorvex/core/memory.h"
#include "zorvex/video/IBuffer.h"

using namespace zorvex;
using namespace zorvex::video;

namespace {

// A buffer with a fake hardware copy, so that the driver-served paths run.
class FakeBuffer : public IBuffer
{
public:
    // The hardware bytes are 0xAB so that a test can tell them from the client block after a
    // refresh.
    FakeBuffer(E_BUFFER_USAGE usage, u32 size, void* data, bool own)
        : IBuffer(EBT_VERTEX, usage, size, data, own), hardware(size, 0xAB)
    {
    }

    // Moves the flags only and copies nothing into the hardware bytes, so the two copies stay
    // different after a bind.
    void bindImpl(bool) override { setFlags(u8((getFlags() | FLAG_BOUND) & ~FLAG_DIRTY)); }
    void unbindImpl() override { setFlags(u8(getFlags() & ~FLAG_BOUND)); }
    void makeStale() { setFlags(getFlags() | FLAG_CLIENT_STALE); }

    // Mutable because the map hooks that fill these records are const.
    mutable std::vector<u32> mapCodes;
    mutable int unmapCalls = 0;
    std::vector<u8> hardware;

protected:
    // Stores the access code with a count of 1, as the outermost map should: access 3 gives (3 <<
    // 5) | 1 = 97.
    void* mapImpl(u32 access) const override
    {
        mapCodes.push_back(access);
        setFlags(getFlags() | FLAG_DRIVER_MAPPING);
        setMapState(u8((access << 5) | 1));
        return const_cast<u8*>(hardware.data());
    }
    // Leaves the map state alone; bringing it back to 0 is up to the caller in IBuffer.
    void unmapImpl() const override
    {
        ++unmapCalls;
        setFlags(u8(getFlags() & ~FLAG_DRIVER_MAPPING));
    }
    void* getMappedPointerImpl() const override { return const_cast<u8*>(hardware.data()); }
    // Hands over the same pointer together with the ownership flag. For an owned block that alone
    // would make two owners, so the clone test checks that clone() ends with separate blocks.
    IBuffer* cloneImpl() const override
    {
        return new FakeBuffer(getUsage(), getSize(), getData(), hasFlag(FLAG_OWNS_DATA));
    }
};

// An owning buffer releases its block itself, so the block must come from the engine's allocator
// and not from the stack.
void* engineBlock(u32 size)
{
    return memory::allocate(size);
}

} // namespace

// A new buffer is dirty only with a size above 0, a data pointer and a usage other than
// EBU_CLIENT. The first three cases each lack one of these.
TEST(Buffer, ConstructionDirtiesOnlyRealContents)
{
    u8 local[16] = {};
    struct Case
    {
        E_BUFFER_USAGE usage;
        u32 size;
        void* data;
        bool dirty;
    } cases[] = {
        {EBU_STATIC, 0, local, false},
        {EBU_STATIC, 16, nullptr, false},
        {EBU_CLIENT, 16, local, false},
        {EBU_STATIC, 16, local, true},
        {EBU_DYNAMIC, 16, local, true},
    };
    for (const Case& c : cases) {
        boost::intrusive_ptr<FakeBuffer> b(new FakeBuffer(c.usage, c.size, c.data, false));
        EXPECT_EQ(b->isDirty(), c.dirty) << c.usage << " " << c.size;
        EXPECT_EQ(b->getReferenceCount(), 1);
    }
    boost::intrusive_ptr<FakeBuffer> owned(new FakeBuffer(EBU_STATIC, 100, engineBlock(100), true));
    EXPECT_TRUE(owned->hasFlag(IBuffer::FLAG_OWNS_DATA));
    EXPECT_TRUE(owned->isDirty());
}

TEST(Buffer, NestedMapsCountAndKeepOuterAccess)
{
    boost::intrusive_ptr<FakeBuffer> b(new FakeBuffer(EBU_STATIC, 8, engineBlock(8), true));
    void* first = b->mapWrite(3);
    // The nested call asks for access 5, but the state keeps 3 from the outer map: (3 << 5) | 2.
    void* second = b->mapWrite(5);
    EXPECT_EQ(first, b->getData());
    EXPECT_EQ(second, first);
    EXPECT_EQ(b->getMapCount(), 2u);
    EXPECT_EQ(b->getMapState() >> 5, 3);
    b->unmap();
    EXPECT_EQ(b->getMapCount(), 1u);
    EXPECT_EQ(b->getMapState() >> 5, 3);
    b->unmap();
    EXPECT_EQ(b->getMapState(), 0);
}

TEST(Buffer, NestingStopsAtTheCountLimit)
{
    boost::intrusive_ptr<FakeBuffer> b(new FakeBuffer(EBU_STATIC, 8, engineBlock(8), true));
    ASSERT_NE(b->mapWrite(2), nullptr);
    // Thirty more maps after the first fill the five-bit count to 31. With access 2 the state is
    // 95, and one more would make 96, which reads as access 3 with a count of 0.
    for (int i = 1; i < 31; ++i)
        ASSERT_NE(b->mapWrite(2), nullptr) << i;
    EXPECT_EQ(b->getMapCount(), 31u);
    EXPECT_EQ(b->mapWrite(2), nullptr); // would overflow into the access bits
    EXPECT_EQ(b->getMapState() >> 5, 2);
    for (int i = 0; i < 31; ++i)
        b->unmap();
    EXPECT_EQ(b->getMapState(), 0);
}

TEST(Buffer, BoundBufferMapsThroughTheDriverUnlessClientPreferred)
{
    boost::intrusive_ptr<FakeBuffer> b(new FakeBuffer(EBU_STATIC, 8, engineBlock(8), true));
    // Binding also clears the dirty flag. A dirty buffer would be served from the client block,
    // and the driver path below would not run.
    b->bindImpl(false);
    ASSERT_FALSE(b->isDirty());

    // Codes 0..3 go to the driver as 2 (even) or 3 (odd).
    void* p = b->mapWrite(3);
    EXPECT_EQ(p, b->hardware.data());
    EXPECT_EQ(b->mapCodes.back(), 3u);
    EXPECT_EQ(b->mapWrite(2), b->hardware.data()); // nested: driver pointer again
    b->unmap();
    b->unmap();
    // Two unmaps reach the driver once, since only the outermost one ends the driver mapping.
    EXPECT_EQ(b->unmapCalls, 1);
    EXPECT_FALSE(b->hasFlag(IBuffer::FLAG_DRIVER_MAPPING));

    // Code 4 with client data: the client copy, recorded access 4, dirty.
    EXPECT_EQ(b->mapWrite(4), b->getData());
    EXPECT_EQ(b->getMapState(), (4 << 5) | 1);
    EXPECT_TRUE(b->isDirty());
    b->unmap();
}

TEST(Buffer, MapWithoutAnyCopyFails)
{
    // With no client block and no bind there is nothing to point to, so both maps fail and leave
    // the state at 0. The mapper must cope with that null and not unmap what it never mapped.
    boost::intrusive_ptr<FakeBuffer> b(new FakeBuffer(EBU_STATIC, 8, nullptr, false));
    EXPECT_EQ(b->mapWrite(2), nullptr);
    EXPECT_EQ(b->mapRead(0), nullptr);
    EXPECT_EQ(b->getMapState(), 0);
    {
        CBufferMapper mapper(b, 2);
        EXPECT_EQ(mapper.getData(), nullptr);
    }
    EXPECT_EQ(b->getMapState(), 0);
}

TEST(Buffer, MapReadRefreshesAStaleClientCopy)
{
    boost::intrusive_ptr<FakeBuffer> b(new FakeBuffer(EBU_STATIC, 8, engineBlock(8), true));
    b->bindImpl(false);
    b->makeStale();
    const void* p = b->mapRead(1);
    EXPECT_EQ(p, b->getData());
    EXPECT_EQ(std::memcmp(p, b->hardware.data(), 8), 0);
    EXPECT_FALSE(b->hasFlag(IBuffer::FLAG_CLIENT_STALE));
    // 0x21 is (1 << 5) | 1, the caller's own read access. The driver map used for the refresh had
    // access 0 and was already closed, so it leaves no trace in the state.
    EXPECT_EQ(b->getMapState(), 0x21);
    EXPECT_EQ(b->mapCodes.back(), 0u);
    b->unmap();
    EXPECT_EQ(b->getMapState(), 0);

    // Bound and clean: plain reads come from the driver.
    EXPECT_EQ(b->mapRead(0), b->hardware.data());
    b->unmap();
    // Dirty: the client copy.
    b->markDirty();
    EXPECT_EQ(b->mapRead(0), b->getData());
    b->unmap();
}

TEST(Buffer, ResetRules)
{
    void* block = engineBlock(32);
    boost::intrusive_ptr<FakeBuffer> b(new FakeBuffer(EBU_STATIC, 32, block, true));
    b->bindImpl(false);
    // Same pointer: only size and ownership change.
    b->reset(16, block, false);
    EXPECT_EQ(b->getSize(), 16u);
    EXPECT_FALSE(b->isDirty());
    EXPECT_FALSE(b->hasFlag(IBuffer::FLAG_OWNS_DATA));
    // Ownership is taken back so that the next reset has an owned block to free.
    b->reset(16, block, true);
    EXPECT_TRUE(b->hasFlag(IBuffer::FLAG_OWNS_DATA));
    // Size 0 on owned data frees it and dirties.
    b->reset(0, nullptr, true);
    EXPECT_EQ(b->getData(), nullptr);
    EXPECT_EQ(b->getSize(), 0u);
    EXPECT_TRUE(b->isDirty());
    EXPECT_TRUE(b->hasFlag(IBuffer::FLAG_OWNS_DATA));

    // Null data with a new size dirties; with the same size it does not.
    boost::intrusive_ptr<FakeBuffer> c(new FakeBuffer(EBU_STATIC, 8, engineBlock(8), true));
    c->bindImpl(false);
    c->makeStale();
    // With no client block left there is nothing to refresh, so the stale flag goes too.
    c->reset(8, nullptr, false);
    EXPECT_FALSE(c->isDirty());
    EXPECT_FALSE(c->hasFlag(IBuffer::FLAG_CLIENT_STALE));
    EXPECT_EQ(c->getSize(), 8u);
    c->reset(12, engineBlock(12), true);
    EXPECT_TRUE(c->isDirty());

    // Usage 4 is never dirtied.
    u8 local[4] = {};
    boost::intrusive_ptr<FakeBuffer> d(new FakeBuffer(EBU_CLIENT, 4, nullptr, false));
    d->reset(4, local, false);
    d->markDirty();
    // Even a write map, which dirties other buffers, leaves this usage clean.
    EXPECT_EQ(d->mapWrite(2), local);
    EXPECT_FALSE(d->isDirty());
    d->unmap();
}

TEST(Buffer, MakeDataOwnedAndClone)
{
    u8 local[4] = {1, 2, 3, 4};
    boost::intrusive_ptr<FakeBuffer> b(new FakeBuffer(EBU_STATIC, 4, local, false));
    // Borrowed data is shared by the clone, so both buffers depend on the array outliving them.
    boost::intrusive_ptr<IBuffer> shared = b->clone();
    EXPECT_EQ(shared->getData(), local);
    EXPECT_FALSE(shared->hasFlag(IBuffer::FLAG_OWNS_DATA));

    EXPECT_TRUE(b->makeDataOwned());
    EXPECT_NE(b->getData(), local);
    EXPECT_EQ(std::memcmp(b->getData(), local, 4), 0);
    EXPECT_FALSE(b->makeDataOwned());

    boost::intrusive_ptr<IBuffer> copy = b->clone();
    EXPECT_NE(copy->getData(), b->getData());
    EXPECT_TRUE(copy->hasFlag(IBuffer::FLAG_OWNS_DATA));
    EXPECT_EQ(std::memcmp(copy->getData(), local, 4), 0);
    // Both blocks are released by their own buffers (checked by the leak checker).

    boost::intrusive_ptr<FakeBuffer> empty(new FakeBuffer(EBU_STATIC, 4, nullptr, false));
    // Without data there is nothing to copy, so the call reports false.
    EXPECT_FALSE(empty->makeDataOwned());
}

TEST(Buffer, MapperUnmapsOnScopeExit)
{
    boost::intrusive_ptr<FakeBuffer> b(new FakeBuffer(EBU_STATIC, 8, engineBlock(8), true));
    {
        CBufferMapper mapper(b, 2);
        EXPECT_EQ(mapper.getData(), b->getData());
        EXPECT_EQ(b->getMapCount(), 1u);
        // The mapper holds a reference of its own, so the buffer cannot go away before the unmap.
        EXPECT_EQ(b->getReferenceCount(), 2);
    }
    EXPECT_EQ(b->getMapState(), 0);
    EXPECT_EQ(b->getReferenceCount(), 1);
}
