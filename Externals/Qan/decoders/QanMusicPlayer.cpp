// Interactive music playback: three voices reading segments between their
// cues, their fades mixed in 30-bit fixed point, and the transitions
// between states.
#include <algorithm>
#include <cstring>
#include <limits>

#include "QanImaAdpcm.h"
#include "qan/QanMusic.h"
#include "qan/QanStream.h"

namespace {

// Plays the music model through a main voice, an outgoing voice that fades or plays out, and a
// short-lived tail voice. A block goes through Process, which takes a due change-over, reads and
// mixes the active voices and then clears finished ones; Skip uses the same path without an output
// buffer. When segments overlap, Advance passes outgoing to tail and main to outgoing before it
// fills main from the next playlist entry. Positions, fades and pending changes live in one
// copyable state that snapshots save, while the subclasses fetch PCM or IMA ADPCM frames.
constexpr std::int32_t kFullGain = 0x40000000;
// A tail voice without a fade of its own fades out over this many frames.
constexpr std::int32_t kTailFadeFrames = 256;

std::int32_t Clamp32(std::int64_t v)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, -(std::int64_t{1} << 30), std::int64_t{1} << 30));
}

// Where a seek to this absolute byte lands, or −1 outside the reader's range.
std::int32_t AbsoluteOffset(const QanMusicModel& model, const QanMusicSegment& segment, std::int64_t within)
{
    // Summed in 64 bits, so offsets that exceed the reader's 32-bit range are detected instead of
    // wrapping.
    const std::int64_t at = std::int64_t{model.audioOffset} + segment.dataOffset + within;
    return at < 0 || at > std::numeric_limits<std::int32_t>::max() ? -1 : static_cast<std::int32_t>(at);
}

bool SeekTo(QanStreamReader* reader, std::int32_t at)
{
    return at >= 0 && (reader->Tell() == at || reader->Seek(at, 0) == 0);
}

} // namespace

// ---------------------------------------------------------------- the player

QanMusicPlayer::QanMusicPlayer(const QanMusicModel& model, QanPlaylistSet* playlists, QanStreamReader* reader)
    : m_model(model), m_format(model.format), m_playlists(playlists), m_reader(reader)
{
    ResetVoices();
}

// Assigns a default state to the base part of this object, leaving the model, playlists and reader
// alone. The roles come afterwards because that assignment wipes them: 1 is main, 2 outgoing, 3
// tail.
void QanMusicPlayer::ResetVoices()
{
    static_cast<QanMusicPlayState&>(*this) = QanMusicPlayState{};
    voices[kQanTailVoice].role = 3;
    voices[kQanOutgoingVoice].role = 2;
    voices[kQanMainVoice].role = 1;
}

void QanMusicPlayer::Reset()
{
    for (std::int32_t p = 0; p < m_playlists->Count(); ++p)
        m_playlists->ResetPlaylist(p);
    ResetVoices();
}

const QanMusicRule* QanMusicPlayer::Rule(std::int32_t index) const
{
    if (index < 0 || index >= static_cast<std::int32_t>(m_model.rules.size()))
        return nullptr;
    return &m_model.rules[static_cast<std::size_t>(index)];
}

// An index past the end yields the last cue, which LastCue uses by passing the largest size_t.
// Index 1 is the entry cue and index 2 the exit cue; an invalid segment gives 0.
std::int32_t QanMusicPlayer::SegmentCue(std::int32_t segment, std::size_t index) const
{
    if (segment < 0 || segment >= static_cast<std::int32_t>(m_model.cues.size()))
        return 0;
    const std::vector<std::int32_t>& list = m_model.cues[static_cast<std::size_t>(segment)];
    return list.empty() ? 0 : list[std::min(index, list.size() - 1)];
}

std::int32_t QanMusicPlayer::LastCue(const QanMusicVoice& voice) const
{
    return SegmentCue(voice.segment, std::numeric_limits<std::size_t>::max());
}

std::int32_t QanMusicPlayer::Frames(float seconds) const
{
    const float frames = static_cast<float>(m_format.sampleRate) * seconds;
    // Written as a negated range test so that NaN also lands here and becomes 0. Large positive
    // times are capped at 2^30 frames and large negative ones give 0; in range, 0.5 s at 44100 Hz
    // is 22050.
    if (!(frames > -1073741824.0f && frames < 1073741824.0f))
        return frames > 0.0f ? (1 << 30) : 0;
    return static_cast<std::int32_t>(frames);
}

std::int32_t QanMusicPlayer::CountActive() const
{
    std::int32_t count = 0;
    for (const QanMusicVoice& v : voices)
        count += v.Active() && v.segment >= 0;
    return count;
}

// ---------------------------------------------------------------- transitions

