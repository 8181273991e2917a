/*
 * Builds sound data from a stream and a decoder, loads it and takes it apart again. Creation
 * resolves both through factory tables, wraps them in a data object and enters it in the pending
 * map; asynchronous creation leaves probing and loading to LoadStep. Operations on a handle look
 * the object up under the data lock, then take the object's own mutex for plain fields or the
 * state mutex for the load state. Destruction by handle or group only marks and queues an object,
 * while DestroyDataObject does the freeing. Code that creates data must not hold the data lock,
 * because NewData takes it for writing.
 */
#include <algorithm>
#include <climits>
#include <cstring>

#include "qan/QanEngine.h"
#include "qan/QanEngineInternal.h"
#include "qan/QanFileSystem.h"

namespace {

// A byte count derived from a format; −1 when it does not fit a signed
// 32-bit count.
std::int32_t CheckedBytes(std::int64_t bytes) { return bytes > INT32_MAX || bytes < 0 ? -1 : static_cast<std::int32_t>(bytes); }

// Size of the whole sound as PCM, with length counted in frames: 16 bits, 2 channels and 44100
// frames give 2 * 44100 * 2 = 176400 bytes.
std::int32_t PcmBytes(const QanSoundFormat& format)
{
    // Two negative fields would multiply to a plausible positive size, so each is tested before
    // the product.
    if (format.bitsPerSample < 0 || format.length < 0 || format.channels < 0)
        return -1;
    return CheckedBytes(static_cast<std::int64_t>(format.bitsPerSample / 8) * format.length * format.channels);
}

// Reads everything from a cursor's start; the bytes decoded.
std::int32_t ReadWhole(QanCursor* cursor, void* block, std::int32_t size) { return cursor->Read(block, size); }

// Replaces `stream` with a memory stream holding a copy of `size` bytes of
// `block`, and frees the block.
void ReplaceWithMemoryCopy(QanStream*& stream, void* block, std::int32_t size)
{
    QanMemoryDescriptor descriptor{block, size, 1, 0};
    QanStream* memory = QanCreateMemoryStream(&descriptor);
    QanFree(block);
    // Readers of the old stream must be destroyed before this point; both callers do so before
    // they call.
    delete stream;
    stream = memory;
}

} // namespace

// ---- QanData ----

QanData::~QanData() = default;

// Without emitters and handles the data is unused. A destroy request or a failed load releases it
// even while emitters or handles remain.
bool QanData::ShouldRelease() const
{
    return (m_emitters.empty() && m_handleCount == 0) || m_destroyRequested || m_loadState.load() == kQanDataFailed;
}

void QanData::AddEmitterId(std::int64_t id)
{
    m_mutex.Lock();
    m_emitters.push_back(id);
    m_mutex.Unlock();
}

// Takes out one entry per call and ignores an unknown id. AddEmitterId does not look for
// duplicates, so an id added twice needs two removals.
void QanData::RemoveEmitterId(std::int64_t id)
{
    m_mutex.Lock();
    auto it = std::find(m_emitters.begin(), m_emitters.end(), id);
    if (it != m_emitters.end())
        m_emitters.erase(it);
    m_mutex.Unlock();
}

// Group 3 matches a mask with bit 0x8 set. A group outside 0 to 31 matches no mask, not even one
// with all bits set, and the range test also keeps the shift defined.
bool QanData::InGroups(std::uint32_t mask)
{
    m_mutex.Lock();
    bool member = m_group >= 0 && m_group < 32 && (mask & (1u << m_group));
    m_mutex.Unlock();
    return member;
}

