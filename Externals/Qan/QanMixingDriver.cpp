// The software mixer: every playing voice's queued 16-bit data, with its
// gain, 3D gains (distance, cone, equal-power pan), Doppler shift and pitch
// by linear-interpolation resampling, summed in Q14 into a 32-bit
// accumulator and saturated into 16-bit stereo frames.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "QanFixedPoint.h"
#include "qan/QanDriver.h"

namespace {

using Vec3 = const float (&)[3];

float Dot(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

float Length(const float* a)
{
    return std::sqrt(Dot(a, a));
}

// The vector from the source to the listener (the negated position for a
// source placed relative to the listener).
void SourceToListener(const float* listener, const float* source, bool relative, float* out)
{
    for (int i = 0; i < 3; ++i)
        out[i] = relative ? -source[i] : listener[i] - source[i];
}

// Models 1 and 2 are inverse, 3 and 4 linear, 5 and 6 exponential; the even one of each pair first
// holds the distance between ref and max. Other model numbers switch attenuation off. Model 2 with
// ref 1 and rolloff 1 gives 1 / (1 + 3) = 0.25 at distance 4.
double DistanceGain(std::int32_t model, float d, float ref, float max, float rolloff)
{
    const bool clamped = model == 2 || model == 4 || model == 6;
    if (clamped) {
        if (d < ref)
            d = ref;
        // Tested last, so max wins if it is below ref.
        if (d > max)
            d = max;
    }
    switch (model) {
    case 1:
    case 2: {
        const float denominator = ref + rolloff * (d - ref);
        // Without clamping, d may lie below ref and turn the denominator negative: ref 1, rolloff
        // 3 and d 0.5 give -0.5, and the gain is then 1.0.
        return denominator > 0.0f ? ref / denominator : 1.0;
    }
    case 3:
    case 4: {
        // The negated test also catches NaN, and it keeps a zero or negative range out of the
        // division.
        if (!(max - ref > 0.0f))
            return 1.0;
        // With ref 2, max 10 and rolloff 1, distance 6 gives 1 - 4 / 8 = 0.5. Beyond the end of
        // the slope the gain stops at 0.
        const float value = 1.0f - rolloff * (d - ref) / (max - ref);
        return value < 0.0f ? 0.0 : value;
    }
    case 5:
    case 6:
        // A ref of 0 would divide by zero. With ref 2 and rolloff 1, distance 8 gives 1 / 4.
        if (rolloff > 0.0f && ref > 0.0f)
            return std::pow(static_cast<double>(d / ref), static_cast<double>(-rolloff));
        return 1.0;
    default:
        return 1.0;
    }
}

// Running gains of one block: a ramp from the applied gains to the targets
// over the first rampLength frames, then a hold, and a fade to silence from
// fadeStart over fadeLength frames.
struct GainRamp {
    // Running gains in Q14, where 16384 is 1.0.
    std::int32_t left = 0, right = 0;
    std::int32_t stepLeft = 0, stepRight = 0;
    // TargetGains has to fill these before StartRamp, which derives the steps from them.
    std::int32_t targetLeft = 0, targetRight = 0;
    std::int32_t rampLength = 0;
    std::int32_t fadeStart = 0;
    std::int32_t fadeLength = 0;
    bool fades = false;

    // The steps stay set when the ramp is over, because Advance stops applying them by frame
    // index. So this usually stays true to the end of the block, and only Restart can clear the
    // steps earlier.
    bool Moving() const { return stepLeft != 0 || stepRight != 0 || fades; }

    // Gains for output frame i, updated before the frame is mixed.
    void Advance(std::int32_t i)
    {
        // The fade replaces the ramp's steps. Integer division drops the remainder, so a little
        // gain can be left at the end: 16384 over 100 frames steps by -163 and stops at 84.
        if (fades && i == fadeStart) {
            const std::int32_t length = std::max(fadeLength, 1);
            stepLeft = -std::abs(left / length);
            stepRight = -std::abs(right / length);
            left += stepLeft;
            right += stepRight;
        } else if (i < rampLength || (fades && i > fadeStart)) {
            left += stepLeft;
            right += stepRight;
        }
    }

    // Moving on to the next queued buffer while a ramp or the fade runs:
    // the running gains restart from the targets. Inside the ramp-in they
    // hold there (its steps would carry them past the targets); a fade goes
    // on down from them at its own step.
    void Restart(std::int32_t i)
    {
        left = targetLeft;
        right = targetRight;
        if (i < rampLength) {
            stepLeft = 0;
            stepRight = 0;
        }
    }
};

// Sets up the ramp for a block of frames with its end fade.
void StartRamp(GainRamp& ramp, bool& rampStarted, std::int32_t appliedLeft, std::int32_t appliedRight,
               std::int32_t rampFrames, std::int32_t frames, std::int32_t fadeStart, std::int32_t fadeLength)
{
    ramp.fadeStart = fadeStart;
    ramp.fadeLength = fadeLength;
    // EndFade gives frames + 1 when no fade is due, which makes this false.
    ramp.fades = fadeStart <= frames;
    // The ramp is over by fadeStart at the latest, so the two never overlap.
    ramp.rampLength = fadeStart < rampFrames ? fadeStart : std::min(frames, rampFrames);
    // The first block of a voice has no earlier gain to ramp from and starts at the targets. It
    // can still fade out, as fades is already set.
    if (!rampStarted) {
        rampStarted = true;
        ramp.left = ramp.targetLeft;
        ramp.right = ramp.targetRight;
        ramp.stepLeft = 0;
        ramp.stepRight = 0;
        return;
    }
    ramp.left = appliedLeft;
    ramp.right = appliedRight;
    if (ramp.rampLength > 0) {
        // The division truncates. From 0 to 1000 over 64 frames the step is 15 and the ramp ends
        // at 960, but the mixers store the target as the applied gain, so the next block starts
        // from 1000. A difference of 50 gives step 0, and this block keeps the old gain.
        ramp.stepLeft = (ramp.targetLeft - appliedLeft) / ramp.rampLength;
        ramp.stepRight = (ramp.targetRight - appliedRight) / ramp.rampLength;
    } else {
        ramp.stepLeft = 0;
        ramp.stepRight = 0;
    }
}

// Fade of the last frames when only available of frames remain.
void EndFade(std::int32_t available, std::int32_t frames, std::int32_t rampFrames, std::int32_t& fadeStart,
             std::int32_t& fadeLength)
{
    if (available >= frames) {
        fadeStart = frames + 1;
        fadeLength = 0;
        return;
    }
    // With 300 frames available, a 64-frame ramp and a 512-frame block, the fade covers frames 236
    // to 299. With only 40 available it starts at 0 and takes 40 frames.
    fadeStart = available - rampFrames;
    fadeLength = rampFrames;
    if (fadeStart < 0) {
        fadeStart = 0;
        fadeLength = available;
    }
}

// The index counts 16-bit samples, not frames, so stereo frame j has its right sample at 2 * j +
// 1. memcpy makes the read valid for bytes that are not aligned to 16 bits.
inline std::int16_t Sample(const std::uint8_t* bytes, std::int32_t index)
{
    std::int16_t s;
    std::memcpy(&s, bytes + static_cast<std::size_t>(index) * 2, 2);
    return s;
}

// n output frames interpolated linearly from the gathered frames at s,
// starting at Q14 position p and moving by step per frame.
template <bool Stereo, bool Moving>
void Interpolate(const std::uint8_t* s, std::int32_t* a, std::int32_t n, std::int64_t p, std::int32_t step,
                 GainRamp& ramp)
{
    // Held gains live in locals: the accumulator's stores cannot alias them.
    std::int32_t gl = ramp.left;
    std::int32_t gr = ramp.right;
    for (std::int32_t i = 0; i < n; ++i) {
        // Moving is a template argument, so the version for held gains does no gain work in its
        // loop.
        if (Moving) {
            ramp.Advance(i);
            gl = ramp.left;
            gr = ramp.right;
        }
        // The upper bits give the frame and the lower 14 the fraction towards the next one: p =
        // 24576 is frame 1 with f = 8192, so samples 100 and 200 give 150. Frame k + 1 is read as
        // well, which is why Gather may add a look-ahead frame.
        const std::int32_t k = static_cast<std::int32_t>(p >> 14);
        const std::int32_t f = static_cast<std::int32_t>(p & 16383);
        if (Stereo) {
            // Two samples differ by at most 65535 and f is at most 16383, so the products below
            // fit in 32 bits.
            const std::int32_t l0 = Sample(s, 2 * k), l1 = Sample(s, 2 * k + 2);
            const std::int32_t r0 = Sample(s, 2 * k + 1), r1 = Sample(s, 2 * k + 3);
            // TargetGains gives a stereo source the same gain on both sides, so the left one
            // serves both channels.
            qanfixed::MixInto(a[2 * i], (l0 + (((l1 - l0) * f) >> 14)), gl);
            qanfixed::MixInto(a[2 * i + 1], (r0 + (((r1 - r0) * f) >> 14)), gl);
        } else {
            const std::int32_t s0 = Sample(s, k), s1 = Sample(s, k + 1);
            const std::int32_t v = s0 + (((s1 - s0) * f) >> 14);
            qanfixed::MixInto(a[2 * i], v, gl);
            qanfixed::MixInto(a[2 * i + 1], v, gr);
        }
        p += step;
    }
}

} // namespace

QanMixingDriver::QanMixingDriver() = default;

QanMixingDriver::~QanMixingDriver()
{
    m_mutex.Lock();
    FreeScratch();
    // The list holds plain pointers, so clearing it deletes no source; DestroySource does that.
    m_sources.clear();
    m_mutex.Unlock();
}

// Zeroing the capacities along with the pointers makes the next block allocate again. The caller
// holds m_mutex, because a running mix uses both buffers.
void QanMixingDriver::FreeScratch()
{
    QanFree(m_gather);
    m_gather = nullptr;
    m_gatherCapacity = 0;
    QanFree(m_accumulator);
    m_accumulator = nullptr;
    m_accumulatorCapacity = 0;
}

void QanMixingDriver::Init(int)
{
    m_mutex.Lock();
    FreeScratch();
    m_mutex.Unlock();
}

bool QanMixingDriver::IsOutputOpen()
{
    m_mutex.Lock();
    const bool open = m_outputOpen;
    m_mutex.Unlock();
    return open;
}

// The type decides how much is read from values: one float for 0 and 1, one 32-bit integer for 2,
// three floats for 3 and 4, and six for 5, forward before up. A null pointer or an unknown type
// changes nothing.
void QanMixingDriver::SetListenerParameter(int type, const void* values)
{
    if (!values)
        return;
    const float* f = static_cast<const float*>(values);
    m_mutex.Lock();
    switch (type) {
    case 0: m_listener.dopplerFactor = f[0]; break;
    case 1: m_listener.speedOfSound = f[0]; break;
    // The model is an integer behind the untyped pointer, so its bits are copied instead of
    // converting a float.
    case 2: std::memcpy(&m_listener.distanceModel, values, sizeof(std::int32_t)); break;
    case 3: std::memcpy(m_listener.position, f, sizeof(m_listener.position)); break;
    case 4: std::memcpy(m_listener.velocity, f, sizeof(m_listener.velocity)); break;
    case 5:
        std::memcpy(m_listener.forward, f, sizeof(m_listener.forward));
        std::memcpy(m_listener.up, f + 3, sizeof(m_listener.up));
        break;
    default: break;
    }
    m_mutex.Unlock();
}

void QanMixingDriver::DestroySource(QanSource* source)
{
    if (!source)
        return;
    // FillBuffer holds the same mutex for a whole block, so the mixer cannot be reading the source
    // while it is deleted. A source that is not in the list is deleted too.
    m_mutex.Lock();
    auto found = std::find(m_sources.begin(), m_sources.end(), source);
    if (found != m_sources.end())
        m_sources.erase(found);
    delete source;
    m_mutex.Unlock();
}

// Sources add into the 32-bit accumulator one after another, and only the sum is cut to 16 bits.
// The destination needs room for frames * 2 samples; it is left untouched when the output is
// closed, an argument is unusable or the accumulator cannot be allocated. The lock order is
// m_mutex first, then a source's own mutex in MixSource, and code taking both must keep to it.
void QanMixingDriver::FillBuffer(std::int16_t* destination, std::int32_t frames)
{
    m_mutex.Lock();
    if (!m_outputOpen || frames <= 0 || !destination) {
        m_mutex.Unlock();
        return;
    }
    m_snapshot = m_listener;
    // Dividing by the factor makes the Doppler effect stronger as the factor grows: speed 340 with
    // factor 2 acts like a speed of sound of 170.
    m_soundSpeedRatio = m_snapshot.dopplerFactor > 0.0f ? m_snapshot.speedOfSound / m_snapshot.dopplerFactor
                                                        : m_snapshot.speedOfSound;
    // The buffer only grows here. A frame takes 8 bytes, one 32-bit sum for each side.
    if (m_accumulatorCapacity < frames) {
        QanFree(m_accumulator);
        m_accumulator = static_cast<std::int32_t*>(QanAllocBuffer(static_cast<std::size_t>(frames) * 8));
        m_accumulatorCapacity = m_accumulator ? frames : 0;
        if (!m_accumulator) {
            m_mutex.Unlock();
            return;
        }
    }
    std::memset(m_accumulator, 0, static_cast<std::size_t>(frames) * 8);
    for (QanDriverSource* source : m_sources)
        MixSource(*source, frames);
    const std::int32_t samples = frames * 2;
    // Clipping the sum and not the single voices lets loud voices cancel out: 40000 and -10000 are
    // stored as 30000.
    for (std::int32_t i = 0; i < samples; ++i)
        destination[i] = static_cast<std::int16_t>(std::clamp(m_accumulator[i], -32768, 32767));
    m_mutex.Unlock();
}

// Returns the pitch factor in Q14. The vector u points from source to listener, so a positive vs
// means the source comes closer and a positive vl means the listener moves away. Neither is
// divided by the length of u; h carries that length instead, and it cancels out in the ratio (h -
// vl) / (h - vs).
std::int32_t QanMixingDriver::ComputeDoppler(const QanDriverSource& source) const
{
    if (!(m_snapshot.dopplerFactor > 0.0f))
        return 16384;
    const bool relative = source.m_relative != 0;
    float u[3];
    SourceToListener(m_snapshot.position, source.m_position, relative, u);
    // A source placed relative to the listener moves along with it, so the listener's velocity
    // does not count.
    const float vl = relative ? 0.0f : Dot(u, m_snapshot.velocity);
    const float vs = Dot(u, source.m_velocity);
    const float h = Length(u) * m_soundSpeedRatio;
    // True for a source approaching at the speed of sound or faster, and for one at the listener's
    // own position, where h and vs are both 0. The pitch then stays unchanged.
    if (h - vs <= 0.0f)
        return 16384;
    // At distance 10 with speed of sound 340, a source approaching at 34 has h = 3400 and vs =
    // 340, so r = 340 / 3060 + 1 = 1.111, or 18204 in Q14. The min keeps a listener faster than
    // sound from making the ratio negative.
    const float r = (vs - std::min(h, vl)) / (h - vs) + 1.0f;
    if (std::isnan(r))
        return 16384;
    // The fixed results are the limits in Q14, rounded down: 2.9 * 16384 is 47513 and 0.001 *
    // 16384 is 16.
    if (r > 2.9f)
        return 47513;
    if (r < 0.001f)
        return 16;
    return static_cast<std::int32_t>(r * 16384.0f);
}

void QanMixingDriver::TargetGains(QanDriverSource& source, std::int32_t& left, std::int32_t& right)
{
    // Distance, cone and pan apply to mono sources only; anything else plays at its own gain on
    // both sides.
    if (source.m_format.channels != 1) {
        left = right = source.m_gain;
        return;
    }
    const bool relative = source.m_relative != 0;
    const float* lp = m_snapshot.position;
    const float* sp = source.m_position;

    // Distance.
    float offset[3];
    for (int i = 0; i < 3; ++i)
        offset[i] = relative ? sp[i] : sp[i] - lp[i];
    const float d = Length(offset);
    // Closer than the reference distance the inverse and exponent models
    // give more than 1.0.
    const std::int32_t distance = qanfixed::ToQ14(DistanceGain(
        m_snapshot.distanceModel, d, source.m_referenceDistance, source.m_maxDistance, source.m_rolloff));

    // Cone.
    double cone = 1.0;
    const float* dir = source.m_direction;
    // A full 360-degree cone or a zero direction means the source sounds the same all round.
    if (source.m_coneInner < 360.0f && !(dir[0] == 0.0f && dir[1] == 0.0f && dir[2] == 0.0f)) {
        float u[3];
        SourceToListener(lp, sp, relative, u);
        const float k = Dot(u, dir);
        // Rounding may put the cosine's square a little above 1.
        const float cosine2 = std::min(1.0f, k * k / (Dot(u, u) * Dot(dir, dir)));
        // The root is never negative, so acos covers only 0 to 90 degrees, and the sign of k
        // extends that to 180. With source and listener at one point the division above gives NaN,
        // which min turns into 1, so theta is 0.
        float theta = std::acos(std::sqrt(cosine2)) * 180.0f / 3.14159265358979f;
        if (k < 0.0f)
            theta = 180.0f - theta;
        // Cone angles are full widths, so theta is compared with their halves. With inner 90,
        // outer 180 and outer gain 0.5, an angle of 67.5 gives (22.5 + 0.5 * 22.5) / 45 = 0.75.
        const float inner = source.m_coneInner * 0.5f;
        const float outer = source.m_coneOuter * 0.5f;
        if (theta <= inner)
            cone = 1.0;
        else if (theta >= outer)
            cone = source.m_coneOuterGain;
        else if (outer - inner > 0.0f)
            cone = ((outer - theta) + source.m_coneOuterGain * (theta - inner)) / (outer - inner);
        else
            cone = 1.0;
    }
    const std::int32_t coneQ14 = qanfixed::ToQ14(cone);

    // Equal-power pan.
    float a = 0.5f;
    // The pan value a goes from 0 at hard left to 1 at hard right. A relative source pans by its
    // own x coordinate, whatever way the listener faces.
    if (relative) {
        const float length = Length(sp);
        if (length > 0.0f)
            a = (sp[0] / length + 1.0f) * 0.5f;
    } else {
        const float* f = m_snapshot.forward;
        const float* up = m_snapshot.up;
        // The cross product of forward and up points to the listener's right: (0, 0, -1) and (0,
        // 1, 0) give (1, 0, 0). If the two are parallel or zero there is no right side, and the
        // pan stays centred.
        const float rightAxis[3] = {f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2],
                                    f[0] * up[1] - f[1] * up[0]};
        const float rightLength = Length(rightAxis);
        if (d > 0.0f && rightLength > 0.0f)
            a = (Dot(offset, rightAxis) / (d * rightLength) + 1.0f) * 0.5f;
    }
    // NaN fails the comparison too and is sent to the centre.
    if (!(a > 0.0f))
        a = std::isnan(a) ? 0.5f : 0.0f;
    if (a > 1.0f)
        a = 1.0f;
    // The squares of the two side gains add up to 1, so the power stays constant across the pan.
    // At the centre a is 0.5 and each side gets 11585, about 0.707.
    const float b = std::sqrt(a);
    const std::int32_t panRight = static_cast<std::int32_t>(b * 16384.0f);
    const std::int32_t panLeft = static_cast<std::int32_t>(std::sqrt(std::max(0.0f, 1.0f - b * b)) * 16384.0f);