void QanMusicPlayer::SetState(std::int32_t state)
{
    if (state < 0 || state >= static_cast<std::int32_t>(m_model.states.size()))
        return;
    targetState = state;
    // The first state has no state to come from, so there is no transition to look up. A target
    // beyond the list uses a default transition.
    if (currentState >= 0) {
        QanMusicTransition transition;
        const auto& list = m_model.transitions[static_cast<std::size_t>(currentState)];
        if (state < static_cast<std::int32_t>(list.size()))
            transition = list[static_cast<std::size_t>(state)];
        pendingRule = transition.rule;
        restart = transition.restart;
    }
    targetPlaylist = m_model.states[static_cast<std::size_t>(state)];
    const QanMusicRule* rule = Rule(pendingRule);
    if (!rule) {
        // Without a rule the next advance, when it comes, changes over.
        if (currentState < 0)
            Advance();
        return;
    }
    const QanMusicVoice& main = voices[kQanMainVoice];
    if (rule->sync != 0) {
        const QanMusicEntry* peeked = m_playlists->PeekEntry(targetPlaylist);
        if (!peeked || !main.Active() || main.segment < 0) {
            Advance();
            return;
        }
        const std::int32_t exit = SegmentCue(main.segment, 2);
        // The time is a frame of the current main segment. With an exit cue at 48000 and a
        // pre-roll of 12000 frames the change is due at 36000, so that the new entry cue meets the
        // old exit cue.
        scheduledAdvance = std::max(exit - (peeked->preRoll ? SegmentCue(peeked->segment, 1) : 0), 0);
        return;
    }
    Advance();
}

// Moves to the next entry, within a playlist or to another state. The pending rule applies just
// when the state really changes. The current and previous fields are updated by Shift at the end,
// because the helpers called before it compare them with the target.
void QanMusicPlayer::Advance()
{
    const bool sameOrFirst = targetState == currentState || currentState < 0;
    const QanMusicRule* rule = sameOrFirst ? nullptr : Rule(pendingRule);
    QanMusicVoice& main = voices[kQanMainVoice];
    if (!rule) {
        const QanMusicEntry* entry = m_playlists->GetEntry(targetPlaylist, 0);
        nextEntry = entry ? *entry : QanMusicEntry{};
        if (!entry) {
            StartMain(nullptr);
            Shift();
            return;
        }
    } else {
        ChooseNext(*rule);
        if (nextEntry.segment < 0) {
            StartMain(rule);
            Shift();
            return;
        }
    }
    const bool overlap = rule ? rule->sync != 0 || rule->fadeOutTime > 0.0f
                              : currentEntry.postRoll != 0 || nextEntry.preRoll != 0;
    if (overlap && main.Active() && main.segment >= 0) {
        // The outgoing slot is emptied into the tail before main moves into it; in the other order
        // the voice still sounding there would be lost.
        if (voices[kQanOutgoingVoice].Active())
            Retire(rule);
        HandOver(rule);
    }
    StartMain(rule);

    scheduledAdvance = -1;
    // In the last pass the following change is planned ahead: early by the next entry's pre-roll,
    // or at the exit cue when this entry has a post-roll. Otherwise it stays at -1 and EndOfPass
    // advances once the frames run out.
    if (main.loopsLeft == 1) {
        const QanMusicEntry* peeked = m_playlists->PeekEntry(targetPlaylist);
        const std::int32_t exit = SegmentCue(main.segment, 2);
        if (peeked && peeked->preRoll)
            scheduledAdvance = std::max(exit - SegmentCue(peeked->segment, 1), 0);
        else if (peeked && nextEntry.postRoll)
            scheduledAdvance = exit;
    }
    Shift();
}

void QanMusicPlayer::Shift()
{
    previousState = currentState;
    currentState = targetState;
    previousPlaylist = currentPlaylist;
    currentPlaylist = targetPlaylist;
    previousEntry = currentEntry;
    currentEntry = nextEntry;
    previousRule = pendingRule;
    activeVoices = CountActive();
}

// Outside a fade the gain field is not meaningful, so such a voice counts as full.
std::int32_t QanMusicPlayer::EffectiveGain(const QanMusicVoice& voice)
{
    return voice.rampLength > 0 ? voice.gain : kFullGain;
}

