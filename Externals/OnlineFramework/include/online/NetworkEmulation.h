#pragma once
// Simulated network conditions: added latency, loss, bursts and latency
// spikes, alternating between a normal and a bad profile on a schedule; and
// the framework's log object.

class CNetworkEmulation {
public:
    struct tProfile {
        int latency = 0;            // ms
        int latencyJitter = 0;      // ms
        float burstChance = 0;      // percent
        float burstCorrelation = 0; // percent
        float lossChance = 0;       // percent
        float spikeChance = 0;      // percent
        int spikeDelay = 0;         // ms
        int spikeJitter = 0;        // ms
        float spikeCorrelation = 0; // percent
    };
    // Presets 0 (nothing) to 3 (a very bad line).
    static tProfile GetPreset(int preset);

    // Profile 0 takes preset 2, profile 1 preset 3; a bad phase of 3 s every
    // 45 ± 15 s.
    CNetworkEmulation();
    ~CNetworkEmulation();
    CNetworkEmulation(const CNetworkEmulation&) = delete;
    CNetworkEmulation& operator=(const CNetworkEmulation&) = delete;

    static CNetworkEmulation* Create();
    static CNetworkEmulation* GetInstance();
    static void Destroy();
    static bool IsEnabled();

    int GetLatency();
    bool IsPacketLost();
    bool IsBurstLost();
    int GetSpikeDelay();

    void SetLatency(int profile, int base, int jitter);
    void SetBurst(int profile, float chance, float correlation);
    void SetLoss(int profile, float chance);
    void SetSpikes(int profile, float chance, float correlation, int delay, int jitter);
    void SetSchedule(int period, int periodJitter, int badDuration);
    void Clear();

    bool IsBad() const { return m_bBad; }
    int GetNextBadTime() const { return m_nNextBadTime; }
    const tProfile& GetProfile(int profile) const { return m_profiles[profile & 1]; }
    // The profile in force now (advances the schedule).
    const tProfile& GetCurrentProfile();

private:
    bool m_bEnabled = false;
    int m_nNextBadTime = 0;
    bool m_bBad = false;
    int m_nPeriod = 0;
    int m_nPeriodJitter = 0;
    int m_nBadDuration = 0;
    tProfile m_profiles[2];
};

class CNetLog {
public:
    virtual ~CNetLog() = default;
    static CNetLog& GetInstance();
    void Update() {}
};