    // A gain above 1.0 is kept, up to the largest a sample can be
    // multiplied by in 32 bits (a voice almost on top of the listener with
    // the inverse or exponent model).
    const std::int32_t g = qanfixed::MulQ14(qanfixed::MulQ14(source.m_gain, distance), coneQ14);
    left = qanfixed::SampleGain(qanfixed::MulQ14(g, panLeft));
    right = qanfixed::SampleGain(qanfixed::MulQ14(g, panRight));
}

// Moves one voice on by a block. The caller holds m_mutex, since the listener snapshot and the
// scratch buffers are shared between the sources.
void QanMixingDriver::MixSource(QanDriverSource& source, std::int32_t frames)
{
    source.m_mutex.Lock();
    // The test for an empty ring has to come before the indexing. A free entry at the read
    // position means nothing is queued.
    if (source.m_state != kQanSourcePlaying || source.m_ring.empty() ||
        source.m_ring[static_cast<std::size_t>(source.m_readIndex)].free) {
        source.m_mutex.Unlock();
        return;
    }
    // Pitch glide.
    if (source.m_appliedPitch != source.m_targetPitch) {
        // The pitch moves one step per block and snaps to the target when less than a step
        // remains. From 16000 to 16384 by 100 it goes 16100, 16200, 16300 and then 16384.
        if (std::abs(source.m_targetPitch - source.m_appliedPitch) < std::abs(source.m_pitchStep))
            source.m_appliedPitch = source.m_targetPitch;
        else
            source.m_appliedPitch += source.m_pitchStep;
    }
    if (source.m_format.channels == 1)
        source.m_dopplerRatio = ComputeDoppler(source);
    // Product of three Q14 ratios, in 64 bits to hold the intermediate values. Rate ratio 8192,
    // pitch 32768 and Doppler 16384 give 16384, one source frame for each output frame.
    std::int64_t step = ((std::int64_t{source.m_rateRatio} * source.m_appliedPitch) >> 14) * source.m_dopplerRatio >> 14;
    // A step of 0 would never move through the data, and MixResampled divides by it.
    if (step <= 0)
        step = 1;
    source.m_resampleStep = static_cast<std::int32_t>(std::min<std::int64_t>(step, 0x7fffffff));

    const QanSoundFormat& format = source.m_format;
    // A voice in another format adds nothing to the mix, and its queue is not consumed.
    if (format.bitsPerSample == 16 && (format.channels == 1 || format.channels == 2)) {
        if (source.m_resampleStep == 16384)
            MixDirect(source, frames);
        else
            MixResampled(source, frames);
    }
    source.m_mutex.Unlock();
}

