/*
 * Turns a car's rpm, throttle and gear into the gain and pitch of looping and one-shot sound
 * emitters, frame by frame. SetParameters has to run first, since SetExtraParameters, Stop and
 * Pause return until it has set m_initialised. In mode 2 Update smooths and clamps the rpm, then
 * steps the two throttle banks, the decel layer, the one-shots and the extra sounds, which share
 * m_rpm, m_gain and the stored position. Leaving mode 2 pauses or stops them. The previous
 * throttle, gear, rpm and mode are written last, because the steps find changes by comparing with
 * them.
 */
#include "sound/EngineSound.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "qan/QanEngine.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kBankFade = 0.25f;
// Serves the pauses as well as the stops.
constexpr float kStopFade = 0.2f;

// A negative count becomes 0, so the loops over fixed-size arrays stay in bounds.
int ClampCount(int count, int maximum) { return std::clamp(count, 0, maximum); }

float RpmF(std::int32_t rpm) { return static_cast<float>(rpm); }

// The engine sounds talk to the process-wide sound engine, made once as the
// program starts.
[[maybe_unused]] QanEngine* const g_soundEngine = QanEngine::GetInstance();

} // namespace

EngineSoundSet::EngineSoundSet(int onCount, int offCount) {
    onThrottle.layerCount = ClampCount(onCount, EngineSoundBankSet::kMaxLayers);
    offThrottle.layerCount = ClampCount(offCount, EngineSoundBankSet::kMaxLayers);
}

EngineExtraSoundSet::EngineExtraSoundSet(int count) : oneShotCount(ClampCount(count, kMaxOneShots)) {
    if (oneShotCount > 0) oneShotRpm.assign(static_cast<std::size_t>(oneShotCount) + 1, 0);
}

EngineSound::~EngineSound() {
    if (!m_initialised) return;
    m_mode = 0;
    // The emitters are stopped while the data they were created from is still held. It also has to
    // come before ReleaseExtra, which clears the flag Stop looks at.
    Stop();
    for (Bank* bank : {&m_on, &m_off})
        for (QanDataHandle& data : bank->data) data = QanDataHandle();
    m_decel.data = QanDataHandle();
    m_trigger.data = QanDataHandle();
    m_gear.data = QanDataHandle();
    ReleaseExtra();
}

// ---- curves ---------------------------------------------------------------------

float EngineSound::Lerp(float x, float a, float va, float b, float vb) { return va + (x - a) * (vb - va) / (b - a); }

// Eased blend, flat at both ends: a quarter of the way gives about 0.15 of the change, halfway
// gives 0.5. x is not clamped, so callers test the range first.
float EngineSound::CosineLerp(float x, float a, float va, float b, float vb) {
    if (va == vb) return va;
    return va + (vb - va) * (1.0f - std::cos(kPi * (x - a) / (b - a))) / 2.0f;
}

// Quarter sine: steep at a and flat at b, so halfway already gives about 0.71 of the change.
float EngineSound::SineLerp(float x, float a, float va, float b, float vb) {
    if (va == vb) return va;
    return va + (vb - va) * std::sin(1.5707964f * (x - a) / (b - a));
}

// Playback ratio against the rpm at which the sample sounds natural: 6000 over a reference of 4000
// gives 1.5. A reference of 0 gives 1.0 instead of a division by zero.
float EngineSound::PitchFor(std::int32_t rpm, std::int32_t reference) {
    return reference != 0 ? RpmF(rpm) / RpmF(reference) : 1.0f;
}

// ---- configuration ------------------------------------------------------------------