void QanMusicPlayer::ChooseNext(const QanMusicRule& rule)
{
    QanMusicVoice& main = voices[kQanMainVoice];
    QanMusicVoice& outgoing = voices[kQanOutgoingVoice];
    // True while an earlier change is still under way, with the new main voice quieter than the
    // outgoing one or still short of its entry cue. The older voice is then the one to continue
    // from.
    bool notTakenOver = false;
    if (CountActive() > 1) {
        if (currentEntry.keepPosition == 1)
            notTakenOver = targetState != currentState && EffectiveGain(main) < EffectiveGain(outgoing);
        else if (currentEntry.preRoll)
            notTakenOver = main.framePosition < SegmentCue(main.segment, 1);
    }
    const QanMusicEntry* entry;
    if (rule.kind == 1) {
        if (!notTakenOver) {
            m_playlists->CopyPosition(currentPlaylist, targetPlaylist);
        } else {
            // Back to the segment that was fading out.
            if (currentPlaylist == previousPlaylist)
                m_playlists->Rollback(currentPlaylist);
            m_playlists->CopyPosition(previousPlaylist, targetPlaylist);
            std::swap(main, outgoing);
            // The swap exchanged the roles along with the contents, so they are set again to match
            // the slots.
            main.role = 1;
            outgoing.role = 2;
        }
        entry = m_playlists->GetEntry(targetPlaylist, 1);
        // With no fade-out the older voices are cut at once. State 0 makes CleanUp release their
        // decode buffers after the block.
        if (Frames(rule.fadeOutTime) <= 0) {
            for (QanMusicVoice* v : {&voices[kQanOutgoingVoice], &voices[kQanTailVoice]})
                if (v->Active())
                    v->state = 0;
        }
    } else {
        if (restart) {
            m_playlists->ResetPlaylist(targetPlaylist);
            restart = 0;
        }
        entry = m_playlists->GetEntry(targetPlaylist, 0);
    }
    nextEntry = QanMusicEntry{};
    if (entry) {
        nextEntry = *entry;
        // The rule overrides the entry: kind 1 makes StartMain keep the frame position, and
        // fromStart decides whether the pickup before the entry cue is played.
        nextEntry.keepPosition = rule.kind;
        nextEntry.preRoll = rule.fromStart;
    }
}

// The first cue after the voice's frame from the given list entry on; the
// exit cue when there is none.
std::int32_t QanMusicPlayer::CueAfter(const QanMusicVoice& voice, std::size_t from) const
{
    if (voice.segment >= 0 && voice.segment < static_cast<std::int32_t>(m_model.cues.size())) {
        const std::vector<std::int32_t>& list = m_model.cues[static_cast<std::size_t>(voice.segment)];
        for (std::size_t i = from; i < list.size(); ++i)
            if (list[i] > voice.framePosition)
                return list[i];
    }
    return SegmentCue(voice.segment, 2);
}

void QanMusicPlayer::HandOver(const QanMusicRule* rule)
{
    QanMusicVoice& main = voices[kQanMainVoice];
    QanMusicVoice& outgoing = voices[kQanOutgoingVoice];
    if (outgoing.decodeBuffer >= 0)
        ReleaseDecodeBuffer(outgoing.decodeBuffer);
    const bool fadingIn = main.FadingIn();
    outgoing = main;
    outgoing.role = 2;
    // The buffer went to outgoing with the copy. Unless main gives it up, StartMain would keep it
    // and both voices would decode into one buffer.
    main.decodeBuffer = -1;
    std::int32_t length = rule ? Frames(rule->fadeOutTime) : 0;
    // Without a fade the old segment plays on at full gain to its end, with no further loops. A
    // null rule ends here too, so the code below may use rule freely.
    if (length <= 0) {
        outgoing.ClearRamp();
        outgoing.state = 4;
        outgoing.loopsLeft = 1;
        return;
    }
    outgoing.playTail = rule->playTail;
    std::int32_t reference;
    // The reference is the frame the fade is measured from: the current frame, the next cue, the
    // next cue from list index 3 on, or the exit cue.
    switch (rule->sync) {
    case 0:
        reference = outgoing.framePosition;
        break;
    case 4:
        reference = CueAfter(outgoing, 0);
        break;
    case 5:
        reference = CueAfter(outgoing, 3);
        break;
    default:
        reference = SegmentCue(outgoing.segment, 2);
    }
    const std::int32_t fadeDelay = Frames(rule->fadeOutDelay);
    std::int64_t delay = rule->sync == 0 ? fadeDelay : std::int64_t{reference} - outgoing.framePosition + fadeDelay;
    std::int64_t frames = length;
    // A negative delay means the fade should have begun already, so the missed part is taken off:
    // a delay of -100 with 1000 frames becomes 0 with 900.
    if (delay < 0) {
        frames = std::max<std::int64_t>(frames + delay, 0);
        delay = 0;
    }
    if (rule->sync != 0 || outgoing.loopsLeft == 1) {
        outgoing.state = 4;
        outgoing.loopsLeft = 1;
        const std::int32_t end = outgoing.playTail ? LastCue(outgoing) : SegmentCue(outgoing.segment, 2);
        frames = std::min<std::int64_t>(frames, std::int64_t{end} - reference + 1);
    }
    // A fade that is already over cuts within a frame.
    frames = std::max<std::int64_t>(frames, 1);
    outgoing.delay = Clamp32(delay);
    outgoing.rampLength = outgoing.rampLeft = static_cast<std::int32_t>(frames);
    // A voice caught while fading in starts its fade-out from the level it had reached, which
    // avoids a jump in volume. StartMain has not yet overwritten main.gain at this point.
    outgoing.gain = fadingIn ? main.gain : kFullGain;
    // Integer division drops the remainder: full gain over 1000 frames gives -1073741 a frame and
    // leaves 824 at the end. The fade therefore ends by its frame count, not by its gain.
    outgoing.step = -outgoing.gain / outgoing.rampLength;
}