void QanMixingDriver::MixDirect(QanDriverSource& source, std::int32_t frames)
{
    auto& ring = source.m_ring;
    const std::int32_t ringSize = static_cast<std::int32_t>(ring.size());
    const std::int32_t bpf = source.m_bytesPerFrame;
    const bool stereo = source.m_format.channels == 2;
    {
        QanRingEntry& entry = ring[static_cast<std::size_t>(source.m_readIndex)];
        // An earlier resampled block may have stopped between two frames. Without interpolation
        // the position must be whole, so it moves up to the next frame.
        if (entry.phase != 0) {
            entry.consumed += 1;
            entry.phase = 0;
        }
    }

    GainRamp ramp;
    TargetGains(source, ramp.targetLeft, ramp.targetRight);

    // Frames available: a ring that ends inside the block fades out at its
    // end, whether a free entry or the ring's size ends the walk.
    std::int32_t available = 0;
    // The counter n limits the walk to one turn of the ring, so a full ring cannot be counted
    // twice.
    for (std::int32_t n = 0, i = source.m_readIndex; n < ringSize && available < frames; ++n, i = (i + 1) % ringSize) {
        const QanRingEntry& entry = ring[static_cast<std::size_t>(i)];
        if (entry.free)
            break;
        available += entry.size / bpf - entry.consumed;
    }
    std::int32_t fadeStart = 0;
    std::int32_t fadeLength = 0;
    EndFade(available, frames, source.m_rampFrames, fadeStart, fadeLength);
    StartRamp(ramp, source.m_rampStarted, source.m_appliedLeft, source.m_appliedRight, source.m_rampFrames, frames,
              fadeStart, fadeLength);

    std::int32_t* acc = m_accumulator;
    std::int32_t out = 0;
    while (out < frames) {
        QanRingEntry& entry = ring[static_cast<std::size_t>(source.m_readIndex)];
        const std::int32_t entryFrames = entry.size / bpf;
        // This is 0 when rounding up the phase used the last frame; the entry is then freed below
        // without giving output.
        const std::int32_t left = std::max(0, entryFrames - entry.consumed);
        const std::int32_t n = std::min(frames - out, left);
        const std::uint8_t* data = entry.data + static_cast<std::size_t>(entry.consumed) * bpf;
        std::int32_t* a = acc + static_cast<std::size_t>(out) * 2;
        if (!ramp.Moving()) {
            const std::int32_t gl = ramp.left;
            const std::int32_t gr = ramp.right;
            if (stereo) {
                for (std::int32_t j = 0; j < n; ++j) {
                    qanfixed::MixInto(a[2 * j], Sample(data, 2 * j), gl);
                    qanfixed::MixInto(a[2 * j + 1], Sample(data, 2 * j + 1), gl);
                }
            } else {
                for (std::int32_t j = 0; j < n; ++j) {
                    const std::int32_t s = Sample(data, j);
                    qanfixed::MixInto(a[2 * j], s, gl);
                    qanfixed::MixInto(a[2 * j + 1], s, gr);
                }
            }
        } else {
            for (std::int32_t j = 0; j < n; ++j) {
                // Counted in frames of the block and not of the entry, so a ramp keeps its place
                // across buffers.
                ramp.Advance(out + j);
                if (stereo) {
                    qanfixed::MixInto(a[2 * j], Sample(data, 2 * j), ramp.left);
                    qanfixed::MixInto(a[2 * j + 1], Sample(data, 2 * j + 1), ramp.left);
                } else {
                    const std::int32_t s = Sample(data, j);
                    qanfixed::MixInto(a[2 * j], s, ramp.left);
                    qanfixed::MixInto(a[2 * j + 1], s, ramp.right);
                }
            }
        }
        out += n;
        source.m_playedBytes += n * bpf;
        // If the entry after this one is free, the block ends here. Voices only add to the
        // accumulator, so the remaining frames are silence for this voice.
        if (entry.consumed + n >= entryFrames) {
            entry.free = 1;
            source.m_readIndex = (source.m_readIndex + 1) % ringSize;
            if (ring[static_cast<std::size_t>(source.m_readIndex)].free)
                break;
            if (ramp.Moving())
                ramp.Restart(out);
        } else {
            entry.consumed += n;
        }
    }
    // The targets are stored and not the running gains, so the next block starts from the exact
    // value even if rounding or a fade left the gains elsewhere.
    source.m_appliedLeft = ramp.targetLeft;
    source.m_appliedRight = ramp.targetRight;
}

