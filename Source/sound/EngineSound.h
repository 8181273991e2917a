#pragma once
// One car's engine sound: two banks of up to ten looping recordings of the
// engine (one heard on throttle, one off throttle), each layer playing in its
// own rpm range, cross-faded with its neighbours and pitched by the ratio of
// the rpm to its recording rpm; around them an optional deceleration layer,
// a trigger one-shot, a gear-change one-shot and optional extra sounds (two
// loops that swell with rpm and one-shots on throttle release). The track
// scene configures each car once and updates it every race frame.
//
// The model drives the current sound engine directly; with no engine every
// call does nothing. It runs on the game thread and holds no lock.
#include <cstdint>
#include <vector>

#include "data/EngineSoundInput.h"
#include "qan/QanHandle.h"
#include "zorvex/core/vector3d.h"

// The eight 3D parameters every new emitter of a car gets.
struct EngineEmitterParameters {
    std::int32_t relative = 0;
    float maximumDistance = 3.4028235e38f;
    float referenceDistance = 1.0f;
    float rolloff = 1.0f;
    float coneInnerAngle = 360.0f;
    float coneOuterAngle = 360.0f;
    float coneOuterGain = 0.0f;
    float eighth = 3.4028235e38f;
};

// The recordings and rpm points of one bank.
struct EngineSoundBankSet {
    static constexpr int kMaxLayers = 10;
    int layerCount = 0;
    QanDataHandle data[kMaxLayers];
    float gain = 0.0f;
    std::int32_t pitchReference[kMaxLayers] = {};
    std::int32_t low[kMaxLayers] = {};
    std::int32_t high[kMaxLayers] = {};
};

// The configuration of one car, copied by EngineSound::SetParameters.
struct EngineSoundSet {
    // Layer counts are limited to 0..10.
    EngineSoundSet(int onCount, int offCount);

    EngineEmitterParameters emitterParameters;
    zorvex::core::vector3df position, direction, velocity;
    std::int32_t triggerPriority = 100;
    std::int32_t priority = 50;
    std::int32_t minimumRpm = 0, maximumRpm = 0, initialRpm = 0;
    std::int32_t rpmMargin = 20;
    float revDecay = 0.5f;
    float revTimeConstant = 5.0f;
    float revMargin = 0.04f;
    std::int32_t initialGear = 0;
    std::int32_t excludedGear1 = 0, excludedGear2 = 0;
    EngineSoundBankSet onThrottle, offThrottle;
    struct {
        bool enabled = false;
        bool pitchFollowsRpm = false;
        QanDataHandle data;
        float gain = 0.0f;
        std::int32_t pitchReference = 0, fullGainRpm = 0, low = 0, high = 0;
        float loadFadeStart = 0.2f, loadFadeEnd = 0.3f;
    } decel;
    struct {
        bool enabled = false;
        QanDataHandle data;
        float gain = 0.0f;
    } trigger, gearChange;
    bool filterEnabled = false;
    float filterCutoff = 0.1f;
};

// The optional extra sounds of one car.
struct EngineExtraSoundSet {
    static constexpr int kMaxOneShots = 3;
    // The one-shot count is limited to 0..3.
    explicit EngineExtraSoundSet(int count);

    QanDataHandle risingData;
    float pitchFollow = 1.0f;
    float risingGain = 0.0f;
    bool secondLoopEnabled = false;
    QanDataHandle secondData;
    float secondGain = 0.0f;
    int oneShotCount = 0;
    QanDataHandle oneShotData[kMaxOneShots];
    // n + 1 rpm values for the caller; the model does not read them.
    std::vector<std::int32_t> oneShotRpm;
    float oneShotGain = 0.0f;
};

class EngineSound {
public:
    EngineSound() = default;
    ~EngineSound();
    EngineSound(const EngineSound&) = delete;
    EngineSound& operator=(const EngineSound&) = delete;

    // Once per state.
    void SetParameters(const EngineSoundSet& set);
    // Only when initialised.
    void SetExtraParameters(const EngineExtraSoundSet& set);
    // One frame: mode 2 runs, 1 after 2 pauses, 0 after 1 or 2 stops.
    void Update(const EngineSoundInput& in);
    // Stops every sound with a fade of 0.2 s and empties the emitters.
    void Stop();
    // Pauses every sound that plays with a fade of 0.2 s.
    void Pause();
    void ReleaseExtra();

    static float Lerp(float x, float a, float va, float b, float vb);
    static float CosineLerp(float x, float a, float va, float b, float vb);
    static float SineLerp(float x, float a, float va, float b, float vb);