// Moves the still encoded bytes into memory and keeps the decoder. It changes m_stream and
// m_format without locking, relying on LoadStep to hold the data's mutex.
bool QanData::LoadIntoMemory()
{
    if (!m_stream || !m_decoder)
        return false;
    std::int32_t size = m_stream->GetSize();
    if (size <= 0)
        return false;
    QanStreamReader* reader = m_stream->CreateReader();
    if (!reader)
        return false;
    void* block = QanAllocBuffer(static_cast<std::size_t>(size));
    if (!block) {
        m_stream->DestroyReader(reader);
        return false;
    }
    std::int32_t got = reader->Read(block, size);
    m_stream->DestroyReader(reader);
    // A short read fails the whole load here, whereas QanCreateMemoryDataFromFile accepts whatever
    // arrived.
    if (got < size) {
        QanFree(block);
        return false;
    }
    ReplaceWithMemoryCopy(m_stream, block, size);
    // This reader comes from the new memory stream, so the format is taken from the copy that will
    // be played, and a copy the decoder cannot open fails the load.
    reader = m_stream->CreateReader();
    if (!reader)
        return false;
    QanCursor* cursor = m_decoder->CreateCursor(reader);
    if (!cursor) {
        m_stream->DestroyReader(reader);
        return false;
    }
    m_format = cursor->GetFormat();
    m_decoder->DestroyCursor(cursor);
    m_stream->DestroyReader(reader);
    return true;
}

// Decodes the whole sound once, then swaps both halves: the stream for a memory copy of the PCM
// and the decoder for a raw one with the same format. Like LoadIntoMemory it runs under the mutex
// LoadStep holds.
bool QanData::DecodeIntoMemory()
{
    if (!m_stream || !m_decoder)
        return false;
    QanStreamReader* reader = m_stream->CreateReader();
    if (!reader)
        return false;
    QanCursor* cursor = m_decoder->CreateCursor(reader);
    if (!cursor) {
        m_stream->DestroyReader(reader);
        return false;
    }
    m_format = cursor->GetFormat();
    std::int32_t size = PcmBytes(m_format);
    // A size of 0 or -1 leaves the block null and the decoded count 0, so it ends in the same
    // failure branch as a decode that yields nothing, after the cursor and reader are gone.
    void* block = size > 0 ? QanAllocBuffer(static_cast<std::size_t>(size)) : nullptr;
    std::int32_t decoded = block ? ReadWhole(cursor, block, size) : 0;
    // The cursor goes before the reader it was made from, and both go before the stream and the
    // decoder are replaced below.
    m_decoder->DestroyCursor(cursor);
    m_stream->DestroyReader(reader);
    // A negative count also lands here. Any count from 1 up is accepted, and the memory copy
    // covers just those bytes.
    if (decoded < 1) {
        QanFree(block);
        return false;
    }
    ReplaceWithMemoryCopy(m_stream, block, decoded);
    QanDecoder* raw = QanCreateRawDecoder(&m_format);
    delete m_decoder;
    m_decoder = raw;
    return true;
}

// Runs on the data pass with the data lock held for reading; the data's own
// mutex is held for the whole load, so what takes it waits for a long load.
void QanData::LoadStep()
{
    // Quick exit without waiting for the mutex. The test that decides comes again under the mutex,
    // and only a pending state passes it, so failed or killed data is not loaded again.
    if (m_loadState.load() == kQanDataLoaded)
        return;
    m_mutex.Lock();
    if (m_loadState.load() != kQanDataPending) {
        m_mutex.Unlock();
        return;
    }
    bool loaded = true;
    switch (m_loadingFlags) {
    case 0: {
        // Zeroed first, so that the channel test below succeeds only if a cursor really delivered
        // a format. With flags 0 the stream itself stays as it is and nothing is copied.
        m_format = {0, 0, 0, 0};
        QanStreamReader* reader = m_stream ? m_stream->CreateReader() : nullptr;
        if (reader) {
            QanCursor* cursor = m_decoder ? m_decoder->CreateCursor(reader) : nullptr;
            if (cursor) {
                m_format = cursor->GetFormat();
                m_decoder->DestroyCursor(cursor);
            }
            m_stream->DestroyReader(reader);
        }
        loaded = m_format.channels > 0;
        break;
    }
    case 1:
        loaded = LoadIntoMemory();
        break;
    case 2:
        loaded = DecodeIntoMemory();
        break;
    default:
        break;
    }
    // The state has its own mutex, so IsDataReady can poll during a long load without waiting for
    // the data's mutex.
    m_stateMutex.Lock();
    m_loadState.store(loaded ? kQanDataLoaded : kQanDataFailed);
    m_stateMutex.Unlock();
    m_mutex.Unlock();
}