// Copies queued data into m_gather as one run, so interpolation can cross buffer boundaries, and
// moves the read position by advance, a Q14 number of frames. Returns the bytes copied, which the
// look-ahead can bring to one frame above wanted.
std::int32_t QanMixingDriver::Gather(QanDriverSource& source, std::int32_t wanted, std::int64_t advance)
{
    auto& ring = source.m_ring;
    const std::int32_t ringSize = static_cast<std::int32_t>(ring.size());
    const std::int32_t bpf = source.m_bytesPerFrame;
    std::int32_t gathered = 0;
    std::int64_t a = advance;
    while (!ring[static_cast<std::size_t>(source.m_readIndex)].free) {
        QanRingEntry& entry = ring[static_cast<std::size_t>(source.m_readIndex)];
        const std::int32_t offset = entry.consumed * bpf;
        const std::int32_t rem = entry.size - offset;
        const std::int32_t still = wanted - gathered;
        // The position moves by the advance of the block and not by the bytes copied, because the
        // last copied frames serve only the interpolation and are read again by the next block.
        auto advanceEntry = [&]() {
            const std::int64_t phase = entry.phase + a;
            entry.consumed += static_cast<std::int32_t>(phase >> 14);
            entry.phase = static_cast<std::int32_t>(phase & 16383);
        };
        if (rem > still) {
            std::memcpy(m_gather + gathered, entry.data + offset, static_cast<std::size_t>(still));
            gathered += still;
            advanceEntry();
            break;
        }
        if (rem > 0) {
            std::memcpy(m_gather + gathered, entry.data + offset, static_cast<std::size_t>(rem));
            gathered += rem;
        }
        advanceEntry();
        const std::int32_t entryFrames = entry.size / bpf;
        const std::int32_t next = (source.m_readIndex + 1) % ringSize;
        if (entry.consumed >= entryFrames) {
            entry.free = 1;
            source.m_readIndex = next;
            if (ring[static_cast<std::size_t>(next)].free)
                break;
            // What is left of the advance goes to the next entry. A 100-frame entry at frame 90
            // with 20.5 frames to go ends at 110.5, so the next one starts at 10.5, or 172032 in
            // Q14.
            a = (std::int64_t{entry.consumed - entryFrames} << 14) + entry.phase;
            if (gathered >= wanted)
                break;
            continue;
        }
        // The data of this entry is used up although the position is still inside it. With nothing
        // queued behind it there is no frame to interpolate towards, so the entry is released.
        if (ring[static_cast<std::size_t>(next)].free) {
            entry.free = 1;
            source.m_readIndex = next;
        } else {
            // The look-ahead frame of the interpolation.
            std::memcpy(m_gather + gathered, ring[static_cast<std::size_t>(next)].data, static_cast<std::size_t>(bpf));
            gathered += bpf;
        }
        break;
    }
    source.m_playedBytes += gathered;
    return gathered;
}

