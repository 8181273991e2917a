#pragma once
// Twelve typed option slots shared at run time by the car controls, the HUD,
// the cameras and the option screens. Slots 0, 1 and 3 travel with the
// player profile.
#include <cstdint>

// The table's base: nothing but a virtual destructor.
class SettingsBase {
public:
    virtual ~SettingsBase() = default;
};

class Settings : public SettingsBase {
public:
    static constexpr int kSlotCount = 12;
    enum Tag : std::int32_t { kInt = 1, kInt2 = 2, kInt3 = 3, kString = 4, kDouble = 5, kBool = 6 };

    Settings();
    ~Settings() override = default;

    // A getter returns the value only when the slot holds its kind, else the
    // kind's neutral value (0, 0.0, false or ""). Nothing converts between
    // kinds. Slots outside 0 to 11 read as neutral and ignore writes.
    int GetInt(int slot) const;
    int GetInt2(int slot) const;
    int GetInt3(int slot) const;
    const char* GetString(int slot) const;
    double GetDouble(int slot) const;
    bool GetBool(int slot) const;

    void SetInt(int slot, int value);
    void SetInt2(int slot, int value);
    void SetInt3(int slot, int value);
    // The text is not copied; the caller keeps it alive. GetString hands back
    // exactly the pointer stored here.
    void SetString(int slot, const char* value);
    void SetDouble(int slot, double value);
    void SetBool(int slot, bool value);

    std::int32_t GetTag(int slot) const;

private:
    // Eight bytes of value read according to the tag: an integer, a boolean
    // or a text pointer in the first bytes, or a double in all eight.
    struct Slot {
        union {
            std::int32_t i;
            bool b;
            const char* s;
            double d;
        } value{};
        std::int32_t tag = 0;
    };
    Slot* At(int slot);
    const Slot* At(int slot) const;

    Slot m_slots[kSlotCount];
};