void EngineSound::SetParameters(const EngineSoundSet& set) {
    m_parameters = set.emitterParameters;
    m_position = set.position;
    m_direction = set.direction;
    m_velocity = set.velocity;
    m_triggerPriority = set.triggerPriority;
    m_priority = set.priority;
    m_minimumRpm = set.minimumRpm;
    m_maximumRpm = set.maximumRpm;
    // Both start equal, so the first rev load step measures the change from initialRpm.
    m_rpm = m_previousRpm = set.initialRpm;

    // Differs from a throttle of 0 or more and counts as "not pressed", so the first Update sees a
    // change and switches on the bank that fits.
    m_previousThrottle = -1;
    m_revLoad = 0.5f;
    m_revDecay = set.revDecay;
    // The lower limit of 1 keeps UpdateRevLoad from dividing by zero or by a tiny number.
    m_revScale = std::max(100.0f * set.revTimeConstant, 1.0f);
    m_revSum = 0.0f;
    m_revMargin = set.revMargin;
    m_rpmMargin = set.rpmMargin;

    m_gearValue = m_previousGear = set.initialGear;
    m_excludedGear1 = set.excludedGear1;
    m_excludedGear2 = set.excludedGear2;
    m_gearChanged = false;

    m_filterEnabled = set.filterEnabled;
    m_filterCutoff = set.filterCutoff;
    // Also clears the filter state, so the filtered rpm climbs from 0 and the clamp in Update
    // holds it at the minimum meanwhile.
    if (m_filterEnabled) SetFilterCutoff(m_filterCutoff);

    const std::pair<Bank*, const EngineSoundBankSet*> banks[] = {{&m_on, &set.onThrottle}, {&m_off, &set.offThrottle}};
    for (const auto& [bank, source] : banks) {
        // Clamped again, as the count may have changed since the set was constructed.
        bank->layerCount = ClampCount(source->layerCount, EngineSoundBankSet::kMaxLayers);
        bank->gain = source->gain;
        for (int i = 0; i < bank->layerCount; ++i) {
            bank->pitchReference[i] = source->pitchReference[i];
            bank->low[i] = source->low[i];
            bank->high[i] = source->high[i];
            bank->data[i] = source->data[i];
        }
        // Neither bank runs until the first Update has seen the throttle.
        bank->active = 0;
    }

    m_decel.enabled = set.decel.enabled;
    if (m_decel.enabled) {
        m_decel.pitchFollowsRpm = set.decel.pitchFollowsRpm;
        m_decel.data = set.decel.data;
        m_decel.gain = set.decel.gain;
        m_decel.pitchReference = set.decel.pitchReference;
        m_decel.fullGainRpm = set.decel.fullGainRpm;
        m_decel.low = set.decel.low;
        m_decel.high = set.decel.high;
        m_decel.loadFadeStart = set.decel.loadFadeStart;
        m_decel.loadFadeEnd = set.decel.loadFadeEnd;
    }

    m_trigger.enabled = set.trigger.enabled;
    if (m_trigger.enabled) {
        m_triggerInput = false;
        m_trigger.data = set.trigger.data;
        m_trigger.playing = 0;
        m_trigger.gain = set.trigger.gain;
    }
    m_gear.enabled = set.gearChange.enabled;
    if (m_gear.enabled) {
        m_gear.data = set.gearChange.data;
        m_gear.playing = 0;
        m_gear.gain = set.gearChange.gain;
    }
    m_initialised = true;
}

void EngineSound::SetExtraParameters(const EngineExtraSoundSet& set) {
    // The values below derive from m_rpm and m_maximumRpm, which SetParameters fills in.
    if (!m_initialised) return;
    m_extra.enabled = true;
    m_extra.secondEnabled = set.secondLoopEnabled;
    m_extra.loopRpm = m_rpm;

    // With a maximum of 8000 the loop plays at its own pitch at 2400 rpm, starts to be heard above
    // 880 and is at full gain at 8000.
    m_extra.pitchReference = static_cast<std::int32_t>(0.3f * RpmF(m_maximumRpm));
    m_extra.risingFullGainRpm = m_maximumRpm;
    m_extra.risingFadeStartRpm = static_cast<std::int32_t>(0.11f * RpmF(m_maximumRpm));
    if (m_extra.secondEnabled) {
        m_extra.secondFullGainRpm = m_extra.risingFullGainRpm;
        m_extra.secondFadeStartRpm = m_extra.risingFadeStartRpm;
    }
    m_extra.risingData = set.risingData;
    m_extra.pitchBlend = 1.0f - set.pitchFollow;
    m_extra.risingGain = set.risingGain;
    if (m_extra.secondEnabled) {
        m_extra.secondData = set.secondData;
        m_extra.secondGain = set.secondGain;
    }

    const int n = ClampCount(set.oneShotCount, EngineExtraSoundSet::kMaxOneShots);
    m_extra.oneShotCount = n;
    if (n > 0) {
        // -1 means that no one-shot is playing; otherwise it is the band of the one that is.
        m_extra.index = -1;
        for (int i = 0; i < n; ++i) m_extra.oneShotData[i] = set.oneShotData[i];
        m_extra.thresholds.assign(static_cast<std::size_t>(n) + 1, 0);
        m_extra.oneShotRpm = m_rpm;
        m_extra.thresholds[0] = 0;
        m_extra.thresholds[n] = m_maximumRpm;
        const auto step = static_cast<std::int32_t>(RpmF(m_maximumRpm) / static_cast<float>(n));
        // Edges are laid from the top down, so the remainder of the truncated step lands in the
        // lowest band: 8000 rpm in 3 bands gives a step of 2666 and the edges 0, 2668, 5334, 8000.
        for (int i = n - 1; i >= 1; --i) m_extra.thresholds[i] = m_extra.thresholds[i + 1] - step;
        m_extra.oneShotGain = set.oneShotGain;
    }
}