// ---- engine: data operations ----

template <class Action>
void QanEngineInternal::ForData(const QanDataHandle& handle, Action action)
{
    // Runs the action with the data lock held for reading and skips it when the handle finds
    // nothing, so callers preset the result they want in that case. A return inside the action
    // leaves only the action; the unlock still happens. An action must not ask for the data lock
    // for writing.
    m_dataLock.LockRead();
    if (QanData* d = FindData(handle))
        action(*d);
    m_dataLock.UnlockRead();
}

bool QanEngineInternal::IsDataValid(const QanDataHandle& data)
{
    bool valid = false;
    ForData(data, [&](QanData&) { valid = true; });
    return valid;
}

bool QanEngineInternal::IsDataReady(const QanDataHandle& data)
{
    bool ready = false;
    ForData(data, [&](QanData& d) {
        d.m_stateMutex.Lock();
        ready = d.m_loadState.load() == kQanDataLoaded;
        d.m_stateMutex.Unlock();
    });
    return ready;
}

// Seconds from frames and rate: 88200 frames at 44100 Hz give 2.0. An unknown handle, data not
// loaded or a rate of 0 gives 0.
float QanEngineInternal::GetDataDuration(const QanDataHandle& data)
{
    float duration = 0.0f;
    ForData(data, [&](QanData& d) {
        // The state is looked at first and its mutex released, so a query during a load returns 0
        // instead of waiting for the data's mutex.
        d.m_stateMutex.Lock();
        bool loaded = d.m_loadState.load() == kQanDataLoaded;
        d.m_stateMutex.Unlock();
        if (!loaded)
            return;
        d.m_mutex.Lock();
        if (d.m_format.sampleRate > 0)
            duration = static_cast<float>(d.m_format.length) / static_cast<float>(d.m_format.sampleRate);
        d.m_mutex.Unlock();
    });
    return duration;
}

void QanEngineInternal::AddDataReference(const QanDataHandle& data)
{
    ForData(data, [](QanData& d) { d.AddReference(); });
}

// The check is queued after the reference is given up, so that it sees the new count.
void QanEngineInternal::ReleaseDataReference(const QanDataHandle& data)
{
    ForData(data, [this](QanData& d) {
        d.ReleaseReference();
        QueueCheck(&d);
    });
}

namespace {
// Marks only and frees nothing. The flag makes ShouldRelease true whatever the load state is, and
// the killed state makes IsDataReady and OpenLoadedReader refuse the data. The two mutexes are
// taken in turn, not nested.
void RequestDestruction(QanData& d)
{
    d.m_mutex.Lock();
    d.m_destroyRequested = 1;
    d.m_mutex.Unlock();
    d.m_stateMutex.Lock();
    d.m_loadState.store(kQanDataKilled);
    d.m_stateMutex.Unlock();
}
} // namespace

void QanEngineInternal::DestroyData(const QanDataHandle& data)
{
    ForData(data, [this](QanData& d) {
        RequestDestruction(d);
        QueueCheck(&d);
    });
}

// Covers both registered and pending data; a mask of 0x5 hits groups 0 and 2. The pending lock is
// taken inside the data lock, and code that needs both must keep this order to avoid a deadlock.
void QanEngineInternal::DestroyDataGroups(std::uint32_t mask)
{
    m_dataLock.LockRead();
    for (auto& entry : m_data) {
        if (entry.second->InGroups(mask)) {
            RequestDestruction(*entry.second);
            QueueCheck(entry.second);
        }
    }
    m_pendingDataLock.LockRead();
    for (auto& entry : m_pendingData) {
        if (entry.second->InGroups(mask)) {
            RequestDestruction(*entry.second);
            QueueCheck(entry.second);
        }
    }
    m_pendingDataLock.UnlockRead();
    m_dataLock.UnlockRead();
}

void QanEngineInternal::SetDataBank(const QanDataHandle& data, int bank)
{
    ForData(data, [&](QanData& d) { d.m_bankIndex.store(bank); });
}