    bool IsInitialised() const { return m_initialised; }
    std::int32_t GetRpm() const { return m_rpm; }
    float GetRevLoad() const { return m_revLoad; }
    int GetOnThrottleActive() const { return m_on.active; }
    int GetOffThrottleActive() const { return m_off.active; }
    const QanEmitterHandle& GetOnThrottleEmitter(int layer) const { return m_on.emitter[layer]; }
    const QanEmitterHandle& GetOffThrottleEmitter(int layer) const { return m_off.emitter[layer]; }
    const QanEmitterHandle& GetDecelEmitter() const { return m_decel.emitter; }
    const QanEmitterHandle& GetTriggerEmitter() const { return m_trigger.emitter; }
    const QanEmitterHandle& GetGearEmitter() const { return m_gear.emitter; }
    const QanEmitterHandle& GetRisingEmitter() const { return m_extra.risingEmitter; }
    const QanEmitterHandle& GetSecondLoopEmitter() const { return m_extra.secondEmitter; }
    const QanEmitterHandle& GetExtraOneShotEmitter() const { return m_extra.oneShotEmitter; }
    int GetExtraOneShotIndex() const { return m_extra.index; }
    const std::vector<std::int32_t>& GetThresholds() const { return m_extra.thresholds; }

private:
    struct Bank {
        int layerCount = 0;
        QanDataHandle data[EngineSoundBankSet::kMaxLayers];
        QanEmitterHandle emitter[EngineSoundBankSet::kMaxLayers];
        float gain = 0.0f;
        std::int32_t pitchReference[EngineSoundBankSet::kMaxLayers] = {};
        std::int32_t low[EngineSoundBankSet::kMaxLayers] = {};
        std::int32_t high[EngineSoundBankSet::kMaxLayers] = {};
        int active = 0;
    };
    struct OneShot {
        bool enabled = false;
        QanDataHandle data;
        QanEmitterHandle emitter;
        int playing = 0;
        float gain = 0.0f;
    };

    void SetFilterCutoff(float cutoff);
    std::int32_t FilterRpm(std::int32_t rpm);
    void UpdateRevLoad(const EngineSoundInput& in);
    void UpdateOnThrottleBank();
    void UpdateOffThrottleBank();
    void UpdateBankLayers(Bank& bank, bool fadeIn);
    void UpdateDecelLayer();
    void UpdateOneShot(OneShot& shot, bool start, int priority);
    void UpdateExtraSounds();
    // Creates the emitter when it is not valid; true when it is usable.
    bool MakeSureOfEmitter(QanEmitterHandle& emitter, const QanDataHandle& data, int priority);
    void Place(const QanEmitterHandle& emitter) const;
    void SetEmitterParameters(const QanEmitterHandle& emitter) const;
    static void StopBank(Bank& bank, float fade);
    static void StopIfPlaying(QanEmitterHandle& emitter, float fade);
    static void PauseIfPlaying(const QanEmitterHandle& emitter);
    // rpm ÷ reference, 1.0 for a reference of 0.
    static float PitchFor(std::int32_t rpm, std::int32_t reference);

    int m_mode = 0;
    int m_previousMode = 0;
    bool m_initialised = false;
    float m_gain = 1.0f;
    EngineEmitterParameters m_parameters{1, 3.4028235e38f, 10.0f, 1.0f, 360.0f, 360.0f, 0.0f, 3.4028235e38f};
    zorvex::core::vector3df m_position, m_direction, m_velocity;
    std::int32_t m_triggerPriority = 0, m_priority = 0;
    std::int32_t m_minimumRpm = 0, m_maximumRpm = 0, m_rpm = 0, m_previousRpm = 0, m_rpmMargin = 0;
    std::int32_t m_throttle = 0, m_previousThrottle = 0;
    float m_revLoad = 0.0f, m_revDecay = 0.0f, m_revScale = 0.0f, m_revSum = 0.0f, m_revMargin = 0.0f;
    bool m_filterEnabled = false;
    float m_filterCutoff = 0.0f, m_filterState = 0.0f, m_filterB0 = 0.0f, m_filterA1 = 0.0f;
    std::int32_t m_gearValue = 0, m_previousGear = 0, m_excludedGear1 = 0, m_excludedGear2 = 0;
    bool m_gearChanged = false;
    Bank m_on, m_off;
    struct {
        bool enabled = false;
        bool pitchFollowsRpm = false;
        QanDataHandle data;
        QanEmitterHandle emitter;
        float gain = 0.0f;
        std::int32_t pitchReference = 0, fullGainRpm = 0, low = 0, high = 0;
        float loadFadeStart = 0.0f, loadFadeEnd = 0.0f;
    } m_decel;
    bool m_triggerInput = false;
    OneShot m_trigger, m_gear;
    struct {
        bool enabled = false;
        std::int32_t loopRpm = 0, oneShotRpm = 0;
        QanDataHandle risingData;
        QanEmitterHandle risingEmitter;
        float pitchBlend = 0.0f;
        std::int32_t pitchReference = 0;
        float risingGain = 0.0f;
        std::int32_t risingFullGainRpm = 0, risingFadeStartRpm = 0;
        bool secondEnabled = false;
        QanDataHandle secondData;
        QanEmitterHandle secondEmitter;
        float secondGain = 0.0f;
        std::int32_t secondFullGainRpm = 0, secondFadeStartRpm = 0;
        int oneShotCount = 0;
        QanDataHandle oneShotData[EngineExtraSoundSet::kMaxOneShots];
        QanEmitterHandle oneShotEmitter;
        int index = -1;
        std::vector<std::int32_t> thresholds;
        float oneShotGain = 0.0f;
    } m_extra;
};
