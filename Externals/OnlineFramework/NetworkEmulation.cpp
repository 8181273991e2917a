/*
 * Supplies the figures for simulating a poor connection: latency, random loss, burst loss and
 * delay spikes. Two profiles are kept, and GetCurrentProfile switches between them on a timed
 * schedule, so the query methods go through it and may advance the schedule as they read. Burst
 * and spike draws also depend on the previous draw, which is kept in file-level state.
 */
#include "online/NetworkEmulation.h"

#include <cstdlib>

#include "online/OnlineClock.h"

namespace {
CNetworkEmulation* s_emulation = nullptr;
float s_previousBurst = 0.0f;
float s_previousSpike = 0.0f;

// v varied by up to j: v - j to v + j - 1.
int Vary(int value, int jitter) {
    // Besides saving a draw, this avoids a modulo by zero. With 50 and a jitter of 10 the result
    // runs from 40 to 59.
    if (jitter == 0) return value;
    return value + OnlineRand() % (2 * std::abs(jitter)) - jitter;
}

// A value from 0 to 99.99 that keeps `correlation` percent of the previous one.
float Correlated(float correlation, float previous) {
    const float random = static_cast<float>(OnlineRand() % 10000) / 100.0f;
    // With correlation 25, a previous value of 80 and a draw of 40, the result is 0.75 * 40 + 25 *
    // 80 / 100 = 50.
    return (100.0f - correlation) / 100.0f * random + correlation * previous / 100.0f;
}
} // namespace

CNetworkEmulation::tProfile CNetworkEmulation::GetPreset(int preset) {
    switch (preset) {
    case 1: return {50, 10, 0.5f, 5.0f, 0.5f, 0.5f, 50, 25, 5.0f};
    case 2: return {90, 15, 2.0f, 10.0f, 1.0f, 1.0f, 50, 25, 15.0f};
    case 3: return {300, 50, 15.0f, 25.0f, 5.0f, 5.0f, 50, 50, 25.0f};
    default: return {};
    }
}

CNetworkEmulation::CNetworkEmulation() {
    m_profiles[0] = GetPreset(2);
    m_profiles[1] = GetPreset(3);
    SetSchedule(45, 15, 3);
    m_bEnabled = true;
}

CNetworkEmulation::~CNetworkEmulation() {
    m_bEnabled = false;
    m_profiles[0] = m_profiles[1] = tProfile();
}

CNetworkEmulation* CNetworkEmulation::Create() {
    if (!s_emulation) s_emulation = new CNetworkEmulation();
    return s_emulation;
}

CNetworkEmulation* CNetworkEmulation::GetInstance() { return s_emulation; }

void CNetworkEmulation::Destroy() {
    delete s_emulation;
    s_emulation = nullptr;
}

bool CNetworkEmulation::IsEnabled() { return s_emulation && s_emulation->m_bEnabled; }

const CNetworkEmulation::tProfile& CNetworkEmulation::GetCurrentProfile() {
    if (!m_bEnabled) {
        m_profiles[0] = GetPreset(0);
        return m_profiles[0];
    }
    if (m_nPeriod != 0) {
        const int now = static_cast<int>(GetOnlineClock().GetTimeMs());
        // Once the bad spell is over, the next one is drawn. With the constructor's schedule of
        // 45, 15 and 3 it starts 30 to 59 seconds from now and lasts 3 seconds. The schedule moves
        // only when this method is called.
        if (now > m_nNextBadTime + 1000 * m_nBadDuration)
            m_nNextBadTime = now + 1000 * Vary(m_nPeriod, m_nPeriodJitter);
        m_bBad = now > m_nNextBadTime;
    }
    return m_profiles[m_bBad ? 1 : 0];
}

int CNetworkEmulation::GetLatency() {
    const tProfile& profile = GetCurrentProfile();
    return Vary(profile.latency, profile.latencyJitter);
}

// With no correlation each packet is drawn independently. The comparison is strict and draws start
// at 0, so a chance of 0 loses nothing.
bool CNetworkEmulation::IsPacketLost() { return Correlated(0.0f, 0.0f) < GetCurrentProfile().lossChance; }

bool CNetworkEmulation::IsBurstLost() {
    const tProfile& profile = GetCurrentProfile();
    s_previousBurst = Correlated(profile.burstCorrelation, s_previousBurst);
    return s_previousBurst < profile.burstChance;
}

int CNetworkEmulation::GetSpikeDelay() {
    const tProfile& profile = GetCurrentProfile();
    s_previousSpike = Correlated(profile.spikeCorrelation, s_previousSpike);
    return s_previousSpike < profile.spikeChance ? Vary(profile.spikeDelay, profile.spikeJitter) : 0;
}

void CNetworkEmulation::SetLatency(int profile, int base, int jitter) {
    // Masking with 1 folds any index onto the two profiles: 2 lands on profile 0, 3 on profile 1.
    m_profiles[profile & 1].latency = base;
    m_profiles[profile & 1].latencyJitter = jitter;
}

void CNetworkEmulation::SetBurst(int profile, float chance, float correlation) {
    m_profiles[profile & 1].burstChance = chance;
    m_profiles[profile & 1].burstCorrelation = correlation;
}

void CNetworkEmulation::SetLoss(int profile, float chance) { m_profiles[profile & 1].lossChance = chance; }

void CNetworkEmulation::SetSpikes(int profile, float chance, float correlation, int delay, int jitter) {
    tProfile& target = m_profiles[profile & 1];
    target.spikeChance = chance;
    target.spikeCorrelation = correlation;
    target.spikeDelay = delay;
    target.spikeJitter = jitter;
}

void CNetworkEmulation::SetSchedule(int period, int periodJitter, int badDuration) {
    m_nPeriod = period;
    m_nPeriodJitter = periodJitter;
    m_nBadDuration = badDuration;
    // Restarts the schedule in the good state, so changing the figures during a bad spell ends it.
    m_nNextBadTime = 0;
    m_bBad = false;
}

void CNetworkEmulation::Clear() {
    m_profiles[0] = m_profiles[1] = tProfile();
    // A period of 0 stops the switching, which leaves profile 0 in use; the enabled flag is not
    // touched.
    SetSchedule(0, 0, 0);
}

CNetLog& CNetLog::GetInstance() {
    static CNetLog log;
    return log;
}