// Emitters have to be stopped before this, because Stop passes over the extra sounds once enabled
// is false.
void EngineSound::ReleaseExtra() {
    if (!m_extra.enabled) return;
    m_extra.enabled = false;
    m_extra.risingData = QanDataHandle();
    m_extra.secondData = QanDataHandle();
    for (QanDataHandle& data : m_extra.oneShotData) data = QanDataHandle();
    m_extra.thresholds.clear();
    m_extra.thresholds.shrink_to_fit();
}

// Coefficients of a one-pole low-pass stepped once per mode 2 Update, with the cutoff as a
// fraction of half that rate. x is at least 1, so the root is real. B0 = 1 + A1 makes a steady rpm
// pass unchanged. A cutoff of 0.5 gives x = 2, A1 = -0.268 and B0 = 0.732.
void EngineSound::SetFilterCutoff(float cutoff) {
    const float x = 2.0f - std::cos(kPi * cutoff);
    const float s = std::sqrt(x * x - 1.0f);
    m_filterA1 = s - x;
    m_filterB0 = m_filterA1 + 1.0f;
    m_filterState = 0.0f;
}

std::int32_t EngineSound::FilterRpm(std::int32_t rpm) {
    const float y = RpmF(rpm) * m_filterB0 - m_filterState * m_filterA1;
    // The state keeps its fraction and only the result is truncated, so rounding does not build
    // up. With the 0.5 cutoff a constant 1000 gives 732, then 928, and closes in on 1000.
    m_filterState = y;
    return static_cast<std::int32_t>(y);
}

// ---- one frame ----------------------------------------------------------------------

void EngineSound::Update(const EngineSoundInput& in) {
    m_mode = in.mode;
    if (m_mode == 2) {
        m_position = in.position;
        m_direction = in.direction;
        m_velocity = in.velocity;
        m_gain = in.gain;
        m_gearValue = in.gear;
        auto excluded = [this](std::int32_t gear) { return gear == m_excludedGear1 || gear == m_excludedGear2; };
        // A change into or out of an excluded gear makes no sound. With gear 0 excluded, going 1,
        // 0, 2 over three frames reports nothing, since both steps touch gear 0.
        m_gearChanged = m_gearValue != m_previousGear && !excluded(m_gearValue) && !excluded(m_previousGear);

        // Each product in float, truncated on its own.
        m_rpm = static_cast<std::int32_t>(RpmF(m_rpm) * (1.0f - 0.9f)) + static_cast<std::int32_t>(RpmF(in.rpm) * 0.9f);
        // The rpm here is a tenth of the old value plus nine tenths of the input: 1000 and 2000
        // give 1900. The filter comes before the clamp, so what the layers see stays within the
        // limits.
        if (m_filterEnabled) m_rpm = FilterRpm(m_rpm);
        if (m_rpm < m_minimumRpm)
            m_rpm = m_minimumRpm;
        else if (m_rpm > m_maximumRpm)
            m_rpm = m_maximumRpm;

        // Goes first because it stores m_throttle, which the banks and the extra sounds compare
        // with m_previousThrottle.
        UpdateRevLoad(in);
        UpdateOffThrottleBank();
        UpdateOnThrottleBank();
        if (m_decel.enabled) UpdateDecelLayer();
        m_triggerInput = in.trigger;
        if (m_trigger.enabled) UpdateOneShot(m_trigger, m_triggerInput, m_triggerPriority);
        if (m_gear.enabled) UpdateOneShot(m_gear, m_gearChanged, m_priority);
        if (m_extra.enabled) {
            m_extra.loopRpm = m_extra.oneShotRpm = m_rpm;
            UpdateExtraSounds();
        }
        m_previousThrottle = m_throttle;
        m_previousGear = in.gear;
        m_previousRpm = m_rpm;
    } else if (m_mode == 0 && m_previousMode != 0) {
        // Runs only on the frame of the switch, as m_previousMode is 0 from then on.
        Stop();
    } else if (m_mode == 1 && m_previousMode == 2) {
        Pause();
    }
    // Written after the steps, so the first mode 2 frame after a pause still finds 1 here and
    // resumes the paused one-shots.
    m_previousMode = m_mode;
}