void QanMusicPlayer::Retire(const QanMusicRule* rule)
{
    QanMusicVoice& tail = voices[kQanTailVoice];
    QanMusicVoice& outgoing = voices[kQanOutgoingVoice];
    if (tail.decodeBuffer >= 0)
        ReleaseDecodeBuffer(tail.decodeBuffer);
    tail = outgoing;
    tail.role = 3;
    tail.state = 4;
    // Ownership of the buffer moves to the tail; HandOver would otherwise release it while the
    // tail still needs it.
    outgoing.decodeBuffer = -1;
    std::int32_t a = outgoing.rampLength;
    if (a <= 0) {
        a = kTailFadeFrames;
        tail.gain = kFullGain;
    }
    if (rule)
        a = Frames(rule->fadeOutTime);
    const std::int32_t end = tail.playTail ? LastCue(tail) : SegmentCue(tail.segment, 2);
    // Frames left up to and including the end frame. The fade is cut to this, and a voice already
    // past its end gets a length of 0.
    const std::int32_t b = end - tail.framePosition + 1;
    const std::int32_t length = std::max(std::min(a, b), 0);
    tail.rampLength = tail.rampLeft = length;
    tail.step = length > 0 ? -tail.gain / length : 0;
}

void QanMusicPlayer::StartMain(const QanMusicRule* rule)
{
    QanMusicVoice& main = voices[kQanMainVoice];
    if (nextEntry.segment < 0) {
        // The playlist has run out: the current segment plays out.
        if (main.Active()) {
            main.state = 4;
            main.loopsLeft = 1;
        }
        scheduledAdvance = -1;
        return;
    }
    // Keeping the position swaps the segment under a running voice: frame, end, loops and state
    // stay, and just the byte position is worked out again.
    const bool keep = nextEntry.keepPosition == 1 && main.Active() && main.segment >= 0;
    main.segment = nextEntry.segment;
    if (keep) {
        main.bytePosition = BytePosition(main.framePosition);
    } else {
        main.startFrame = nextEntry.preRoll ? 0 : SegmentCue(main.segment, 1);
        main.endFrame = std::max(SegmentCue(main.segment, 2), main.startFrame);
        main.loops = main.loopsLeft = std::max(nextEntry.loops, 1);
        main.playTail = nextEntry.postRoll;
        // A sync point passed p frames ago starts the segment p frames in.
        main.framePosition = main.startFrame + (pendingOffset < 0 ? -pendingOffset : 0);
        main.bytePosition = BytePosition(main.framePosition);
        main.state = 3;
        if (pendingOffset < 0)
            pendingOffset = 0;
    }
    main.role = 1;
    // A decode buffer may still hold a block of the former segment, so the next fetch has to
    // decode afresh.
    main.needsPriming = 1;
    if (main.decodeBuffer < 0)
        main.decodeBuffer = AcquireDecodeBuffer();

    std::int64_t fadeIn = rule ? Frames(rule->fadeInTime) : 0;
    if (fadeIn <= 0) {
        main.ClearRamp();
        return;
    }
    std::int64_t delay;
    std::int32_t reference = 0;
    const std::int32_t entryCue = SegmentCue(main.segment, 1);
    if (rule->sync == 0) {
        // The fade-in is placed to end at transitionTime: 2 s with a fade of 0.5 s starts 1.5 s
        // from now.
        delay = Frames(rule->transitionTime - rule->fadeInTime);
        reference = keep ? main.framePosition : nextEntry.preRoll ? 0 : entryCue;
    } else if (rule->sync == 6 && !keep) {
        // The fade is lined up with the entry cue. For a pre-roll of 12000 frames, a fade of 4800,
        // and transition time and offset of 0, the delay is 7200, so full gain is reached at the
        // cue.
        delay = std::int64_t{Frames(rule->transitionTime)} - fadeIn + pendingOffset +
                (nextEntry.preRoll ? entryCue : 0);
        reference = nextEntry.preRoll ? 0 : entryCue;
    } else {
        delay = main.delay;
    }
    if (delay < 0) {
        fadeIn = std::max<std::int64_t>(fadeIn + delay, 0);
        delay = 0;
    }
    if (main.loopsLeft == 1) {
        const std::int32_t end = rule->playTail ? LastCue(main) : SegmentCue(main.segment, 2);
        fadeIn = std::min<std::int64_t>(fadeIn, std::int64_t{end} - reference + 1);
    }
    if (fadeIn <= 0) {
        main.ClearRamp();
        return;
    }
    main.delay = Clamp32(delay);
    main.rampLength = main.rampLeft = static_cast<std::int32_t>(fadeIn);
    main.step = kFullGain / main.rampLength;
    main.gain = 0;
}