// Returns -1 for an unknown handle, which looks the same as a stored -1. The value is atomic, so
// unlike the tag it needs no mutex and does not wait for a load.
int QanEngineInternal::GetDataUserValue(const QanDataHandle& data)
{
    int value = -1;
    ForData(data, [&](QanData& d) { value = d.m_userValue.load(); });
    return value;
}

void QanEngineInternal::SetDataUserValue(const QanDataHandle& data, int value)
{
    ForData(data, [&](QanData& d) { d.m_userValue.store(value); });
}

// The tag is read under the data's mutex, so this call can wait until a running LoadStep ends. An
// unknown handle gives -1.
int QanEngineInternal::GetDataUserTag(const QanDataHandle& data)
{
    int value = -1;
    ForData(data, [&](QanData& d) {
        d.m_mutex.Lock();
        value = d.m_userTag;
        d.m_mutex.Unlock();
    });
    return value;
}

void QanEngineInternal::SetDataUserTag(const QanDataHandle& data, const int* value)
{
    if (!value)
        return;
    ForData(data, [&](QanData& d) {
        d.m_mutex.Lock();
        d.m_userTag = *value;
        d.m_mutex.Unlock();
    });
}

// ---- creation ----

QanDataHandle QanEngineInternal::RegisterData(QanData* data)
{
    // The handle records the slot's generation as it is now. DestroyDataObject raises that number,
    // so handles made before then no longer agree with the slot.
    data->m_cacheSlot = NextCacheSlot();
    const std::uint64_t id = static_cast<std::uint64_t>(data->m_id);
    // The 64-bit id travels as two halves, low one first: 0x100000002 becomes 2 and 1.
    QanDataHandle first(static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(id >> 32), InstanceCell(), data,
                        m_generations[data->m_cacheSlot].load(), data->m_cacheSlot);
    // The map entry makes the data visible to other threads, so callers set the format, load state
    // and flags before they register it.
    m_pendingDataLock.LockWrite();
    m_pendingData[data->m_id] = data;
    m_pendingDataLock.UnlockWrite();
    return QanDataHandle(first);
}

// Yields both objects or neither: on failure both outputs are null and nothing is left to free.
// The stream is made first because no decoder is wanted without one.
bool QanEngineInternal::MakeStreamAndDecoder(int streamFactory, const void* streamArgument, int decoderFactory,
                                             const void* decoderArgument, QanStream*& stream, QanDecoder*& decoder)
{
    stream = nullptr;
    decoder = nullptr;
    if (streamFactory < 0 || streamFactory >= m_streamFactoryCount.load() || !m_streamFactories[streamFactory])
        return false;
    stream = m_streamFactories[streamFactory](streamArgument);
    if (!stream)
        return false;
    if (decoderFactory >= 0 && decoderFactory < m_decoderFactoryCount.load() && m_decoderFactories[decoderFactory])
        decoder = m_decoderFactories[decoderFactory](decoderArgument);
    // A bad index, an empty table slot and a factory that returns null all meet here.
    if (!decoder) {
        delete stream;
        stream = nullptr;
        return false;
    }
    return true;
}

// The new object takes over the stream and decoder, which DestroyDataObject later deletes. The
// data lock is held just for drawing the id, so a caller already holding it would block itself.
QanData* QanEngineInternal::NewData(QanStream* stream, QanDecoder* decoder, int group)
{
    QanData* data = new QanData();
    m_dataLock.LockWrite();
    data->m_id = NewDataId();
    m_dataLock.UnlockWrite();
    data->m_group = group;
    data->m_stream = stream;
    data->m_decoder = decoder;
    return data;
}

