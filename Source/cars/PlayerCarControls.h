#pragma once
// PlayerCarControls: turns a car's driver requests into what its dynamics
// consume every frame: the request word, the throttle and brake pedals, the
// steering angle and the gear decisions (manual or automatic gearbox). The
// local player's requests come from the game's key state; AI and traffic
// drivers fill the word themselves, and a blocked AI car backs away.
#include <cstdint>

class Car;

// The player's control settings, copied when the controls are built.
struct ControlSettings {
    // 1 manual gearbox, anything else automatic.
    std::int32_t gearboxMode = 0;
    bool tractionControl = false;

    void Load();
};

class PlayerCarControls {
public:
    // Key masks of the game's key state.
    static constexpr std::int32_t kThrottleKeys = 0x1 | 0x800;
    static constexpr std::int32_t kBrakeKeys = 0x2 | 0x1000;
    static constexpr std::int32_t kLeftKeys = 0x4 | 0x2000;
    static constexpr std::int32_t kRightKeys = 0x8 | 0x4000;
    static constexpr std::int32_t kGearUpKey = 0x10;
    static constexpr std::int32_t kGearDownKey = 0x20;

    explicit PlayerCarControls(Car* car);
    virtual ~PlayerCarControls() = default;
    PlayerCarControls(const PlayerCarControls&) = delete;
    PlayerCarControls& operator=(const PlayerCarControls&) = delete;

    void Update(int dtMs);

    void SetRequests(std::uint32_t word) { m_requests = word; }
    void AddRequests(std::uint32_t bits) { m_requests |= bits; }
    bool HasRequest(std::uint32_t mask) const { return (m_requests & mask) != 0; }
    std::uint32_t GetRequests() const { return m_requests; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }
    void SetForceBrake(bool on) { m_forceBrake = on; }
    void ResetBackUp();
    void SetGearboxMode(int mode) { m_settings.gearboxMode = mode; }
    const ControlSettings& GetSettings() const { return m_settings; }
    void RequestUpshift();

    // The steering limit (radians) at the car's speed.
    float GetSpeedSteeringLimit() const;
    int GetBackUpState() const { return m_backUpState; }
    int GetBackUpTime() const { return m_backUpTime; }
    int GetBlockedTime() const { return m_blockedTime; }
    int GetShiftCooldown() const { return m_shiftCooldown; }
    int GetUpshiftRpm(int gear) const { return m_upshiftRpm[gear]; }
    int GetDownshiftRpm(int gear) const { return m_downshiftRpm[gear]; }
    int GetBrakeDownshiftRpm(int gear) const { return m_brakeDownshiftRpm[gear]; }

private:
    static constexpr int kTableSize = 7;

    void BuildShiftTables();
    void ReadInput();
    void RunBackUp(int dtMs);
    float ComputeSteeringInput(int dtMs);
    void ApplySteering(int dtMs);
    void ShiftManually();
    void ShiftAutomatically();
    void StartShift(bool up);
    void UpdateTractionLimit();
    // The car's wheel speed over its ground speed; 0 at standstill.
    float WheelSpeedRatio() const;

    bool m_forceBrake = false;
    bool m_enabled = true;
    Car* m_car = nullptr;
    std::uint32_t m_requests = 0;
    float m_steerTarget = 0.0f;
    std::int32_t m_shiftCooldown = 0;
    std::int32_t m_upshiftRpm[kTableSize] = {};
    std::int32_t m_downshiftRpm[kTableSize] = {};
    std::int32_t m_brakeDownshiftRpm[kTableSize] = {};
    std::int32_t m_backUpState = 0;
    std::int32_t m_backUpTime = 0;
    std::int32_t m_blockedTime = 0;
    ControlSettings m_settings;
};