void EngineSound::UpdateRevLoad(const EngineSoundInput& in) {
    m_throttle = in.throttle;
    if (!m_decel.enabled) return;
    // A decaying sum of rpm changes, so steady revs drift back to the middle value 0.5. With a
    // scale of 1000 and a decay of 0.9, a rise of 300 from rest gives 0.27 and a load of 0.77; a
    // fall of 300 gives 0.23.
    m_revSum = (m_revSum + RpmF(m_rpm - m_previousRpm) / m_revScale) * m_revDecay;
    m_revLoad = std::clamp(m_revSum + 0.5f, 0.0f, 1.0f);
}

void EngineSound::UpdateOnThrottleBank() {
    bool fadeIn = false;
    // Only the step between pressed and released switches the bank. A change from 40 to 60 leaves
    // it running, and the layers just follow the rpm.
    if (m_throttle != m_previousThrottle) {
        if (m_throttle == 0) {
            StopBank(m_on, kBankFade);
            m_on.active = 0;
            fadeIn = true;
        } else if (m_previousThrottle <= 0) {
            m_on.active = 1;
            fadeIn = true;
        }
    }
    if (m_on.active) UpdateBankLayers(m_on, fadeIn);
}

void EngineSound::UpdateOffThrottleBank() {
    bool fadeIn = false;
    // Mirror of the on-throttle bank with the same fade, so on a switch one bank fades out while
    // the other fades in.
    if (m_throttle != m_previousThrottle) {
        if (m_throttle == 0) {
            m_off.active = 1;
            fadeIn = true;
        } else if (m_previousThrottle <= 0) {
            StopBank(m_off, kBankFade);
            m_off.active = 0;
            fadeIn = true;
        }
    }
    if (m_off.active) UpdateBankLayers(m_off, fadeIn);
}

// Blends neighbouring layers where their rpm ranges overlap, which needs them sorted by rising
// rpm. With layers 0 to 3000 and 2000 to 5000, 2500 rpm gives each half gain: the first falls from
// 2000 to 3000 while the second rises over the same stretch.
void EngineSound::UpdateBankLayers(Bank& bank, bool fadeIn) {
    const float fullGain = m_gain * bank.gain;
    // With 0 here the first layer has no fade-in stretch and is at full gain just above its low
    // edge.
    std::int32_t previousHigh = 0;
    for (int i = 0; i < bank.layerCount; ++i) {
        const std::int32_t low = bank.low[i];
        const std::int32_t high = bank.high[i];
        const std::int32_t nextLow = i + 1 < bank.layerCount ? bank.low[i + 1] : m_maximumRpm;
        QanEmitterHandle& emitter = bank.emitter[i];
        const bool playing = QanEngine::IsEmitterPlaying(emitter);
        bool use = false;
        if (playing) {
            // A playing layer may leave its range by the margin before it stops, so rpm wavering
            // at an edge does not restart it. With low 2000 and a margin of 100 it starts at 2000
            // and stops below 1900.
            if (low - m_rpmMargin <= m_rpm && m_rpm <= high + m_rpmMargin) {
                use = true;
            } else {
                QanEngine::StopEmitter(emitter, 0.0f);
                emitter = QanEmitterHandle();
            }
        } else {
            use = low <= m_rpm && m_rpm <= high;
        }
        // If no emitter can be had, the layer is left out for this frame and tried again in the
        // next.
        if (use && MakeSureOfEmitter(emitter, bank.data[i], m_priority)) {
            float gain = 0.0f;
            if (m_rpm <= low)
                gain = 0.0f;
            else if (m_rpm < previousHigh)
                gain = Lerp(RpmF(m_rpm), RpmF(low), 0.0f, RpmF(previousHigh), fullGain);
            else if (m_rpm <= nextLow)
                gain = fullGain;
            else if (m_rpm < high)
                gain = Lerp(RpmF(m_rpm), RpmF(nextLow), fullGain, RpmF(high), 0.0f);
            // Position, gain and pitch are set before playing, so a new loop does not start with
            // wrong values.
            Place(emitter);
            QanEngine::SetEmitterGain(emitter, gain, 0.0f);
            QanEngine::SetEmitterPitch(emitter, PitchFor(m_rpm, bank.pitchReference[i]), 0.0f);
            // The fade is for a throttle switch. A layer that enters because of the rpm starts
            // without one and relies on its gain ramp.
            if (!playing) QanEngine::PlayEmitter(emitter, true, fadeIn ? kBankFade : 0.0f, false, 1.0f);
        }
        // Updated for silent layers too, since the next layer's ramp depends on the range and not
        // on what plays.
        previousHigh = high;
    }
}

