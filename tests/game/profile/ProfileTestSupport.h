#pragma once
// Recording stand-ins for the services the profile code calls, installed
// while a Services object lives, and a save folder of its own.
#include <cstdint>
#include <string>
#include <vector>

#include "data/TextSeam.h"
#include "profile/ProfileSeams.h"
#include "support/TestSupport.h"

namespace profiletest {

// Logs the mask of each call, then forwards to SoundSeam so that the base class still does its own
// work.
class RecordingSound : public SoundSeam {
public:
    void SetGroupVolume(std::uint32_t mask, float volume) override {
        calls.push_back("group " + std::to_string(mask));
        SoundSeam::SetGroupVolume(mask, volume);
    }
    void SetGroupBaseVolume(std::uint32_t mask, float volume) override {
        calls.push_back("base " + std::to_string(mask));
        SoundSeam::SetGroupBaseVolume(mask, volume);
    }
    float GroupVolume(std::uint32_t mask) const {
        auto it = m_group.find(mask);
        // -1 marks a mask that has no entry, which keeps it apart from a group set to volume 0.
        return it == m_group.end() ? -1.0f : it->second;
    }
    std::vector<std::string> calls;
};

class RecordingMenu : public MenuSeam {
public:
    bool Exists() const override { return exists; }
    void UpdateLanguageSprites() override { calls.push_back("sprites"); }
    bool GetStateFlag() const override { return stateFlag; }
    void SetBusy(bool busy) override { calls.push_back(busy ? "busy" : "idle"); }
    bool exists = false;
    bool stateFlag = false;
    // Both kinds of call share one list, so a test can check their order.
    std::vector<std::string> calls;
};

class RecordingApp : public AppSeam {
public:
    void LoadFonts(bool skipBig) override { fonts.push_back(skipBig); }
    void ShowAchievement(int id) override { shown.push_back(id); }
    std::vector<bool> fonts;
    std::vector<int> shown;
};

class RecordingText : public TextSeam {
public:
    void ReloadLanguage() override { ++reloads; }
    int reloads = 0;
};

class TestShell : public ShellSeam {
public:
    explicit TestShell(std::string folder) : folder(std::move(folder)) {}
    std::string GetSaveFilePath(const char* name) const override {
        ++pathRequests;
        // Folder and name are joined without a separator, so folder must end in one. An empty
        // folder gives an empty path.
        return folder.empty() ? std::string() : folder + name;
    }
    int GetSystemLanguage() const override { return systemLanguage; }
    void GetWindowSize(int& w, int& h) const override {
        w = width;
        h = height;
    }
    bool IsFullScreen() const override { return fullScreen; }
    void NotifyAchievementUnlocked() const override { ++achievementNotices; }

    std::string folder;
    // Mutable because the overrides that count are const.
    mutable int pathRequests = 0;
    mutable int achievementNotices = 0;
    int systemLanguage = 1;
    int width = 1280;
    int height = 720;
    bool fullScreen = false;
};

// Installs the recording services over a fresh save folder.
class Services {
public:
    Services() : shell(dir.path()) {
        SetSoundSeam(&sound);
        SetMenuSeam(&menu);
        SetAppSeam(&app);
        SetShellSeam(&shell);
        SetTextSeam(&text);
    }
    ~Services() {
        // Runs before the members are destroyed, so no seam is left pointing at a dead object.
        SetSoundSeam(nullptr);
        SetMenuSeam(nullptr);
        SetAppSeam(nullptr);
        SetShellSeam(nullptr);
        SetTextSeam(nullptr);
    }
    std::string savePath() const { return dir.file("profile1.sav"); }

    // Must stay above shell, which is built from its path.
    testsupport::TempDir dir;
    RecordingSound sound;
    RecordingMenu menu;
    RecordingApp app;
    RecordingText text;
    TestShell shell;
};

} // namespace profiletest