// Opens the sound once to learn its format, so an undecodable source gives an empty handle at
// once. Until NewData takes them over, each failure path must delete the stream and the decoder
// itself.
QanDataHandle QanEngineInternal::CreateData(int streamFactory, const void* streamArgument, int decoderFactory,
                                            const void* decoderArgument, int group)
{
    QanStream* stream = nullptr;
    QanDecoder* decoder = nullptr;
    if (!MakeStreamAndDecoder(streamFactory, streamArgument, decoderFactory, decoderArgument, stream, decoder))
        return {};
    QanStreamReader* reader = stream->CreateReader();
    if (!reader) {
        delete stream;
        delete decoder;
        return {};
    }
    QanCursor* cursor = decoder->CreateCursor(reader);
    if (!cursor) {
        stream->DestroyReader(reader);
        delete stream;
        delete decoder;
        return {};
    }
    const QanSoundFormat format = cursor->GetFormat();
    decoder->DestroyCursor(cursor);
    if (format.channels <= 0) {
        stream->DestroyReader(reader);
        delete stream;
        delete decoder;
        return {};
    }
    QanData* data = NewData(stream, decoder, group);
    data->m_format = format;
    stream->DestroyReader(reader);
    return RegisterData(data);
}

// Opens no reader or cursor, so the caller can get a valid handle for a sound whose load fails
// later. Only a failure to make the stream or decoder gives an empty handle here.
QanDataHandle QanEngineInternal::CreateDataAsync(int streamFactory, const void* streamArgument, int decoderFactory,
                                                 const void* decoderArgument, int group, std::uint32_t loadingFlags)
{
    QanStream* stream = nullptr;
    QanDecoder* decoder = nullptr;
    if (!MakeStreamAndDecoder(streamFactory, streamArgument, decoderFactory, decoderArgument, stream, decoder))
        return {};
    QanData* data = NewData(stream, decoder, group);
    data->m_loadState.store(kQanDataPending);
    // Keeps the low 16 bits, which LoadStep switches on: 0x10002 becomes 2, a full decode.
    data->m_loadingFlags = loadingFlags & 0xFFFFu;
    QanDataHandle handle = RegisterData(data);
    QueueCheck(data);
    return handle;
}

// The caller must hold the data lock until it has destroyed the reader through data->m_stream.
// Test the returned reader, not `data`, which can be set although null is returned.
QanStreamReader* QanEngineInternal::OpenLoadedReader(const QanDataHandle& handle, QanData*& data)
{
    data = FindData(handle);
    if (data && data->m_loadState.load() == kQanDataLoaded && data->m_stream && data->m_decoder)
        return data->m_stream->CreateReader();
    return nullptr;
}

// Makes a second, independent data object from the encoded bytes of a loaded one and leaves the
// source as it was.
QanDataHandle QanEngineInternal::LoadDataToMemory(const QanDataHandle& handle)
{
    m_dataLock.LockRead();
    QanData* d = nullptr;
    QanStreamReader* reader = OpenLoadedReader(handle, d);
    if (!reader) {
        m_dataLock.UnlockRead();
        return {};
    }
    const std::int32_t size = d->m_stream->GetSize();
    if (size <= 0) {
        d->m_stream->DestroyReader(reader);
        m_dataLock.UnlockRead();
        return {};
    }
    void* block = QanAllocBuffer(static_cast<std::size_t>(size));
    reader->Seek(0, 0);
    std::int32_t got = std::max(0, reader->Read(block, size));
    d->m_stream->DestroyReader(reader);
    d->m_mutex.Lock();
    const int group = d->m_group;
    d->m_mutex.Unlock();
    // The decoder's kind serves as the factory index for the new data, with the fixed format, if
    // there is one, as its argument.
    const int kind = d->m_decoder->GetKind();
    const QanSoundFormat* fixed = d->m_decoder->GetFixedFormat();
    // The pointer leads into the source's decoder, which may be deleted once the lock is released,
    // so the format is copied.
    QanSoundFormat fixedCopy{};
    if (fixed)
        fixedCopy = *fixed;
    // Must come before CreateData, since NewData takes this lock for writing.
    m_dataLock.UnlockRead();
    QanMemoryDescriptor descriptor{block, got, 1, 0};
    QanDataHandle created = CreateData(0, &descriptor, kind, fixed ? &fixedCopy : nullptr, group);
    QanFree(block);
    return created;
}

