/*
 * Runs sound playbacks from request to output. Engine calls find an emitter by handle under
 * m_emitterLock, lock its m_mutex and mostly store requests, ramps or changed flags.
 * QanEmitter::Update later applies them: it prepares the cursor and buffers if needed, sends gain,
 * pitch and parameters to the source, queues a buffer, and then moves the source toward
 * m_requestedState. QanBankTable limits how many emitters a bank holds and may stop one to admit
 * another. Its mutex is taken before an emitter's mutex, so bank calls are made with the emitter's
 * mutex released.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "qan/QanEngineInternal.h"

namespace {

// The largest finite float, used by MakeEmitter as the starting value of parameters 1 and 7.
constexpr float kLargestFloat = 3.4028235e38f;

// Parameters are kept as 32-bit words so that one array can hold the integer in slot 0 and the
// floats in slots 1 to 7. The bits are copied, not converted: 1.0f becomes 0x3F800000. memcpy does
// this without breaking the aliasing rules.
std::uint32_t FloatWord(float value)
{
    std::uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}

float WordFloat(std::uint32_t word)
{
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

// The quarter-second buffer of a format in whole frames, or the whole sound
// for a memory cursor feeding a queueing voice; −1 beyond a 32-bit count.
std::int64_t BufferBytes(const QanSoundFormat& format, bool wholeSound)
{
    // Widened to 64 bits before multiplying, so large formats do not overflow here. Both callers
    // refuse a size that is not positive or is above INT32_MAX before narrowing it.
    const std::int64_t frameBytes = static_cast<std::int64_t>(format.bitsPerSample) * format.channels / 8;
    if (wholeSound)
        return static_cast<std::int64_t>(format.length) * format.bitsPerSample / 8;
    const std::int64_t quarter = frameBytes * format.sampleRate / 4;
    // Rounds down to whole frames so that a buffer never ends in the middle of one. For 16-bit
    // stereo at 22050 Hz a frame is 4 bytes and the quarter second is 22050 bytes, which becomes
    // 22048. The test on frameBytes avoids a modulo by zero.
    return frameBytes > 0 ? quarter - quarter % frameBytes : quarter;
}

// Tells whether a 64-bit byte count survives being stored in the 32-bit fields and arguments used
// for playback.
bool FitsCount(std::int64_t value) { return value <= INT32_MAX && value >= INT32_MIN; }

} // namespace

// ---- emitter ----

QanEmitter::~QanEmitter() = default;

// Slots are set to null after being freed, so a second call does not free the same memory again.
// The vector keeps its size, and m_bufferCount is left alone.
void QanEmitter::FreeBuffers()
{
    for (void*& buffer : m_buffers) {
        QanFree(buffer);
        buffer = nullptr;
    }
}

// State and request must agree. An emitter that is still fading out after Stop has request 3 but a
// playing source, so it is not done yet. Idle with request 0 is what Update leaves behind when a
// stop reaches a source that was not running.
bool QanEmitter::IsDone() const
{
    return (m_state == kQanSourceStopped && m_requestedState == 3) || (m_state == kQanSourceIdle && m_requestedState == 0);
}

// A play request counts at once, before Update has started the source. A source that is still
// fading out toward a pause or stop counts as well.
bool QanEmitter::IsPlaying() const { return m_state == kQanSourcePlaying || m_requestedState == 1; }

// Handles keep a finished emitter alive, but they do not hold back one that failed or asked for
// release.
bool QanEmitter::IsDueForRelease()
{
    return (IsDone() && m_handleCount == 0) || m_releaseRequested || m_state == kQanSourceFailed;
}

std::int32_t QanEmitter::Status() const
{
    switch (m_state) {
    case kQanSourceIdle:
    case kQanSourceStopped:
        return 4;
    case kQanSourcePlaying:
        // While the source plays, an unfinished fade is reported separately: 17 when the request
        // is to play, 33 when the fade leads to a pause or stop. Once the ramp is done the result
        // is plain 1.
        if (m_fadeRamp.done)
            return 1;
        return m_requestedState == 1 ? 17 : 33;
    case kQanSourcePaused:
        return 2;
    default:
        return 0;
    }
}

void QanEmitter::Play(bool loop, float fade)
{
    // This test must come before m_requestedState becomes 1, because IsPlaying would then be true
    // for every call and force a restart each time.
    if (IsPlaying())
        m_restart = 1;
    // After a pause request the new fade picks up from the ramp's present value, so a pause caught
    // halfway at 0.4 rises from 0.4 and does not jump to silence first. In other cases the fade
    // starts from 0.
    const float start = m_requestedState == 2 ? m_fadeRamp.Value() : 0.0f;
    m_fadeRamp = QanGainRamp{start, 1.0f, 0.0f, fade, 0};
    m_requestedState = 1;
    m_loop = loop ? 1 : 0;
}

void QanEmitter::Stop(float fade)
{
    // With no sound running there is nothing to fade, so the request is recorded and the ramp is
    // reset.
    if (m_state != kQanSourcePlaying) {
        m_requestedState = 3;
        m_fadeRamp.Reset();
        return;
    }
    if (m_requestedState == 3) {
        // A repeated stop may shorten the fade but not lengthen it. With a duration of 2.0 and 0.5
        // elapsed, 1.5 remain: Stop(1.0) restarts the ramp, while Stop(3.0) changes nothing.
        if (fade < m_fadeRamp.duration - m_fadeRamp.elapsed)
            m_fadeRamp.Restart(0.0f, fade);
        return;
    }
    m_requestedState = 3;
    m_fadeRamp.Restart(0.0f, fade);
}

void QanEmitter::Pause(float fade)
{
    // A pause does not replace a stop that is already under way. As in Stop, a second call can
    // only bring the end of the running fade closer.
    if (m_requestedState == 2 || m_requestedState == 3) {
        if (m_state == kQanSourcePlaying && fade < m_fadeRamp.duration - m_fadeRamp.elapsed)
            m_fadeRamp.Restart(0.0f, fade);
        return;
    }
    if (m_requestedState != 1)
        return;
    m_requestedState = 2;
    // A playing source keeps running until Update sees the fade done and pauses it. A source that
    // has not started yet needs no fade-out.
    if (m_state == kQanSourcePlaying) {
        m_fadeRamp.Restart(0.0f, fade);
    } else {
        m_fadeRamp.Reset();
    }
}

void QanEmitter::Resume(float fade)
{
    // Covers both a pause that is still fading and one the source has already carried out. A
    // requested stop wins, so Resume cannot revive an emitter that is stopping.
    if (m_requestedState == 2 || (m_state == kQanSourcePaused && m_requestedState != 3)) {
        m_requestedState = 1;
        m_fadeRamp.Restart(1.0f, fade);
    }
}

// Builds the reader, the cursor on top of it and the buffer ring from loaded data. Update calls it
// for emitters created without preparation and clears m_preparationPending only when it returns
// true. MakeEmitter does the same work up front for prepared emitters, so the two must be kept in
// step.
bool QanEmitter::Prepare()
{
    // Marks the emitter both failed and due for release; the failed state also keeps Update from
    // preparing it again.
    auto fail = [this] {
        m_state = kQanSourceFailed;
        m_releaseRequested = 1;
        return false;
    };
    if (!m_data || !m_source || m_data->m_loadState.load() != kQanDataLoaded || !m_data->m_stream ||
        !m_data->m_decoder)
        return fail();
    QanStream* stream = m_data->m_stream;
    QanDecoder* decoder = m_data->m_decoder;
    QanStreamReader* reader = stream->CreateReader();
    QanCursor* cursor = reader ? decoder->CreateCursor(reader) : nullptr;
    if (!cursor) {
        // A reader without a cursor has no other owner at this point, so it goes back to the
        // stream here.
        if (reader)
            stream->DestroyReader(reader);
        return fail();
    }
    const bool queue = m_source->UsesBufferQueue();
    const bool inMemory = cursor->IsInMemory();
    // A queueing source fed from a memory cursor takes the whole sound as one buffer; the other
    // combinations use quarter-second buffers.
    const std::int64_t size = BufferBytes(cursor->GetFormat(), queue && inMemory);
    if (size <= 0 || size > INT32_MAX) {
        // The cursor was created on the reader, so it is destroyed first.
        decoder->DestroyCursor(cursor);
        stream->DestroyReader(reader);
        return fail();
    }
    m_cursor = cursor;
    m_bufferSize = static_cast<std::int32_t>(size);
    m_buffers.clear();
    if (inMemory) {
        // Memory cursors get a single empty slot and no allocation. Feed accepts a null slot from
        // them, and ReadBuffer receives the slot's address.
        m_buffers.push_back(nullptr);
    } else {
        // A queueing source gets one buffer more than its own count, so a count of 3 gives a ring
        // of 4. Other sources get a single buffer.
        const std::int32_t wanted = queue ? m_source->GetBufferCount() + 1 : 1;
        for (std::int32_t i = 0; i < wanted; ++i) {
            void* buffer = QanAllocBuffer(static_cast<std::size_t>(m_bufferSize));
            // Running out of memory partway is tolerated: the ring simply becomes shorter, since
            // m_bufferCount is taken from the slots that were really added. Only an empty ring is
            // treated as failure.
            if (!buffer)
                break;
            m_buffers.push_back(buffer);
        }
    }
    m_bufferCount = static_cast<std::int32_t>(m_buffers.size());
    m_nextBuffer = 0;
    if (m_bufferCount == 0) {
        m_releaseRequested = 1;
        return false;
    }
    return true;
}

void QanEmitter::ReadAndQueue(void*& slot)
{
    // The slot is passed by address and read again afterwards, so if the cursor stores a pointer
    // there, that pointer is the one queued.
    const std::int32_t got = m_cursor->ReadBuffer(&slot, m_bufferSize);
    m_source->QueueBuffer(slot, got);
    // Moves around the ring: with four buffers, index 3 is followed by 0. m_bufferCount must not
    // be zero here.
    m_nextBuffer = (m_nextBuffer + 1) % m_bufferCount;
}

// Queues at most one buffer per call. If the source has no free buffer, pending direction and
// position changes stay pending and are tried again on a later call.
void QanEmitter::Feed()
{
    if (!m_source->IsBufferFree())
        return;
    // The direction is set before the position, so that the jump to the start or end is made by a
    // cursor that already runs the right way.
    if (m_reversePending)
        m_cursor->SetReverse(m_reverse != 0);
    if (m_startPending) {
        if (m_startPosition == 0)
            m_cursor->GoToStart();
        else
            m_cursor->GoToEnd();
    }
    m_reversePending = 0;
    m_startPending = 0;
    // A cursor that has run out queues nothing more. Update notices the end once the source has
    // stopped as well.
    if (!m_cursor->IsPlaying())
        return;
    void*& slot = m_buffers[m_nextBuffer];
    // An empty slot is valid only for a memory cursor whose data is not of kind 4. Otherwise the
    // request becomes −1, which falls into the default case of Update's switch and marks the
    // emitter failed.
    if (!slot && (!m_cursor->IsInMemory() || m_dataKind == 4)) {
        m_requestedState = -1;
        return;
    }
    ReadAndQueue(slot);
}

// Applies a pending music state before feeding. From the start, the cursor is restarted and the
// queue thrown away. In mid-play, queued audio that has not been heard is dropped and produced
// again, so the new state is heard sooner than after a full queue.
void QanEmitter::FeedMusic()
{
    if (m_musicStatePending) {
        // The cast gives null when the cursor has no music states; the restart is then done
        // without queueing a name.
        auto* music = dynamic_cast<QanMusicStateCursor*>(m_cursor);
        if (m_musicFromStart) {
            m_cursor->Restart();
            // The state is queued after the restart, so that it applies to the restarted cursor.
            if (music)
                music->QueueState(m_musicState);
            m_source->ClearQueue();
            m_nextBuffer = 0;
        } else {
            std::int32_t freed = 0;
            std::int32_t dropped = 0;
            m_source->DropQueued(m_cursor->GetRewindLimit(), &freed, &dropped);
            if (dropped > 0) {
                // Steps the ring back by the slots that were freed. With 4 buffers, next index 1
                // and 3 freed, the result is −2, which the loop lifts to 2.
                m_nextBuffer -= freed;
                while (m_nextBuffer < 0)
                    m_nextBuffer += m_bufferCount;
                // The cursor goes back by the amount that was dropped, so no part of the music is
                // skipped.
                m_cursor->Rewind(dropped);
                void*& buffer = m_buffers[m_nextBuffer];
                if (buffer && m_source->IsBufferFree())
                    ReadAndQueue(buffer);
                // This path has already refilled a buffer if it could, so it returns without
                // calling Feed. When nothing was dropped, control goes on to Feed as usual.
                m_musicStatePending = 0;
                return;
            }
        }
        m_musicStatePending = 0;
    }
    Feed();
}

// Performs one time step. Feeding comes before the state switch so that a source has audio queued
// when Play is called on it, and the source's state is read again after each Play, Pause or Stop.
void QanEmitter::Update(float dt)
{
    if (m_preparationPending.load() && m_state != kQanSourceFailed) {
        if (!Prepare())
            return;
        m_preparationPending.store(0);
    }
    if (!m_source || !m_cursor)
        return;
    if (m_restart) {
        // Cleared first so that one request restarts the cursor once. If the source is not idle,
        // its old queue is dropped and the rest of this step is skipped; feeding resumes on the
        // next call.
        m_restart = 0;
        m_cursor->Restart();
        m_state = m_source->GetState();
        if (m_state != kQanSourceIdle) {
            m_source->ClearQueue();
            return;
        }
    }
    // m_loopSent holds the value the cursor last received, so SetLooping is called only on a
    // change.
    if (m_loop != m_loopSent) {
        m_cursor->SetLooping(m_loop != 0);
        m_loopSent = m_loop;
    }
    // Positional parameters are sent for mono sounds only. With more channels the values are
    // stored and stay flagged but do not reach the source.
    if (m_cursor->GetFormat().channels == 1) {
        for (int i = 0; i < 7; ++i) {
            if (m_changed[i]) {
                m_source->SetParameter(i, &m_parameters[i]);
                m_changed[i] = 0;
            }
        }
        const float* vectors[3] = {m_position, m_velocity, m_direction};
        for (int i = 0; i < 3; ++i) {
            // Flags 8, 9 and 10 belong to position, velocity and direction, and the same numbers
            // are used as the source's parameter indices.
            if (m_changed[8 + i]) {
                m_source->SetParameter(8 + i, vectors[i]);
                m_changed[8 + i] = 0;
            }
        }
    }
    if (m_pendingLabel) {
        QanFree(m_label);
        m_label = m_pendingLabel;
        // The text now belongs to m_label. Clearing the pending pointer keeps SetLabel from
        // freeing it when the next label arrives.
        m_pendingLabel = nullptr;
        m_source->SetLabel(0, m_label);
    }
    m_source->SetUpdateInterval(dt);

    m_gainRamp.Advance(dt);
    m_fadeRamp.Advance(dt);
    // The emitter's own gain, the play or stop fade and the group gain are multiplied: 0.5 with a
    // fade of 0.5 and a group gain of 0.8 gives 0.2. The ramps are advanced first, so this step's
    // values are used.
    m_outputGain = m_gainRamp.Value() * (m_fadeRamp.Value() * m_groupGain);
    // The comparison uses the gain the source reports, not the last one sent. This also catches
    // the zero set directly in the pause case below, so the gain is put back after a resume.
    m_gainSent = m_source->GetGain();
    if (m_gainSent != m_outputGain) {
        m_source->SetGain(m_outputGain);
        m_gainSent = m_outputGain;
    }
    m_pitchRamp.Advance(dt);
    // Overwrites the target that SetEmitterPitch stored in m_pitch with the ramp's present value.
    m_pitch = m_pitchRamp.Value();
    m_pitchSent = m_source->GetPitch();
    if (m_pitchSent != m_pitch) {
        m_source->SetPitch(m_pitch);
        m_pitchSent = m_pitch;
    }

    m_state = m_source->GetState();
    // The sound ended by itself: the source stopped, nobody asked for it and the cursor has no
    // more audio. It is recorded as a stop so that IsDone becomes true, and the restart flags make
    // a later Play begin from the start.
    if (m_state == kQanSourceStopped && m_requestedState != 3 && !m_cursor->IsPlaying()) {
        m_requestedState = 3;
        m_musicFromStart = 1;
        m_restart = 1;
    } else if (m_state == kQanSourceFailed) {
        return;
    }
    if (m_dataKind == 4)
        FeedMusic();
    else
        Feed();

    // Requests and source states share one numbering, so equal values mean there is nothing left
    // to carry out.
    if (m_requestedState == m_state)
        return;
    switch (m_requestedState) {
    case 1:
        // From now on a music state change rewinds the queued audio instead of restarting the
        // piece.
        m_musicFromStart = 0;
        m_source->Play();
        m_state = m_source->GetState();
        break;
    case 2:
        // Until the fade is done the request stays open and each Update comes back here. The stop
        // case below waits the same way.
        if (m_fadeRamp.done) {
            m_source->SetGain(0.0f);
            m_source->Pause();
            m_state = m_source->GetState();
        }
        break;
    case 3:
        if (m_state == kQanSourceIdle) {
            // A source that never ran needs no Stop call. Request 0 with an idle state is what
            // IsDone accepts.
            m_requestedState = 0;
        } else if (m_fadeRamp.done) {
            m_source->Stop();
            m_state = m_source->GetState();
            // An idle source after Stop is noted as stopped, so IsDone is true at once with
            // request 3. If the next Update reads idle again, the branch above turns the request
            // into 0, which also counts as done.
            if (m_state == kQanSourceIdle)
                m_state = kQanSourceStopped;
            m_restart = 1;
            m_musicFromStart = 1;
        }
        break;
    case 0:
        // With no particular request, the emitter adopts whatever state the source reports.
        m_requestedState = m_state;
        break;
    default:
        m_state = m_requestedState = kQanSourceFailed;
        break;
    }
}

void QanEmitter::Seek(float seconds)
{
    // Seeking needs a prepared cursor with a known length and loaded data. Data of kind 4 is not
    // seekable this way.
    if (!m_source || !m_cursor || m_cursor->GetFormat().length <= 0 || !m_data ||
        m_data->m_loadState.load() != kQanDataLoaded || m_dataKind == 4)
        return;
    // Written as a negated comparison so that NaN, as well as negative times, becomes 0.
    if (!(seconds > 0.0f))
        seconds = 0.0f;
    const QanSoundFormat format = m_cursor->GetFormat();
    const double exact = static_cast<double>(seconds) * format.sampleRate;
    // Converting a double beyond the 32-bit range would be undefined, so such values are capped.
    // The cap is above INT32_MAX and is refused below.
    const std::uint32_t frame = exact >= 4294967296.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(exact);
    // The played count in bytes: 1.5 seconds at 44100 Hz is frame 66150, which for 16-bit stereo
    // gives 66150 * 2 * 2 = 264600.
    const std::int64_t played = static_cast<std::int64_t>(frame) * (format.bitsPerSample / 8) * format.channels;
    if (!FitsCount(played) || frame > static_cast<std::uint32_t>(INT32_MAX))
        return;
    // Audio queued from the old position is removed before the played count and the cursor move,
    // so both start from the new place.
    m_source->ClearQueue();
    m_source->SetPlayedBytes(played);
    m_cursor->Seek(static_cast<std::int32_t>(frame));
    if (m_requestedState == 2)
        m_requestedState = 3;
}

float QanEmitter::PlayPosition()
{
    if (m_totalBytes <= 0 || !m_source)
        return 0.0f;
    const std::int64_t played = m_source->GetPlayedBytes();
    // The modulo folds repeated passes of a loop into one length. At 176400 bytes per second a
    // two-second sound has 352800 bytes; after 441000 played bytes the remainder is 88200, or 0.5
    // seconds.
    return static_cast<float>(static_cast<double>(played % m_totalBytes) / m_bytesPerSecond);
}

// Keeps a private copy, terminator included, for Update to hand to the source. A newer label
// replaces one that Update has not picked up yet. The text must not be null; SetEmitterLabel
// checks that.
void QanEmitter::SetLabel(const char* text)
{
    const std::size_t length = std::strlen(text);
    char* copy = static_cast<char*>(QanAllocBuffer(length + 1));
    std::memcpy(copy, text, length + 1);
    QanFree(m_pendingLabel);
    m_pendingLabel = copy;
}

// ---- banks ----

QanBankTable::QanBankTable(int count) : m_count(count), m_banks(static_cast<std::size_t>(count)) {}

// Tries to give the emitter a place in its bank. The table mutex is held while the loser's mutex
// is taken, so the caller must not hold any emitter's mutex. m_inBank must be clear on entry, and
// on success the caller sets it.
bool QanBankTable::Admit(int bank, QanEmitter* e)
{
    m_mutex.Lock();
    bool accepted = false;
    if (e && bank >= 0 && bank < m_count && !e->m_inBank) {
        QanBank& b = m_banks[static_cast<std::size_t>(bank)];
        const std::int32_t p = e->m_priority;
        if (p >= b.threshold) {
            auto& entries = b.entries;
            // Compared as signed numbers, so a limit of zero or less means the bank is full rather
            // than huge.
            if (static_cast<std::int64_t>(entries.size()) < b.maximumPlaybacks) {
                accepted = true;
            } else {
                auto victim = entries.end();
                if (b.behaviour == 0) {
                    // Entries are appended at the back, so the first is the one admitted longest
                    // ago.
                    victim = entries.begin();
                    accepted = true;
                } else if (b.behaviour == 1 || b.behaviour == 2) {
                    for (auto it = entries.begin(); it != entries.end(); ++it) {
                        // Behaviour 1 replaces only a lower priority, 2 also an equal one. Among
                        // those eligible the lowest is chosen, and the oldest on a tie. With
                        // entries 5, 3, 3 and a newcomer of 3, behaviour 1 refuses it and
                        // behaviour 2 evicts the first 3.
                        const bool eligible = b.behaviour == 1 ? it->second < p : it->second <= p;
                        if (eligible && (victim == entries.end() || it->second < victim->second))
                            victim = it;
                    }
                    accepted = victim != entries.end();
                }
                if (accepted && victim != entries.end()) {
                    // The pointer is copied out first, because erasing invalidates the iterator.
                    QanEmitter* loser = victim->first;
                    entries.erase(victim);
                    if (loser) {
                        loser->m_mutex.Lock();
                        loser->m_inBank = 0;
                        loser->Stop(0.0f);
                        loser->m_mutex.Unlock();
                    }
                }
            }
            if (accepted)
                entries.emplace_back(e, p);
        }
    }
    m_mutex.Unlock();
    return accepted;
}

// Only takes the entry out of the list. m_inBank is left for the caller to clear under the
// emitter's own mutex. An emitter that is not listed just gives false.
bool QanBankTable::Remove(int bank, QanEmitter* e)
{
    m_mutex.Lock();
    bool removed = false;
    if (e && bank >= 0 && bank < m_count) {
        auto& entries = m_banks[static_cast<std::size_t>(bank)].entries;
        auto it = std::find_if(entries.begin(), entries.end(), [e](const auto& entry) { return entry.first == e; });
        if (it != entries.end()) {
            entries.erase(it);
            removed = true;
        }
    }
    m_mutex.Unlock();
    return removed;
}

// Frees the places of emitters that neither play nor are asked to. One whose source is still
// playing a fade-out keeps its place unless Stop through the engine removed it already.
void QanBankTable::Purge()
{
    m_mutex.Lock();
    for (QanBank& bank : m_banks) {
        auto& entries = bank.entries;
        for (auto it = entries.begin(); it != entries.end();) {
            QanEmitter* e = it->first;
            if (!e) {
                it = entries.erase(it);
                continue;
            }
            e->m_mutex.Lock();
            const bool keeps = e->m_state == kQanSourcePlaying || e->m_requestedState == 1;
            if (!keeps)
                e->m_inBank = 0;
            e->m_mutex.Unlock();
            // erase returns the next entry, which is why the loop header does not advance the
            // iterator.
            it = keeps ? it + 1 : entries.erase(it);
        }
    }
    m_mutex.Unlock();
}

int QanBankTable::AddBank(int threshold, int maximumPlaybacks, int behaviour)
{
    m_mutex.Lock();
    m_banks.emplace_back();
    ++m_count;
    int index = -1;
    if (m_count == static_cast<std::int32_t>(m_banks.size())) {
        QanBank& bank = m_banks.back();
        bank.threshold = threshold;
        bank.maximumPlaybacks = maximumPlaybacks;
        bank.behaviour = behaviour;
        // Clamped because a negative limit would turn into a huge unsigned size. A limit of 5000
        // reserves 1024 places and the list grows beyond that when needed.
        bank.entries.reserve(static_cast<std::size_t>(std::max(0, std::min(maximumPlaybacks, 1024))));
        index = m_count - 1;
    }
    m_mutex.Unlock();
    return index;
}

// Changes the rules for later admissions. Entries already present stay, even when the new limit is
// lower than their number.
bool QanBankTable::Configure(int index, int threshold, int maximumPlaybacks, int behaviour)
{
    m_mutex.Lock();
    bool done = false;
    if (index >= 0 && index < m_count) {
        QanBank& bank = m_banks[static_cast<std::size_t>(index)];
        bank.threshold = threshold;
        bank.maximumPlaybacks = maximumPlaybacks;
        bank.behaviour = behaviour;
        bank.entries.reserve(static_cast<std::size_t>(std::max(0, std::min(maximumPlaybacks, 1024))));
        done = true;
    }
    m_mutex.Unlock();
    return done;
}

// Returns a snapshot. The table lock is released before the caller uses the pointers, so it does
// not keep the emitters alive.
std::vector<QanEmitter*> QanBankTable::Entries(int bank)
{
    std::vector<QanEmitter*> out;
    m_mutex.Lock();
    if (bank >= 0 && bank < m_count) {
        for (auto& entry : m_banks[static_cast<std::size_t>(bank)].entries)
            out.push_back(entry.first);
    }
    m_mutex.Unlock();
    return out;
}

int QanEngineInternal::AddBank(int threshold, int maximumPlaybacks, int behaviour)
{
    return m_banks ? m_banks->AddBank(threshold, maximumPlaybacks, behaviour) : -1;
}

bool QanEngineInternal::ConfigureBank(int index, int threshold, int maximumPlaybacks, int behaviour)
{
    return m_banks ? m_banks->Configure(index, threshold, maximumPlaybacks, behaviour) : false;
}

// ---- engine: emitter operations ----

template <class Action>
void QanEngineInternal::ForEmitter(const QanEmitterHandle& handle, Action action)
{
    // The read lock keeps TakeEmitter, which needs the write lock, from removing the emitter while
    // the action runs; m_mutex guards its fields. If the handle finds nothing the action is
    // skipped, and getters built on this return their preset value.
    m_emitterLock.LockRead();
    if (QanEmitter* e = FindEmitter(handle)) {
        e->m_mutex.Lock();
        action(*e);
        e->m_mutex.Unlock();
    }
    m_emitterLock.UnlockRead();
}

// Plays an emitter through its bank. The caller holds m_emitterLock, and must not hold the
// emitter's mutex.
void QanEngineInternal::PlayUnderLocks(QanEmitter& e, bool loop, float fade)
{
    e.m_mutex.Lock();
    const bool inBank = e.m_inBank != 0;
    // Admit refuses an emitter that is marked as being in a bank, so the mark is cleared before it
    // is admitted again.
    e.m_inBank = 0;
    e.m_mutex.Unlock();
    if (inBank && m_banks)
        m_banks->Remove(e.m_bankIndex, &e);
    const bool admitted = m_banks && m_banks->Admit(e.m_bankIndex, &e);
    e.m_mutex.Lock();
    // An emitter refused by the bank, or one without a bank table, is stopped without a fade, even
    // if it was playing before.
    if (!admitted) {
        e.m_inBank = 0;
        e.Stop(0.0f);
    } else {
        e.Play(loop, fade);
        e.m_inBank = 1;
    }
    e.m_mutex.Unlock();
}

void QanEngineInternal::PlayEmitter(const QanEmitterHandle& handle, bool loop, float fade)
{
    m_emitterLock.LockRead();
    if (QanEmitter* e = FindEmitter(handle))
        PlayUnderLocks(*e, loop, fade);
    m_emitterLock.UnlockRead();
}

void QanEngineInternal::StopEmitter(const QanEmitterHandle& handle, float fade)
{
    m_emitterLock.LockRead();
    if (QanEmitter* e = FindEmitter(handle)) {
        if (m_banks)
            m_banks->Remove(e->m_bankIndex, e);
        e->m_mutex.Lock();
        e->m_inBank = 0;
        e->Stop(fade);
        e->m_mutex.Unlock();
    }
    m_emitterLock.UnlockRead();
}

void QanEngineInternal::PauseEmitter(const QanEmitterHandle& e, float fade)
{
    ForEmitter(e, [fade](QanEmitter& x) { x.Pause(fade); });
}

void QanEngineInternal::ResumeEmitter(const QanEmitterHandle& e, float fade)
{
    ForEmitter(e, [fade](QanEmitter& x) { x.Resume(fade); });
}

void QanEngineInternal::SetEmitterGain(const QanEmitterHandle& e, float gain, float fade)
{
    ForEmitter(e, [=](QanEmitter& x) {
        x.m_gain = gain;
        x.m_gainRamp.Restart(gain, fade);
    });
}

// Returns the product Update last computed from gain, fade and group gain, not the value given to
// SetEmitterGain.
float QanEngineInternal::GetEmitterGain(const QanEmitterHandle& e)
{
    float value = 0.0f;
    ForEmitter(e, [&](QanEmitter& x) { value = x.m_outputGain; });
    return value;
}

void QanEngineInternal::SetEmitterPitch(const QanEmitterHandle& e, float pitch, float fade)
{
    ForEmitter(e, [=](QanEmitter& x) {
        x.m_pitch = pitch;
        x.m_pitchRamp.Restart(pitch, fade);
    });
}

// Right after SetEmitterPitch this is the target; once Update has run it is the ramp's present
// value.
float QanEngineInternal::GetEmitterPitch(const QanEmitterHandle& e)
{
    float value = 0.0f;
    ForEmitter(e, [&](QanEmitter& x) { value = x.m_pitch; });
    return value;
}

void QanEngineInternal::SetEmitterLoop(const QanEmitterHandle& e, bool loop)
{
    ForEmitter(e, [=](QanEmitter& x) { x.m_loop = loop ? 1 : 0; });
}

void QanEngineInternal::SetEmitterGroup(const QanEmitterHandle& e, std::uint32_t group)
{
    // Groups are selected through a 32-bit mask, so numbers above 31 fall back to group 0.
    ForEmitter(e, [=](QanEmitter& x) { x.m_group = group <= 31 ? static_cast<std::int32_t>(group) : 0; });
}

int QanEngineInternal::GetEmitterGroup(const QanEmitterHandle& e)
{
    int value = 0;
    ForEmitter(e, [&](QanEmitter& x) { value = x.m_group; });
    return value;
}

namespace {
// Stores a vector and flags it for Update. The flag must be the source's own index for that
// vector: 8, 9 or 10.
void SetVector(QanEmitter& x, float* vector, int flag, float a, float b, float c)
{
    vector[0] = a;
    vector[1] = b;
    vector[2] = c;
    x.m_changed[flag] = 1;
}
} // namespace

void QanEngineInternal::SetEmitterPosition(const QanEmitterHandle& e, float x, float y, float z)
{
    ForEmitter(e, [=](QanEmitter& o) { SetVector(o, o.m_position, 8, x, y, z); });
}

void QanEngineInternal::SetEmitterVelocity(const QanEmitterHandle& e, float x, float y, float z)
{
    ForEmitter(e, [=](QanEmitter& o) { SetVector(o, o.m_velocity, 9, x, y, z); });
}

void QanEngineInternal::SetEmitterDirection(const QanEmitterHandle& e, float x, float y, float z)
{
    ForEmitter(e, [=](QanEmitter& o) { SetVector(o, o.m_direction, 10, x, y, z); });
}

// The outputs are left unchanged when the handle finds no emitter; the other vector getters act
// the same way.
void QanEngineInternal::GetEmitterPosition(const QanEmitterHandle& e, float& x, float& y, float& z)
{
    ForEmitter(e, [&](QanEmitter& o) { x = o.m_position[0], y = o.m_position[1], z = o.m_position[2]; });
}

void QanEngineInternal::GetEmitterVelocity(const QanEmitterHandle& e, float& x, float& y, float& z)
{
    ForEmitter(e, [&](QanEmitter& o) { x = o.m_velocity[0], y = o.m_velocity[1], z = o.m_velocity[2]; });
}

void QanEngineInternal::GetEmitterDirection(const QanEmitterHandle& e, float& x, float& y, float& z)
{
    ForEmitter(e, [&](QanEmitter& o) { x = o.m_direction[0], y = o.m_direction[1], z = o.m_direction[2]; });
}

void QanEngineInternal::SetEmitterParameterInt(const QanEmitterHandle& e, int number, std::int32_t value)
{
    // Slot 0 is the only integer parameter. Slots 1 to 7 go through the float calls.
    if (number != 0)
        return;
    ForEmitter(e, [=](QanEmitter& o) {
        o.m_parameters[0] = static_cast<std::uint32_t>(value);
        o.m_changed[0] = 1;
    });
}

void QanEngineInternal::GetEmitterParameterInt(const QanEmitterHandle& e, int number, std::int32_t& value)
{
    if (number != 0)
        return;
    ForEmitter(e, [&](QanEmitter& o) { value = static_cast<std::int32_t>(o.m_parameters[0]); });
}

void QanEngineInternal::SetEmitterParameterFloat(const QanEmitterHandle& e, int number, float value)
{
    // Slot 0 is excluded because it holds an integer, whose bits would make no sense as a float.
    if (number < 1 || number > 7)
        return;
    ForEmitter(e, [=](QanEmitter& o) {
        o.m_parameters[number] = FloatWord(value);
        o.m_changed[number] = 1;
    });
}

void QanEngineInternal::GetEmitterParameterFloat(const QanEmitterHandle& e, int number, float& value)
{
    if (number < 1 || number > 7)
        return;
    ForEmitter(e, [&](QanEmitter& o) { value = WordFloat(o.m_parameters[number]); });
}

// Takes raw words without converting them: slot 0 as an integer, slots 1 to 7 as float bit
// patterns.
void QanEngineInternal::SetEmitterParameters(const QanEmitterHandle& e, const std::uint32_t values[8])
{
    ForEmitter(e, [&](QanEmitter& o) {
        for (int i = 0; i < 8; ++i) {
            o.m_parameters[i] = values[i];
            o.m_changed[i] = 1;
        }
    });
}

void QanEngineInternal::GetEmitterParameters(const QanEmitterHandle& e, std::uint32_t values[8])
{
    ForEmitter(e, [&](QanEmitter& o) { std::copy(o.m_parameters, o.m_parameters + 8, values); });
}

namespace {
template <class Engine, class Action>
void UnderWriteLock(Engine& engine, QanRWLock& lock, const QanEmitterHandle& handle, Action action)
{
    // Like ForEmitter, but with the write lock, so nothing else that uses m_emitterLock runs
    // during the action.
    lock.LockWrite();
    if (QanEmitter* e = engine.FindEmitter(handle)) {
        e->m_mutex.Lock();
        action(*e);
        e->m_mutex.Unlock();
    }
    lock.UnlockWrite();
}
} // namespace

// Only records the wish. Feed hands it to the cursor when the source next has a free buffer.
void QanEngineInternal::SetEmitterReverse(const QanEmitterHandle& e, bool reverse)
{
    UnderWriteLock(*this, m_emitterLock, e, [=](QanEmitter& o) {
        o.m_reverse = reverse ? 1 : 0;
        o.m_reversePending = 1;
    });
}

void QanEngineInternal::GoToEmitterStart(const QanEmitterHandle& e)
{
    UnderWriteLock(*this, m_emitterLock, e, [](QanEmitter& o) {
        o.m_startPosition = 0;
        o.m_startPending = 1;
    });
}

// Shares its fields with GoToEmitterStart, so if both are called before Feed acts, the later one
// counts.
void QanEngineInternal::GoToEmitterEnd(const QanEmitterHandle& e)
{
    UnderWriteLock(*this, m_emitterLock, e, [](QanEmitter& o) {
        o.m_startPosition = 1;
        o.m_startPending = 1;
    });
}

// The name is given to the cursor at once and also kept for FeedMusic, which queues it again after
// a restart or rewinds the queued audio. Before the cursor exists the call has no effect.
void QanEngineInternal::SetEmitterMusicState(const QanEmitterHandle& handle, const char* name)
{
    // Names that do not fit the emitter's buffer are refused.
    if (!name || std::strlen(name) >= sizeof(QanEmitter::m_musicState))
        return;
    m_emitterLock.LockRead();
    if (QanEmitter* e = FindEmitter(handle)) {
        e->m_mutex.Lock();
        if (e->m_cursor && e->m_data && e->m_data->m_loadState.load() == kQanDataLoaded && e->m_data->m_decoder &&
            e->m_data->m_decoder->GetKind() == 4) {
            if (auto* music = dynamic_cast<QanMusicStateCursor*>(e->m_cursor))
                music->QueueState(name);
            e->m_musicStatePending = 1;
            // Fits with its terminator, because longer names were turned away above.
            std::strcpy(e->m_musicState, name);
        }
        e->m_mutex.Unlock();
    }
    m_emitterLock.UnlockRead();
}

void QanEngineInternal::SetEmitterLabel(const QanEmitterHandle& e, int selector, const char* text)
{
    if (selector != 0 || !text || !*text)
        return;
    ForEmitter(e, [text](QanEmitter& o) { o.SetLabel(text); });
}

void QanEngineInternal::SetEmitterPlayPosition(const QanEmitterHandle& e, float seconds)
{
    ForEmitter(e, [seconds](QanEmitter& o) { o.Seek(seconds); });
}

float QanEngineInternal::GetEmitterPlayPosition(const QanEmitterHandle& e)
{
    float value = 0.0f;
    ForEmitter(e, [&](QanEmitter& o) { value = o.PlayPosition(); });
    return value;
}

int QanEngineInternal::GetEmitterStatus(const QanEmitterHandle& e)
{
    int value = 0;
    ForEmitter(e, [&](QanEmitter& o) { value = o.Status(); });
    return value;
}

// A handle that finds no emitter counts as done, so code waiting for the end does not wait
// forever.
bool QanEngineInternal::IsEmitterDone(const QanEmitterHandle& e)
{
    bool value = true;
    ForEmitter(e, [&](QanEmitter& o) { value = o.IsDone(); });
    return value;
}

bool QanEngineInternal::IsEmitterPlaying(const QanEmitterHandle& e)
{
    bool value = false;
    ForEmitter(e, [&](QanEmitter& o) { value = o.IsPlaying(); });
    return value;
}

bool QanEngineInternal::IsEmitterValid(const QanEmitterHandle& handle)
{
    m_emitterLock.LockRead();
    bool valid = FindEmitter(handle) != nullptr;
    m_emitterLock.UnlockRead();
    return valid;
}

// True once the cursor and buffers have been set up. When Prepare fails the flag stays set, so a
// failed emitter is not reported as ready.
bool QanEngineInternal::IsEmitterReady(const QanEmitterHandle& handle)
{
    m_emitterLock.LockRead();
    QanEmitter* e = FindEmitter(handle);
    bool ready = e && !e->m_preparationPending.load();
    m_emitterLock.UnlockRead();
    return ready;
}

bool QanEngineInternal::IsEmitterAlive(const QanEmitterHandle& e)
{
    bool value = false;
    ForEmitter(e, [&](QanEmitter& o) { value = !o.IsDueForRelease(); });
    return value;
}

void QanEngineInternal::SetEmitterSpareFlag(const QanEmitterHandle& e, bool flag)
{
    ForEmitter(e, [flag](QanEmitter& o) { o.m_spareFlag = flag ? 1 : 0; });
}

void QanEngineInternal::SetEmitterUserValue(const QanEmitterHandle& e, const int* value)
{
    if (!value)
        return;
    ForEmitter(e, [value](QanEmitter& o) { o.m_userValue = *value; });
}

int QanEngineInternal::GetEmitterUserValue(const QanEmitterHandle& e)
{
    int value = -1;
    ForEmitter(e, [&](QanEmitter& o) { value = o.m_userValue; });
    return value;
}

void QanEngineInternal::AddEmitterReference(const QanEmitterHandle& handle)
{
    m_emitterLock.LockRead();
    if (QanEmitter* e = FindEmitter(handle))
        e->AddReference();
    m_emitterLock.UnlockRead();
}

void QanEngineInternal::ReleaseEmitterReference(const QanEmitterHandle& handle)
{
    m_emitterLock.LockRead();
    if (QanEmitter* e = FindEmitter(handle))
        e->ReleaseReference();
    m_emitterLock.UnlockRead();
}

// Visits live and pending emitters whose group bit is set in the mask. The emitter's mutex is
// released before the action, since the actions lock it themselves and some must take the bank
// mutex first. The action must not take either emitter map lock for writing.
template <class Action>
void QanEngineInternal::ForGroups(std::uint32_t mask, Action action)
{
    m_emitterLock.LockRead();
    m_pendingEmitterLock.LockRead();
    for (auto* map : {&m_emitters, &m_pendingEmitters}) {
        for (auto& entry : *map) {
            QanEmitter* e = entry.second;
            e->m_mutex.Lock();
            // A mask of 5 selects groups 0 and 2. The & 31 keeps the shift within the width of the
            // mask.
            const bool member = (mask >> (e->m_group & 31)) & 1u;
            e->m_mutex.Unlock();
            if (member)
                action(*e);
        }
    }
    m_pendingEmitterLock.UnlockRead();
    m_emitterLock.UnlockRead();
}

void QanEngineInternal::PauseGroups(std::uint32_t mask, float fade)
{
    ForGroups(mask, [fade](QanEmitter& e) {
        e.m_mutex.Lock();
        e.Pause(fade);
        e.m_mutex.Unlock();
    });
}

void QanEngineInternal::ResumeGroups(std::uint32_t mask, float fade)
{
    ForGroups(mask, [fade](QanEmitter& e) {
        e.m_mutex.Lock();
        e.Resume(fade);
        e.m_mutex.Unlock();
    });
}

void QanEngineInternal::StopGroups(std::uint32_t mask, float fade)
{
    ForGroups(mask, [this, fade](QanEmitter& e) {
        if (m_banks)
            m_banks->Remove(e.m_bankIndex, &e);
        e.m_mutex.Lock();
        e.m_inBank = 0;
        e.Stop(fade);
        e.m_mutex.Unlock();
    });
}

void QanEngineInternal::PlayGroups(std::uint32_t mask, float fade)
{
    ForGroups(mask, [this, fade](QanEmitter& e) {
        e.m_mutex.Lock();
        // Keeps the loop setting the cursor last received, because the group call has no loop
        // argument of its own.
        const bool loop = e.m_loopSent != 0;
        e.m_mutex.Unlock();
        PlayUnderLocks(e, loop, fade);
    });
}

// The two maps are locked one after the other, so the counts may come from slightly different
// moments. Pending emitters are not included.
void QanEngineInternal::GetEngineInfo(QanEngineInfo& out)
{
    m_dataLock.LockRead();
    out.dataCount = static_cast<std::int32_t>(m_data.size());
    m_dataLock.UnlockRead();
    m_emitterLock.LockRead();
    out.emitterCount = static_cast<std::int32_t>(m_emitters.size());
    out.playingCount = 0;
    for (auto& entry : m_emitters) {
        entry.second->m_mutex.Lock();
        out.playingCount += entry.second->IsPlaying() ? 1 : 0;
        entry.second->m_mutex.Unlock();
    }
    m_emitterLock.UnlockRead();
    out.reserved = -1;
}

void QanEngineInternal::NotifyAllSources()
{
    m_gainMutex.Lock();
    if (m_driver)
        m_driver->NotifyAll();
    m_gainMutex.Unlock();
    m_dataLock.LockRead();
    m_emitterLock.LockRead();
    for (auto& data : m_data) {
        data.second->m_mutex.Lock();
        // The ids are copied so that the data's mutex can be released before emitters are locked.
        std::vector<std::int64_t> ids(data.second->m_emitters.begin(), data.second->m_emitters.end());
        data.second->m_mutex.Unlock();
        for (std::int64_t id : ids) {
            auto it = m_emitters.find(id);
            // An id may be listed by its data but still be in the pending map or already removed;
            // such emitters are passed over.
            if (it == m_emitters.end())
                continue;
            m_gainMutex.Lock();
            it->second->m_mutex.Lock();
            if (it->second->m_source)
                it->second->m_source->Notify();
            it->second->m_mutex.Unlock();
            m_gainMutex.Unlock();
        }
    }
    m_emitterLock.UnlockRead();
    m_dataLock.UnlockRead();
}

// ---- creation, destruction, listing ----

QanEmitterHandle QanEngineInternal::RegisterEmitter(QanEmitter* e)
{
    e->m_cacheSlot = NextCacheSlot();
    const std::uint64_t id = static_cast<std::uint64_t>(e->m_id);
    // Built before the emitter enters the map, where other threads can find it. The 64-bit id is
    // split into halves: 0x100000002 becomes low 2 and high 1. The slot's generation is stored
    // too, and TakeEmitter raises it to make the cached pointer stale.
    QanEmitterHandle first(static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(id >> 32), InstanceCell(), e,
                           m_generations[e->m_cacheSlot].load(), e->m_cacheSlot);
    m_pendingEmitterLock.LockWrite();
    m_pendingEmitters[e->m_id] = e;
    m_pendingEmitterLock.UnlockWrite();
    return QanEmitterHandle(first);
}

// Creates an emitter for loaded data, or returns an empty handle. m_dataLock stays read-locked
// from the lookup until the id is added to the data, so each early return has to unlock it. With
// prepared set, the cursor and buffers are made here; otherwise Update makes them later through
// Prepare.
QanEmitterHandle QanEngineInternal::MakeEmitter(const QanDataHandle& handle, int priority,
                                                const std::int32_t* bufferCount, bool prepared)
{
    m_dataLock.LockRead();
    QanData* d = FindData(handle);
    if (!d) {
        m_dataLock.UnlockRead();
        return {};
    }
    d->m_stateMutex.Lock();
    const bool loaded = d->m_loadState.load() == kQanDataLoaded;
    d->m_stateMutex.Unlock();
    if (!loaded || !d->m_stream || !d->m_decoder || !m_driver) {
        m_dataLock.UnlockRead();
        return {};
    }
    d->m_mutex.Lock();
    QanSoundFormat format = d->m_format;
    const int group = d->m_group;
    d->m_mutex.Unlock();
    if (format.channels <= 0) {
        m_dataLock.UnlockRead();
        return {};
    }
    QanStreamReader* reader = nullptr;
    QanCursor* cursor = nullptr;
    std::int64_t bufferSize = 0;
    if (prepared) {
        reader = d->m_stream->CreateReader();
        cursor = reader ? d->m_decoder->CreateCursor(reader) : nullptr;
        if (!cursor) {
            if (reader)
                d->m_stream->DestroyReader(reader);
            m_dataLock.UnlockRead();
            return {};
        }
        // The cursor's format replaces the one stored with the data, so the source and sizes match
        // what will actually be decoded.
        format = cursor->GetFormat();
    }
    const std::int64_t sampleBytes = format.bitsPerSample / 8;
    // Computed in 64 bits: 16-bit stereo at 44100 Hz gives 2 * 2 * 44100 = 176400. The emitter
    // stores both counts in 32 bits, so a source is created only if they fit.
    const std::int64_t bytesPerSecond = sampleBytes * format.channels * format.sampleRate;
    const std::int64_t totalBytes = sampleBytes * format.channels * format.length;
    QanSource* source = nullptr;
    if (format.channels >= 1 && FitsCount(bytesPerSecond) && FitsCount(totalBytes))
        source = m_driver->CreateSource(&format, bufferCount, priority);
    if (source && prepared) {
        bufferSize = BufferBytes(format, source->UsesBufferQueue() && cursor->IsInMemory());
        const std::int64_t frameBytes = static_cast<std::int64_t>(format.bitsPerSample) * format.channels / 8;
        if (frameBytes > 0)
            bufferSize -= bufferSize % frameBytes;
        if (bufferSize <= 0 || bufferSize > INT32_MAX) {
            m_driver->DestroySource(source);
            source = nullptr;
        }
    }
    // Reached when the source could not be made or the buffer size was unusable. Everything made
    // so far is undone, the cursor before the reader it was built on.
    if (!source) {
        if (cursor)
            d->m_decoder->DestroyCursor(cursor);
        if (reader)
            d->m_stream->DestroyReader(reader);
        m_dataLock.UnlockRead();
        return {};
    }

    QanEmitter* e = new QanEmitter();
    m_emitterLock.LockWrite();
    e->m_id = NewEmitterId();
    m_emitterLock.UnlockWrite();
    e->m_engine = this;
    e->m_bytesPerSecond = static_cast<std::int32_t>(bytesPerSecond);
    e->m_totalBytes = static_cast<std::int32_t>(totalBytes);
    e->m_priority = priority;
    e->m_bankIndex = d->m_bankIndex.load();
    e->m_source = source;
    e->m_data = d;
    e->m_dataKind = d->m_decoder->GetKind();
    e->m_parameters[0] = 1;
    e->m_parameters[1] = FloatWord(kLargestFloat);
    e->m_parameters[2] = FloatWord(10.0f);
    e->m_parameters[3] = FloatWord(1.0f);
    e->m_parameters[4] = FloatWord(360.0f);
    e->m_parameters[5] = FloatWord(360.0f);
    e->m_parameters[6] = FloatWord(0.0f);
    e->m_parameters[7] = FloatWord(kLargestFloat);
    // Flags every value except parameter 7, so the first Update of a mono sound sends the starting
    // values. This matches Update's loop, which covers parameters 0 to 6.
    for (int i = 0; i < 11; ++i)
        e->m_changed[i] = i == 7 ? 0 : 1;
    if (prepared) {
        e->m_cursor = cursor;
        e->m_bufferSize = static_cast<std::int32_t>(bufferSize);
        const bool inMemory = cursor->IsInMemory();
        if (inMemory) {
            e->m_buffers.push_back(nullptr);
        } else {
            const std::int32_t wanted = source->UsesBufferQueue() ? source->GetBufferCount() + 1 : 1;
            for (std::int32_t i = 0; i < wanted; ++i) {
                void* buffer = QanAllocBuffer(static_cast<std::size_t>(bufferSize));
                if (!buffer)
                    break;
                e->m_buffers.push_back(buffer);
            }
        }
        e->m_bufferCount = static_cast<std::int32_t>(e->m_buffers.size());
        if (e->m_bufferCount == 0)
            e->m_releaseRequested = 1;
    } else {
        // Tells Update to call Prepare first; until that succeeds IsEmitterReady gives false.
        e->m_preparationPending.store(1);
    }
    e->m_mutex.Lock();
    e->m_group = group;
    e->m_mutex.Unlock();
    // The id is listed before the emitter is in a map. NotifyAllSources copes with this gap by
    // skipping ids it cannot find.
    d->AddEmitterId(e->m_id);
    m_dataLock.UnlockRead();
    return RegisterEmitter(e);
}

QanEmitterHandle QanEngineInternal::CreateEmitter(const QanDataHandle& data, int priority,
                                                  const std::int32_t* bufferCount)
{
    return MakeEmitter(data, priority, bufferCount, false);
}

QanEmitterHandle QanEngineInternal::CreatePreparedEmitter(const QanDataHandle& data, int priority,
                                                          const std::int32_t* bufferCount)
{
    return MakeEmitter(data, priority, bufferCount, true);
}

// Removes the emitter from whichever map holds it and leaves it to the caller, or gives null.
// Because this happens under the write lock, only one of two callers with the same id receives the
// pointer.
QanEmitter* QanEngineInternal::TakeEmitter(std::int64_t id)
{
    QanEmitter* found = nullptr;
    m_emitterLock.LockWrite();
    auto it = m_emitters.find(id);
    if (it != m_emitters.end()) {
        found = it->second;
        m_emitters.erase(it);
    } else {
        m_pendingEmitterLock.LockWrite();
        auto pending = m_pendingEmitters.find(id);
        if (pending != m_pendingEmitters.end()) {
            found = pending->second;
            m_pendingEmitters.erase(pending);
        }
        m_pendingEmitterLock.UnlockWrite();
    }
    // Cached handles must miss before the lock lets them look again.
    if (found)
        m_generations[found->m_cacheSlot].fetch_add(1);
    m_emitterLock.UnlockWrite();
    return found;
}

void QanEngineInternal::DestroyEmitter(const QanEmitterHandle& handle)
{
    if (handle.IsEmpty())
        return;
    ReleaseEmitter(TakeEmitter(handle.GetId()));
}

namespace {
template <class Handle>
Handle MakeListed(QanObject* object, QanEngineCell* cell, std::int32_t generation)
{
    // Made unsigned before splitting, so the shift does not drag the sign bit into the upper half.
    const std::uint64_t id = static_cast<std::uint64_t>(object->m_id);
    return Handle(static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(id >> 32), cell, object, generation,
                  object->m_cacheSlot);
}
} // namespace

// Appends to the list without clearing it. Both locks are held together, so an emitter is not
// missed or listed twice if it changes maps, and they are taken in the same order as in
// TakeEmitter.
void QanEngineInternal::GetAllEmitters(std::vector<QanEmitterHandle>& out)
{
    m_emitterLock.LockRead();
    m_pendingEmitterLock.LockRead();
    for (auto* map : {&m_emitters, &m_pendingEmitters}) {
        for (auto& entry : *map)
            out.push_back(MakeListed<QanEmitterHandle>(entry.second, InstanceCell(),
                                                       m_generations[entry.second->m_cacheSlot].load()));
    }
    m_pendingEmitterLock.UnlockRead();
    m_emitterLock.UnlockRead();
}

int QanEngineInternal::GetAllEmitters(QanEmitterHandle* out, int count)
{
    if (!out || count <= 0)
        return 0;
    std::vector<QanEmitterHandle> all;
    GetAllEmitters(all);
    // The result is the number written, not the number that exists: with room for 4 and 10
    // emitters it returns 4.
    const int n = std::min(count, static_cast<int>(all.size()));
    for (int i = 0; i < n; ++i)
        out[i] = all[static_cast<std::size_t>(i)];
    return n;
}

void QanEngineInternal::GetAllData(std::vector<QanDataHandle>& out)
{
    m_dataLock.LockRead();
    for (auto& entry : m_data)
        out.push_back(MakeListed<QanDataHandle>(entry.second, InstanceCell(),
                                                m_generations[entry.second->m_cacheSlot].load()));
    m_dataLock.UnlockRead();
    // The pending data is read under its own lock, after the first has been released, so the list
    // is not one single moment's view.
    m_pendingDataLock.LockRead();
    for (auto& entry : m_pendingData)
        out.push_back(MakeListed<QanDataHandle>(entry.second, InstanceCell(),
                                                m_generations[entry.second->m_cacheSlot].load()));
    m_pendingDataLock.UnlockRead();
}

int QanEngineInternal::GetAllData(QanDataHandle* out, int count)
{
    if (!out || count <= 0)
        return 0;
    std::vector<QanDataHandle> all;
    GetAllData(all);
    const int n = std::min(count, static_cast<int>(all.size()));
    for (int i = 0; i < n; ++i)
        out[i] = all[static_cast<std::size_t>(i)];
    return n;
}

void QanEngineInternal::GetEmitters(const QanDataHandle& data, std::vector<QanEmitterHandle>& out)
{
    m_dataLock.LockRead();
    QanData* d = FindData(data);
    if (d) {
        // Locks are taken in the order data, emitters, pending emitters, as in the other calls
        // that nest them. Holding the data lock keeps d valid for the comparison.
        m_emitterLock.LockRead();
        m_pendingEmitterLock.LockRead();
        for (auto* map : {&m_emitters, &m_pendingEmitters}) {
            for (auto& entry : *map) {
                if (entry.second->m_data == d)
                    out.push_back(MakeListed<QanEmitterHandle>(entry.second, InstanceCell(),
                                                               m_generations[entry.second->m_cacheSlot].load()));
            }
        }
        m_pendingEmitterLock.UnlockRead();
        m_emitterLock.UnlockRead();
    }
    m_dataLock.UnlockRead();
}

int QanEngineInternal::GetEmitters(const QanDataHandle& data, QanEmitterHandle* out, int count)
{
    if (!out || count <= 0)
        return 0;
    std::vector<QanEmitterHandle> all;
    GetEmitters(data, all);
    const int n = std::min(count, static_cast<int>(all.size()));
    for (int i = 0; i < n; ++i)
        out[i] = all[static_cast<std::size_t>(i)];
    return n;
}

QanDataHandle QanEngineInternal::GetEmitterData(const QanEmitterHandle& handle)
{
    std::int64_t id = -1;
    m_emitterLock.LockRead();
    if (QanEmitter* e = FindEmitter(handle); e && e->m_data)
        id = e->m_data->m_id;
    m_emitterLock.UnlockRead();
    if (id < 0)
        return {};
    const std::uint64_t raw = static_cast<std::uint64_t>(id);
    // Built from the id alone, after the lock is released, with no cached object pointer, so using
    // the handle calls for a lookup by id.
    return QanDataHandle(static_cast<std::uint32_t>(raw), static_cast<std::uint32_t>(raw >> 32), InstanceCell(),
                         nullptr, 0, 0);
}