void EngineSound::UpdateDecelLayer() {
    const float fullGain = m_gain * m_decel.gain;
    const bool playing = QanEngine::IsEmitterPlaying(m_decel.emitter);
    bool use = false;
    if (playing) {
        // Needs the rpm range and a low rev load, so the layer belongs to falling or steady revs.
        // Both limits widen while it plays, which prevents rapid restarts at the edges.
        if (m_decel.low - m_rpmMargin <= m_rpm && m_rpm <= m_decel.high + m_rpmMargin &&
            m_revLoad < m_decel.loadFadeEnd + m_revMargin) {
            use = true;
        } else {
            QanEngine::StopEmitter(m_decel.emitter, 0.0f);
            m_decel.emitter = QanEmitterHandle();
        }
    } else {
        use = m_decel.low <= m_rpm && m_rpm <= m_decel.high && m_revLoad < m_decel.loadFadeEnd;
    }
    if (!use || !MakeSureOfEmitter(m_decel.emitter, m_decel.data, m_priority)) return;
    // The two fades multiply. Halfway between loadFadeStart and loadFadeEnd leaves half the gain,
    // and an rpm halfway from low to fullGainRpm halves that again, to a quarter.
    float loadGain = fullGain;
    if (m_revLoad > m_decel.loadFadeStart)
        loadGain = m_revLoad < m_decel.loadFadeEnd
                       ? Lerp(m_revLoad, m_decel.loadFadeStart, fullGain, m_decel.loadFadeEnd, 0.0f)
                       : 0.0f;
    float gain = 0.0f;
    if (m_rpm >= m_decel.fullGainRpm)
        gain = loadGain;
    else if (m_rpm > m_decel.low)
        gain = Lerp(RpmF(m_rpm), RpmF(m_decel.low), 0.0f, RpmF(m_decel.fullGainRpm), loadGain);
    const float pitch = m_decel.pitchFollowsRpm ? PitchFor(m_rpm, m_decel.pitchReference) : 1.0f;
    Place(m_decel.emitter);
    QanEngine::SetEmitterGain(m_decel.emitter, gain, 0.0f);
    QanEngine::SetEmitterPitch(m_decel.emitter, pitch, 0.0f);
    if (!playing) QanEngine::PlayEmitter(m_decel.emitter, true, 0.0f, false, 1.0f);
}

void EngineSound::UpdateOneShot(OneShot& shot, bool start, int priority) {
    // A start during playback is dropped. The input is a level and not an edge, so a trigger still
    // held after the sound has ended starts it again next frame.
    if (start && shot.playing == 0) {
        shot.emitter = QanEngine::CreateEmitter(shot.data, priority, nullptr);
        if (QanEngine::IsEmitterValid(shot.emitter)) {
            shot.playing = 1;
            SetEmitterParameters(shot.emitter);
            // Done just once, so a one-shot keeps the position and gain it had at its start.
            Place(shot.emitter);
            QanEngine::SetEmitterGain(shot.emitter, m_gain * shot.gain, 0.0f);
            QanEngine::PlayEmitter(shot.emitter, false, 0.0f, false, 1.0f);
        }
    }
    if (shot.playing == 1) {
        if (QanEngine::IsEmitterDone(shot.emitter)) {
            shot.emitter = QanEmitterHandle();
            shot.playing = 0;
        } else if (m_previousMode == 1) {
            QanEngine::ResumeEmitter(shot.emitter, 0.0f);
        }
    }
}