// Makes new data from the decoded PCM of a loaded one. Decoder index 0 receives the format as its
// argument, as the bytes no longer describe themselves.
QanDataHandle QanEngineInternal::DecodeData(const QanDataHandle& handle)
{
    m_dataLock.LockRead();
    QanData* d = nullptr;
    QanStreamReader* reader = OpenLoadedReader(handle, d);
    QanCursor* cursor = nullptr;
    if (reader)
        cursor = d->m_decoder->CreateCursor(reader);
    if (!cursor) {
        if (reader)
            d->m_stream->DestroyReader(reader);
        m_dataLock.UnlockRead();
        return {};
    }
    QanSoundFormat format = cursor->GetFormat();
    const std::int32_t size = PcmBytes(format);
    if (size <= 0) {
        d->m_decoder->DestroyCursor(cursor);
        d->m_stream->DestroyReader(reader);
        m_dataLock.UnlockRead();
        return {};
    }
    void* block = QanAllocBuffer(static_cast<std::size_t>(size));
    cursor->Seek(0);
    std::int32_t decoded = std::max(0, ReadWhole(cursor, block, size));
    // Asked again after the whole read, so the new data gets the format the decoder reports then,
    // not the one that sized the block.
    format = cursor->GetFormat();
    d->m_decoder->DestroyCursor(cursor);
    d->m_stream->DestroyReader(reader);
    d->m_mutex.Lock();
    const int group = d->m_group;
    d->m_mutex.Unlock();
    m_dataLock.UnlockRead();
    QanMemoryDescriptor descriptor{block, decoded, 1, 0};
    QanDataHandle created = CreateData(0, &descriptor, 0, &format, group);
    QanFree(block);
    return created;
}

// Frees the object but leaves the maps to the caller. The emitters go first because they refer to
// this data, then the queue entry, and last the decoder, the stream and the object.
void QanEngineInternal::DestroyDataObject(QanData* d)
{
    if (!d)
        return;
    m_generations[d->m_cacheSlot].fetch_add(1);
    for (;;) {
        d->m_mutex.Lock();
        if (d->m_emitters.empty()) {
            d->m_mutex.Unlock();
            break;
        }
        const std::int64_t id = d->m_emitters.back();
        // Unlocked before the emitter is released, because RemoveEmitterId takes the same mutex.
        d->m_mutex.Unlock();
        QanEmitter* e = TakeEmitter(id);
        if (e) {
            ReleaseEmitter(e);
        } else {
            // An id without an emitter is taken out by hand; otherwise it would stay last in the
            // list and the loop would not end.
            d->RemoveEmitterId(id);
        }
    }
    // Releasing the emitters queued the data again.
    m_checkQueueMutex.Lock();
    m_checkQueue.remove(d);
    m_checkQueueMutex.Unlock();
    delete d->m_decoder;
    delete d->m_stream;
    delete d;
}

// Takes neither map lock, so the caller must make sure that nothing else uses the maps meanwhile.
void QanEngineInternal::DestroyAllData()
{
    for (auto& entry : m_data)
        DestroyDataObject(entry.second);
    m_data.clear();
    for (auto& entry : m_pendingData)
        DestroyDataObject(entry.second);
    m_pendingData.clear();
}

// ---- free creation functions ----

int QanFormatCodeFromExtension(const char* fileName)
{
    if (!fileName)
        return -1;
    const char* dot = std::strrchr(fileName, '.');
    if (!dot)
        return -1;
    char extension[4];
    std::size_t length = std::strlen(dot + 1);
    if (length != 3)
        return -1;
    for (std::size_t i = 0; i < 3; ++i) {
        // Adds 32 to everything up to 0x60, not just capitals: 'W' (0x57) becomes 'w' (0x77),
        // while '3' becomes 'S', which matches no entry.
        signed char c = static_cast<signed char>(dot[1 + i]);
        extension[i] = static_cast<char>(c <= 0x60 ? c + 32 : c);
    }
    extension[3] = 0;
    static const char* const kExtensions[4] = {"wav", "ogg", "mpc", "qan"};
    // The code is the position plus one: wav 1, ogg 2, mpc 3, qan 4. It is used as the decoder
    // factory index, where 0 is what DecodeData uses for PCM.
    for (int i = 0; i < 4; ++i) {
        if (std::strcmp(extension, kExtensions[i]) == 0)
            return i + 1;
    }
    return -1;
}