// ---------------------------------------------------------------- reading

void QanMusicPlayer::SeekVoice(QanMusicVoice& voice, std::int32_t frame)
{
    voice.framePosition = frame;
    voice.bytePosition = BytePosition(frame);
    voice.needsPriming = 1;
}

// Runs when a voice has passed its end frame and decides whether it plays its tail, loops, changes
// over or stops. The position is tested again after that, since a longer tail or a newly started
// segment puts it back in range.
void QanMusicPlayer::EndOfPass(QanMusicVoice& voice)
{
    if (voice.loopsLeft > 0)
        --voice.loopsLeft;
    // Later passes skip the pickup before the entry cue.
    if (voice.loops > 1 && voice.loopsLeft == voice.loops - 1)
        voice.startFrame = SegmentCue(voice.segment, 1);
    if (voice.loopsLeft == 0) {
        if (voice.playTail) {
            voice.endFrame = std::max(voice.endFrame, LastCue(voice));
            voice.playTail = 0;
        }
        // Advance rewrites the main slot, and voice refers to that slot, so the lines below see
        // the new segment and ReadVoice carries on with it in the same block.
        if (voice.role == 1)
            Advance();
    }
    if (voice.framePosition > voice.endFrame) {
        if (voice.state == 3 && voice.loopsLeft > 0)
            SeekVoice(voice, voice.startFrame);
        else
            voice.state = 1;
    }
}

std::int32_t QanMusicPlayer::ReadVoice(std::int16_t* out, std::int32_t frames, QanMusicVoice& voice)
{
    const std::int32_t channels = m_format.channels;
    std::int32_t produced = 0;
    while (voice.Active() && voice.segment >= 0) {
        // Tested before the check for a full block, so a pass that ends exactly with the block is
        // finished in this call and not in the next.
        if (voice.framePosition > voice.endFrame) {
            EndOfPass(voice);
            continue;
        }
        if (produced >= frames)
            break;
        const std::int32_t want = std::min(frames - produced, voice.endFrame + 1 - voice.framePosition);
        const std::int32_t got = Fetch(voice, out ? out + static_cast<std::ptrdiff_t>(produced) * channels : nullptr, want);
        if (got <= 0) {
            voice.state = 1;
            break;
        }
        produced += got;
    }
    // A tail voice lasts for a single block; AddVoice shortens its fade to match.
    if (voice.role == 3)
        voice.state = 1;
    return produced;
}

std::int32_t QanMusicPlayer::ReadMain(std::int16_t* out, std::int32_t frames)
{
    std::int32_t silence = 0;
    // A positive offset is the number of frames before the sync point in this block. The new
    // segment starts after that much silence, which counts towards the frames returned.
    if (pendingOffset > 0) {
        silence = std::min(pendingOffset, frames);
        if (out)
            std::memset(out, 0, static_cast<std::size_t>(silence) * m_format.channels * 2);
        pendingOffset = 0;
    }
    QanMusicVoice& main = voices[kQanMainVoice];
    if (!main.Active() || main.segment < 0)
        return silence;
    return silence +
           ReadVoice(out ? out + static_cast<std::ptrdiff_t>(silence) * m_format.channels : nullptr, frames - silence,
                     main);
}