void EngineSound::UpdateExtraSounds() {
    const std::int32_t rpm = m_extra.loopRpm;
    if (MakeSureOfEmitter(m_extra.risingEmitter, m_extra.risingData, m_priority)) {
        const float full = m_gain * m_extra.risingGain;
        // Below the fade start the loop goes on at gain 0 instead of stopping. With a fade from
        // 880 to 8000, 4440 rpm gives half gain.
        float gain = 0.0f;
        if (rpm >= m_extra.risingFullGainRpm)
            gain = full;
        else if (rpm > m_extra.risingFadeStartRpm)
            gain = CosineLerp(RpmF(rpm), RpmF(m_extra.risingFadeStartRpm), 0.0f, RpmF(m_extra.risingFullGainRpm), full);
        const float r = PitchFor(rpm, m_extra.pitchReference);
        Place(m_extra.risingEmitter);
        QanEngine::SetEmitterGain(m_extra.risingEmitter, gain, 0.0f);
        // pitchBlend pulls the ratio toward 1. With r = 2 and a blend of 0.75 the pitch is 1.25; a
        // blend of 0 follows the rpm fully and 1 holds the pitch at 1.
        QanEngine::SetEmitterPitch(m_extra.risingEmitter, r + m_extra.pitchBlend * (1.0f - r), 0.0f);
        if (!QanEngine::IsEmitterPlaying(m_extra.risingEmitter))
            QanEngine::PlayEmitter(m_extra.risingEmitter, true, 0.0f, false, 1.0f);
    }
    if (m_extra.secondEnabled && MakeSureOfEmitter(m_extra.secondEmitter, m_extra.secondData, m_priority)) {
        const float full = m_gain * m_extra.secondGain;
        float gain = 0.0f;
        if (rpm >= m_extra.secondFullGainRpm)
            gain = full;
        else if (rpm > m_extra.secondFadeStartRpm)
            gain = CosineLerp(RpmF(rpm), RpmF(m_extra.secondFadeStartRpm), 0.0f, RpmF(m_extra.secondFullGainRpm), full);
        Place(m_extra.secondEmitter);
        QanEngine::SetEmitterGain(m_extra.secondEmitter, gain, 0.0f);
        if (!QanEngine::IsEmitterPlaying(m_extra.secondEmitter))
            QanEngine::PlayEmitter(m_extra.secondEmitter, true, 0.0f, false, 1.0f);
    }
    const int n = m_extra.oneShotCount;
    if (n <= 0) return;
    // One shot at a time: while one plays, and in the frame it ends, no other can start, so a
    // throttle release in that time passes unheard.
    if (m_extra.index >= 0) {
        if (QanEngine::IsEmitterDone(m_extra.oneShotEmitter)) {
            m_extra.oneShotEmitter = QanEmitterHandle();
            m_extra.index = -1;
        } else if (m_previousMode == 1) {
            QanEngine::ResumeEmitter(m_extra.oneShotEmitter, 0.0f);
        }
        return;
    }
    const std::int32_t shotRpm = m_extra.oneShotRpm;
    // Fires on the frame the throttle is released, which works because m_previousThrottle is
    // updated after this call.
    if (m_throttle != 0 || m_previousThrottle <= 0) return;
    // Both ends are excluded, so an rpm at the maximum fires nothing.
    if (!(m_extra.thresholds[0] < shotRpm && shotRpm < m_extra.thresholds[n])) return;
    // With the edges 0, 2668, 5334, 8000, 3000 rpm picks band 1, and exactly 2668 still belongs to
    // band 0.
    int band = 0;
    while (band + 1 < n && shotRpm > m_extra.thresholds[band + 1]) ++band;
    m_extra.oneShotEmitter = QanEngine::CreateEmitter(m_extra.oneShotData[band], m_priority, nullptr);
    if (!QanEngine::IsEmitterValid(m_extra.oneShotEmitter)) return;
    SetEmitterParameters(m_extra.oneShotEmitter);
    Place(m_extra.oneShotEmitter);
    QanEngine::SetEmitterGain(m_extra.oneShotEmitter, m_gain * m_extra.oneShotGain, 0.0f);
    QanEngine::PlayEmitter(m_extra.oneShotEmitter, false, 0.0f, false, 1.0f);
    // Set last, so a failed creation leaves -1 and the next release can try again.
    m_extra.index = band;
}

// ---- stop and pause --------------------------------------------------------------------

void EngineSound::StopIfPlaying(QanEmitterHandle& emitter, float fade) {
    if (QanEngine::IsEmitterPlaying(emitter)) QanEngine::StopEmitter(emitter, fade);
    // The handle is dropped even if nothing was playing, so the next use creates a new emitter.
    emitter = QanEmitterHandle();
}