void QanMixingDriver::MixResampled(QanDriverSource& source, std::int32_t frames)
{
    const std::int32_t step = source.m_resampleStep;
    const std::int32_t bpf = source.m_bytesPerFrame;
    const bool stereo = source.m_format.channels == 2;
    // Has to be read before Gather, which overwrites the entry's phase and may move the read
    // index.
    std::int64_t p = source.m_ring[static_cast<std::size_t>(source.m_readIndex)].phase;
    // The 3 extra frames leave room for the starting fraction and the second frame of the
    // interpolation. For 512 frames at step 24576 this is 768 + 3 = 771.
    const std::int64_t needed = ((std::int64_t{frames} * step) >> 14) + 3;
    // Keeps (needed + 1) * 4 within 32 bits, where 4 bytes is the larger of the two frame sizes
    // mixed here.
    if (needed > 0x7fffffff / 4 - 1) {
        source.m_state = kQanSourceFailed;
        return;
    }
    // Room for the look-ahead frame beyond the frames the block needs.
    const std::int32_t capacity = static_cast<std::int32_t>((needed + 1) * 4);
    if (m_gatherCapacity < capacity) {
        QanFree(m_gather);
        m_gather = static_cast<std::uint8_t*>(QanAllocBuffer(static_cast<std::size_t>(capacity)));
        m_gatherCapacity = m_gather ? capacity : 0;
        if (!m_gather) {
            source.m_state = kQanSourceFailed;
            return;
        }
    }
    const std::int32_t gathered =
        Gather(source, static_cast<std::int32_t>(needed) * bpf, std::int64_t{frames} * step);
    // Output frames that the gathered data spans: 100 source frames at step 8192 cover 200.
    const std::int64_t covered = ((std::int64_t{gathered} / bpf) * 16384) / step;
    std::int32_t n = frames;
    // Just past the block, so no fade is set up unless the data runs short.
    std::int32_t fadeStart = frames + 1;
    std::int32_t fadeLength = 0;
    if (covered < frames) {
        n = static_cast<std::int32_t>(covered) - 1;
        EndFade(n, frames, source.m_rampFrames, fadeStart, fadeLength);
    }

    GainRamp ramp;
    TargetGains(source, ramp.targetLeft, ramp.targetRight);
    StartRamp(ramp, source.m_rampStarted, source.m_appliedLeft, source.m_appliedRight, source.m_rampFrames, frames,
              fadeStart, fadeLength);

    if (stereo) {
        if (ramp.Moving())
            Interpolate<true, true>(m_gather, m_accumulator, n, p, step, ramp);
        else
            Interpolate<true, false>(m_gather, m_accumulator, n, p, step, ramp);
    } else {
        if (ramp.Moving())
            Interpolate<false, true>(m_gather, m_accumulator, n, p, step, ramp);
        else
            Interpolate<false, false>(m_gather, m_accumulator, n, p, step, ramp);
    }
    source.m_appliedLeft = ramp.targetLeft;
    source.m_appliedRight = ramp.targetRight;
}