void QanMusicPlayer::AddVoice(std::int32_t* mix, const std::int16_t* samples, std::int32_t frames,
                              QanMusicVoice& voice)
{
    const std::int32_t channels = m_format.channels;
    const bool fadingOut = voice.role != 1;
    auto addFull = [&](std::int32_t from, std::int32_t to) {
        if (mix)
            for (std::int32_t i = from * channels; i < to * channels; ++i)
                mix[i] += samples[i];
    };
    std::int32_t at = 0;
    if (voice.rampLength > 0) {
        // During the delay an outgoing or tail voice still sounds at full level, while the main
        // voice is not yet heard although its frames are used up.
        if (voice.delay > 0) {
            const std::int32_t d = std::min(voice.delay, frames);
            if (fadingOut)
                addFull(0, d);
            voice.delay -= d;
            at = d;
        }
        if (at < frames && voice.rampLeft > 0) {
            const std::int32_t left = frames - at;
            // A tail voice reaches silence within this block.
            if (voice.role == 3 && voice.rampLeft > left) {
                voice.step = -voice.gain / left;
                voice.rampLeft = left;
            }
            const std::int32_t n = std::min(voice.rampLeft, left);
            if (mix) {
                for (std::int32_t f = at; f < at + n; ++f) {
                    // Shifting by 15 turns full gain into 32768, so the product with a 16-bit
                    // sample fits 32 bits. At half gain g is 16384, and a sample of 10000 becomes
                    // 163840000 >> 15 = 5000.
                    const std::int32_t g = voice.gain >> 15;
                    for (std::int32_t c = 0; c < channels; ++c) {
                        const std::int32_t i = f * channels + c;
                        mix[i] += (g * samples[i]) >> 15;
                    }
                    voice.gain += voice.step;
                }
            } else {
                // Skipping moves the gain as far as the loop would, so a fade continues at the
                // right level after a rewind.
                voice.gain += voice.step * n;
            }
            voice.rampLeft -= n;
            at += n;
        }
        // Once its fade is done, an outgoing or tail voice stops and its remaining samples are
        // dropped. The main voice falls through and adds the rest of the block at full gain.
        if (voice.rampLeft == 0 && voice.delay == 0) {
            voice.ClearRamp();
            if (fadingOut) {
                voice.state = 1;
                return;
            }
        }
    }
    addFull(at, frames);
}

// The output buffer doubles as scratch space for each voice's samples, which are summed in m_mix
// and written back clamped. A null output advances the voices without summing.
std::int32_t QanMusicPlayer::Mix(std::int16_t* out, std::int32_t frames)
{
    const std::size_t samples = static_cast<std::size_t>(frames) * m_format.channels;
    std::int32_t* mix = nullptr;
    if (out) {
        if (m_mix.size() < samples)
            m_mix.resize(samples);
        std::fill(m_mix.begin(), m_mix.begin() + static_cast<std::ptrdiff_t>(samples), 0);
        mix = m_mix.data();
    }
    std::int32_t others = 0;
    // These voices are read before main because reading main can call Advance, which shifts the
    // slots. Read afterwards, a voice just handed over would be advanced a second time in this
    // block.
    for (const int index : {kQanTailVoice, kQanOutgoingVoice}) {
        QanMusicVoice& v = voices[index];
        if (!v.Active() || v.segment < 0)
            continue;
        const std::int32_t got = ReadVoice(out, frames, v);
        AddVoice(mix, out, got, v);
        others = std::max(others, got);
    }
    std::int32_t mainFrames = 0;
    QanMusicVoice& main = voices[kQanMainVoice];
    if ((main.Active() && main.segment >= 0) || pendingOffset > 0) {
        mainFrames = ReadMain(out, frames);
        AddVoice(mix, out, mainFrames, main);
    }
    const std::int32_t total = std::max(mainFrames, others);
    if (out)
        for (std::size_t i = 0; i < static_cast<std::size_t>(total) * m_format.channels; ++i)
            out[i] = static_cast<std::int16_t>(std::clamp(mix[i], -32768, 32767));
    return total;
}

void QanMusicPlayer::TakeScheduledAdvance(std::int32_t frames)
{
    const QanMusicVoice& main = voices[kQanMainVoice];
    if (scheduledAdvance < 0 || !main.Active() || main.segment < 0 ||
        std::int64_t{main.framePosition} + frames <= scheduledAdvance)
        return;
    // With main at 35500, a change due at 36000 and a block of 1024 frames, the offset is 500 and
    // the new segment starts 500 frames in. A negative offset means the frame has already passed.
    pendingOffset = scheduledAdvance - main.framePosition;
    // Cleared first, because Advance may set the time of the following change.
    scheduledAdvance = -1;
    Advance();
}

void QanMusicPlayer::CleanUp()
{
    for (QanMusicVoice& v : voices) {
        if (v.state != 0 && v.state != 1)
            continue;
        if (v.decodeBuffer >= 0)
            ReleaseDecodeBuffer(v.decodeBuffer);
        if (v.role == 1)
            playing = 0;
        const std::int32_t role = v.role;
        v = QanMusicVoice{};
        v.role = role;
    }
    activeVoices = CountActive();
}

std::int32_t QanMusicPlayer::Process(std::int16_t* out, std::int32_t frames)
{
    TakeScheduledAdvance(frames);
    const QanMusicVoice& main = voices[kQanMainVoice];
    const std::int32_t active = CountActive();
    std::int32_t produced = 0;
    // A lone main voice without a fade is read straight into the output, with no summing or
    // clamping.
    if (active == 1 && main.Active() && main.segment >= 0 && main.rampLength == 0)
        produced = ReadMain(out, frames);
    else if (active > 0)
        produced = Mix(out, frames);
    pendingOffset = 0;
    CleanUp();
    return produced;
}

