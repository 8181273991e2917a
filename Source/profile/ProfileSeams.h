#pragma once
// The services of other parts of the game that the save manager and the
// player profile call: the sound manager's volumes, the menu manager's
// language switch, the application's fonts and achievement popup, and the
// desktop shell's save folder, system language and window state. Each is an
// interface with a stand-in that the game replaces by installing the real
// service; the stand-ins keep just enough state to be observable.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

// Sound manager: master volume and per-group-mask volumes. The stand-in
// starts with the volumes the sound manager's initialisation sets.
class SoundSeam {
public:
    SoundSeam() {
        for (auto [mask, volume] : {std::pair<std::uint32_t, float>{0x2, 1.0f}, {0x20008, 0.85f}, {0x5FFF4, 1.0f}}) {
            m_group[mask] = volume;
            m_base[mask] = volume;
        }
    }
    virtual ~SoundSeam() = default;
    virtual float GetMasterVolume() const { return m_master; }
    // A negative value becomes 0.
    virtual void SetMasterVolume(float volume) { m_master = volume < 0.0f ? 0.0f : volume; }
    // Sets the gain of every group in the mask at once.
    virtual void SetGroupVolume(std::uint32_t mask, float volume) { m_group[mask] = volume; }
    // Remembers a volume per mask; 1.0 when none is remembered.
    virtual void SetGroupBaseVolume(std::uint32_t mask, float volume) { m_base[mask] = volume; }
    virtual float GetGroupBaseVolume(std::uint32_t mask) const {
        auto it = m_base.find(mask);
        return it == m_base.end() ? 1.0f : it->second;
    }

protected:
    float m_master = 0.7f;
    std::map<std::uint32_t, float> m_group;
    std::map<std::uint32_t, float> m_base;
};

// Menu manager, as far as a language change concerns it.
class MenuSeam {
public:
    virtual ~MenuSeam() = default;
    // True when the menu manager exists.
    virtual bool Exists() const { return false; }
    virtual void UpdateLanguageSprites() {}
    virtual bool GetStateFlag() const { return false; }
    virtual void SetBusy(bool busy) { (void)busy; }
};

// The application: font sets and the achievement popup.
class AppSeam {
public:
    virtual ~AppSeam() = default;
    // Loads the current language's font set.
    virtual void LoadFonts(bool skipBig) { (void)skipBig; }
    // Hands an unlocked achievement to the popup when the popup exists.
    virtual void ShowAchievement(int id) { (void)id; }
};

// The desktop shell.
class ShellSeam {
public:
    virtual ~ShellSeam() = default;
    // Full path of a file in the save folder; empty when there is no folder.
    virtual std::string GetSaveFilePath(const char* fileName) const;
    // Language number 1 to 9 of the system; -2 when not recognised.
    virtual int GetSystemLanguage() const { return 1; }
    // The process's current window size and full-screen state.
    virtual void GetWindowSize(int& width, int& height) const {
        width = 1024;
        height = 768;
    }
    virtual bool IsFullScreen() const { return false; }
    // Told once for each achievement when it is unlocked for the first time.
    virtual void NotifyAchievementUnlocked() const {}
    // The sealed account store (the password never lies in clear on disk).
    // 0 written or read; the stand-in has no store.
    virtual int SaveAccount(const std::string& /*user*/, const std::string& /*password*/, bool /*remember*/) const {
        return -1;
    }
    virtual int LoadAccount(std::string& /*user*/, std::string& /*password*/, bool& /*remember*/) const { return -1; }
};

// Installed services (never null: the stand-ins when none is installed).
SoundSeam& GetSoundSeam();
MenuSeam& GetMenuSeam();
AppSeam& GetAppSeam();
ShellSeam& GetShellSeam();
// Install a service (not owned); null restores the stand-in.
void SetSoundSeam(SoundSeam* seam);
void SetMenuSeam(MenuSeam* seam);
void SetAppSeam(AppSeam* seam);
void SetShellSeam(ShellSeam* seam);