QanDataHandle QanCreateDataFromFile(const char* fileName, int formatCode, int group)
{
    QanEngine* engine = QanEngine::GetInstance();
    if (!engine || !fileName)
        return {};
    return QanEngine::CreateData(1, fileName, formatCode, nullptr, group);
}

QanDataHandle QanCreateMemoryDataFromFile(const char* fileName, int formatCode, int group)
{
    QanEngine* engine = QanEngine::GetInstance();
    QanFileSystem* fileSystem = QanFileSystem::GetInstance();
    if (!engine || !fileSystem || !fileName)
        return {};
    QanFile* file = fileSystem->Open(fileName, 6);
    if (!file)
        return {};
    file->Seek(0, 2);
    const int size = file->Tell();
    file->Seek(0, 0);
    if (size <= 0) {
        fileSystem->Close(file);
        return {};
    }
    std::uint8_t* block = static_cast<std::uint8_t*>(QanAllocBuffer(static_cast<std::size_t>(size)));
    int total = 0;
    // Reads at most 65536 bytes at a time: 150000 bytes take pieces of 65536, 65536 and 18928. A
    // read of 0 or less ends the loop early.
    while (total < size) {
        const int piece = std::min(65536, size - total);
        const int got = file->Read(block + total, 1, piece);
        if (got <= 0)
            break;
        total += std::min(got, piece);
    }
    fileSystem->Close(file);
    if (total <= 0) {
        QanFree(block);
        return {};
    }
    // A member cut short inside its archive reads less than its size; the
    // stream covers only what arrived.
    QanMemoryDescriptor descriptor{block, total, 0, 1};
    return QanEngine::CreateData(0, &descriptor, formatCode, nullptr, group);
}

QanDataHandle QanCreateDecodedDataFromFile(const char* fileName, int formatCode, int group)
{
    QanEngine* engine = QanEngine::GetInstance();
    if (!engine)
        return {};
    QanDataHandle file = QanCreateDataFromFile(fileName, formatCode, group);
    // A failed first step needs no test: a handle that finds nothing gets no reader in DecodeData,
    // which then returns an empty handle.
    return QanEngine::DecodeData(file);
}

QanDataHandle QanCreateDataWithFlags(const char* fileName, int formatCode, std::uint32_t loadingFlags, int group)
{
    QanEngine* engine = QanEngine::GetInstance();
    if (!engine)
        return {};
    // The asynchronous bit is tested first, so 0x10001 loads into memory later, in LoadStep, and
    // not here.
    if (loadingFlags & 0x10000u) {
        if (!fileName)
            return {};
        return QanEngine::CreateDataAsync(1, fileName, formatCode, nullptr, group, loadingFlags);
    }
    // Bit 0 counts in any combination, so 3 loads the encoded bytes into memory. Decoding needs
    // exactly 2; a value such as 6 falls through to plain streaming.
    if (loadingFlags & 1u)
        return QanCreateMemoryDataFromFile(fileName, formatCode, group);
    if (loadingFlags == 2u)
        return QanCreateDecodedDataFromFile(fileName, formatCode, group);
    return QanCreateDataFromFile(fileName, formatCode, group);
}

QanDataHandle QanCreateDataByExtension(const char* fileName, int group)
{
    const int code = QanFormatCodeFromExtension(fileName);
    if (code < 0)
        return {};
    QanEngine* engine = QanEngine::GetInstance();
    if (!engine)
        return {};
    return QanEngine::CreateData(1, fileName, code, nullptr, group);
}

QanDataHandle QanCreateDataByExtensionWithFlags(const char* fileName, int group, std::uint32_t loadingFlags)
{
    const int code = QanFormatCodeFromExtension(fileName);
    if (code < 0)
        return {};
    return QanCreateDataWithFlags(fileName, code, loadingFlags, group);
}