std::int32_t QanMusicPlayer::Read(void* buffer, std::int32_t bytes)
{
    const std::int32_t frameBytes = 2 * m_format.channels;
    if (!buffer || bytes < frameBytes)
        return 0;
    return Process(static_cast<std::int16_t*>(buffer), bytes / frameBytes) * frameBytes;
}

std::int32_t QanMusicPlayer::Skip(std::int32_t bytes)
{
    // In pieces, so that scheduled advances are taken close to their frame.
    constexpr std::int32_t kPiece = 1024;
    const std::int32_t frameBytes = 2 * m_format.channels;
    std::int32_t left = bytes / frameBytes;
    std::int32_t skipped = 0;
    while (left > 0) {
        const std::int32_t got = Process(nullptr, std::min(left, kPiece));
        if (got <= 0)
            break;
        skipped += got;
        left -= got;
    }
    return skipped * frameBytes;
}

// Copies the base play state and the playlist positions. The output format, the model and the
// reader are not part of a snapshot.
void QanMusicPlayer::Save(QanMusicSnapshot& snapshot) const
{
    snapshot.m_state = *this;
    snapshot.m_playlists.CopyState(*m_playlists);
}

void QanMusicPlayer::Restore(const QanMusicSnapshot& snapshot)
{
    static_cast<QanMusicPlayState&>(*this) = snapshot.m_state;
    m_playlists->CopyState(snapshot.m_playlists);
}

// ---------------------------------------------------------------- PCM

bool QanMusicPlayerPcm::HasFormat() const
{
    return m_format.channels > 0 && m_format.blockAlign == 2 * m_format.channels;
}

std::int32_t QanMusicPlayerPcm::Fetch(QanMusicVoice& voice, std::int16_t* out, std::int32_t frames)
{
    const QanMusicSegment& segment = m_model.segments[static_cast<std::size_t>(voice.segment)];
    const std::int32_t frameBytes = m_format.blockAlign;
    // The segment ends at its stated length or where its data runs out, whichever comes first.
    const std::int64_t available =
        std::min<std::int64_t>(segment.length, std::max(segment.dataSize, 0) / frameBytes) - voice.framePosition;
    if (voice.framePosition < 0 || available <= 0)
        return 0;
    std::int32_t n = static_cast<std::int32_t>(std::min<std::int64_t>(frames, available));
    if (out) {
        // The voices share one reader, so its position may have been left anywhere by another
        // voice. Skipping needs no reading and just moves the counters.
        if (!SeekTo(m_reader, AbsoluteOffset(m_model, segment, voice.bytePosition)))
            return 0;
        n = std::max(m_reader->Read(out, n * frameBytes), 0) / frameBytes;
    }
    voice.framePosition += n;
    voice.bytePosition = BytePosition(voice.framePosition);
    return n;
}

// ---------------------------------------------------------------- IMA ADPCM

QanMusicPlayerAdpcm::QanMusicPlayerAdpcm(const QanMusicModel& model, QanPlaylistSet* playlists,
                                         QanStreamReader* reader)
    : QanMusicPlayer(model, playlists, reader),
      m_samplesPerBlock(QanImaSamplesPerBlock(model.format.blockAlign, model.format.channels))
{
    if (m_samplesPerBlock == 0)
        return;
    m_block.resize(model.format.blockAlign);
    for (DecodeBuffer& b : m_buffers)
        b.frames.resize(static_cast<std::size_t>(m_samplesPerBlock) * model.format.channels);
}

void QanMusicPlayerAdpcm::Reset()
{
    // The buffers are freed here because the base reset forgets which voice held which one.
    for (DecodeBuffer& b : m_buffers)
        b.decoded = b.consumed = b.inUse = 0;
    QanMusicPlayer::Reset();
}

std::int32_t QanMusicPlayerAdpcm::AcquireDecodeBuffer()
{
    for (std::int32_t i = 0; i < 3; ++i) {
        if (!m_buffers[i].inUse) {
            m_buffers[i].inUse = 1;
            m_buffers[i].decoded = m_buffers[i].consumed = 0;
            return i;
        }
    }
    // Fetch lets a voice that gets no buffer play silence.
    return -1;
}

void QanMusicPlayerAdpcm::ReleaseDecodeBuffer(std::int32_t index)
{
    if (index < 0 || index > 2)
        return;
    m_buffers[index].inUse = 0;
    m_buffers[index].decoded = m_buffers[index].consumed = 0;
}