void EngineSound::StopBank(Bank& bank, float fade) {
    // Unlike StopIfPlaying, this keeps the handle of a layer that is not playing.
    for (int i = 0; i < bank.layerCount; ++i)
        if (QanEngine::IsEmitterPlaying(bank.emitter[i])) {
            QanEngine::StopEmitter(bank.emitter[i], fade);
            bank.emitter[i] = QanEmitterHandle();
        }
}

// The banks' active flags are left alone, so when mode 2 returns with the same throttle the same
// bank goes on with new emitters.
void EngineSound::Stop() {
    if (!m_initialised) return;
    for (Bank* bank : {&m_on, &m_off})
        for (int i = 0; i < bank->layerCount; ++i) StopIfPlaying(bank->emitter[i], kStopFade);
    auto stopShot = [](OneShot& shot) {
        if (!shot.enabled || shot.playing != 1) return;
        StopIfPlaying(shot.emitter, kStopFade);
        shot.playing = 0;
    };
    stopShot(m_trigger);
    if (m_decel.enabled) StopIfPlaying(m_decel.emitter, kStopFade);
    stopShot(m_gear);
    if (m_extra.enabled) {
        StopIfPlaying(m_extra.risingEmitter, kStopFade);
        if (m_extra.secondEnabled) StopIfPlaying(m_extra.secondEmitter, kStopFade);
        if (m_extra.index >= 0) {
            StopIfPlaying(m_extra.oneShotEmitter, kStopFade);
            m_extra.index = -1;
        }
    }
}

void EngineSound::PauseIfPlaying(const QanEmitterHandle& emitter) {
    // The handle is kept, as the one-shots are later resumed through it.
    if (QanEngine::IsEmitterPlaying(emitter)) QanEngine::PauseEmitter(emitter, kStopFade);
}

void EngineSound::Pause() {
    if (!m_initialised) return;
    for (Bank* bank : {&m_on, &m_off})
        for (int i = 0; i < bank->layerCount; ++i) PauseIfPlaying(bank->emitter[i]);
    for (OneShot* shot : {&m_trigger, &m_gear})
        if (shot->enabled && shot->playing == 1) PauseIfPlaying(shot->emitter);
    if (m_decel.enabled) PauseIfPlaying(m_decel.emitter);
    if (m_extra.enabled) {
        PauseIfPlaying(m_extra.risingEmitter);
        if (m_extra.secondEnabled) PauseIfPlaying(m_extra.secondEmitter);
        if (m_extra.index >= 0) PauseIfPlaying(m_extra.oneShotEmitter);
    }
}

// ---- emitters ---------------------------------------------------------------------------

bool EngineSound::MakeSureOfEmitter(QanEmitterHandle& emitter, const QanDataHandle& data, int priority) {
    if (!QanEngine::IsEmitterValid(emitter)) {
        emitter = QanEngine::CreateEmitter(data, priority, nullptr);
        // Fixed parameters are sent once, at creation; position, gain and pitch are left to the
        // caller.
        if (QanEngine::IsEmitterValid(emitter)) SetEmitterParameters(emitter);
    }
    return QanEngine::IsEmitterValid(emitter);
}

void EngineSound::Place(const QanEmitterHandle& emitter) const {
    QanEngine::SetEmitterPosition(emitter, m_position.X, m_position.Y, m_position.Z);
    QanEngine::SetEmitterDirection(emitter, m_direction.X, m_direction.Y, m_direction.Z);
    QanEngine::SetEmitterVelocity(emitter, m_velocity.X, m_velocity.Y, m_velocity.Z);
}

void EngineSound::SetEmitterParameters(const QanEmitterHandle& emitter) const {
    std::uint32_t values[8];
    // The block is eight 32-bit words: the bits of relative, then the seven floats in this order.
    // Copying the bytes keeps the float bits, where an assignment would convert them to integers.
    std::memcpy(&values[0], &m_parameters.relative, 4);
    const float floats[7] = {m_parameters.maximumDistance, m_parameters.referenceDistance, m_parameters.rolloff,
                             m_parameters.coneInnerAngle,  m_parameters.coneOuterAngle,    m_parameters.coneOuterGain,
                             m_parameters.eighth};
    std::memcpy(&values[1], floats, sizeof floats);
    QanEngine::SetEmitterParameters(emitter, values);
}