std::int64_t QanMusicPlayerAdpcm::SegmentFrames(const QanMusicSegment& segment) const
{
    const std::int64_t size = std::max(segment.dataSize, 0);
    // A partial last block counts as a whole one: 5000 bytes in blocks of 2048 make 3. This is an
    // upper bound, and the decoded count in Prime settles the real end.
    const std::int64_t blocks = (size + m_format.blockAlign - 1) / m_format.blockAlign;
    return std::min<std::int64_t>(segment.length, blocks * m_samplesPerBlock);
}

// Decodes the block that contains the voice's frame and sets the read position inside it: frame
// 2500 with 1000 frames per block gives block 2 and position 500. False means there is no frame to
// play there, which ends the voice.
bool QanMusicPlayerAdpcm::Prime(QanMusicVoice& voice, DecodeBuffer& buffer)
{
    const QanMusicSegment& segment = m_model.segments[static_cast<std::size_t>(voice.segment)];
    const std::int32_t block = voice.framePosition / m_samplesPerBlock;
    const std::int64_t start = std::int64_t{block} * m_format.blockAlign;
    const std::int64_t bytes = std::min<std::int64_t>(m_format.blockAlign, std::int64_t{segment.dataSize} - start);
    buffer.decoded = buffer.consumed = 0;
    voice.needsPriming = 0;
    if (bytes <= 0 || !SeekTo(m_reader, AbsoluteOffset(m_model, segment, start)))
        return false;
    const std::int32_t got = std::max(m_reader->Read(m_block.data(), static_cast<std::int32_t>(bytes)), 0);
    const std::int32_t frames = QanImaDecodeBlock(m_block.data(), got, m_format.channels, buffer.frames.data());
    buffer.decoded = static_cast<std::int32_t>(
        std::min<std::int64_t>(frames, SegmentFrames(segment) - std::int64_t{block} * m_samplesPerBlock));
    buffer.consumed = voice.framePosition % m_samplesPerBlock;
    return buffer.consumed < buffer.decoded;
}

std::int32_t QanMusicPlayerAdpcm::Fetch(QanMusicVoice& voice, std::int16_t* out, std::int32_t frames)
{
    const QanMusicSegment& segment = m_model.segments[static_cast<std::size_t>(voice.segment)];
    const std::int64_t limit = SegmentFrames(segment);
    const std::int32_t channels = m_format.channels;
    std::int32_t done = 0;
    while (done < frames && voice.framePosition >= 0 && voice.framePosition < limit) {
        // Stopping at the block boundary keeps the frame position in step with the consumed count.
        std::int32_t n = std::min({frames - done, m_samplesPerBlock - voice.framePosition % m_samplesPerBlock,
                                   static_cast<std::int32_t>(limit - voice.framePosition)});
        std::int16_t* to = out ? out + static_cast<std::ptrdiff_t>(done) * channels : nullptr;
        if (!out) {
            // Skipping counts frames; the block is decoded when read again.
            voice.needsPriming = 1;
        } else if (voice.decodeBuffer < 0) {
            // A voice without a decode buffer plays silence.
            std::memset(to, 0, static_cast<std::size_t>(n) * channels * 2);
        } else {
            DecodeBuffer& b = m_buffers[voice.decodeBuffer];
            // An exhausted buffer means the frame position stands at the next block, so Prime
            // loads that one.
            if ((voice.needsPriming || b.consumed >= b.decoded) && !Prime(voice, b))
                break;
            n = std::min(n, b.decoded - b.consumed);
            std::memcpy(to, b.frames.data() + static_cast<std::ptrdiff_t>(b.consumed) * channels,
                        static_cast<std::size_t>(n) * channels * 2);
            b.consumed += n;
        }
        voice.framePosition += n;
        done += n;
    }
    voice.bytePosition = BytePosition(voice.framePosition);
    return done;
}

void QanMusicPlayerAdpcm::Save(QanMusicSnapshot& snapshot) const
{
    QanMusicPlayer::Save(snapshot);
    // Only the claims on the buffers are saved, not their decoded samples, because Restore has the
    // blocks decoded again.
    for (int i = 0; i < 3; ++i)
        snapshot.m_buffersInUse[i] = m_buffers[i].inUse;
}

void QanMusicPlayerAdpcm::Restore(const QanMusicSnapshot& snapshot)
{
    QanMusicPlayer::Restore(snapshot);
    for (int i = 0; i < 3; ++i) {
        // The restored voices carry their old buffer indices, so the claims must match them, or a
        // new voice could acquire a buffer already in use.
        m_buffers[i].inUse = snapshot.m_buffersInUse[i];
        m_buffers[i].decoded = m_buffers[i].consumed = 0;
    }
    // Every playing voice decodes its block again before it is read.
    for (QanMusicVoice& v : voices)
        if (v.Active())
            v.needsPriming = 1;
}
