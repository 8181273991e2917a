#pragma once
// Screen handlers: the per-screen behaviour a game state forwards its frame,
// input and drawing to. One instance of each kind lives in the handler
// registry for the whole run; a screen row names its kind by index.
#include <cstdint>
#include <string>

// Key bits of the per-player key masks as the handlers read them.
namespace keybits {
constexpr std::uint32_t kAccelerate = 0x1;
constexpr std::uint32_t kBrake = 0x2;
constexpr std::uint32_t kSteerLeft = 0x4;
constexpr std::uint32_t kSteerRight = 0x8;
constexpr std::uint32_t kRewind = 0x40;
constexpr std::uint32_t kNitro = 0x200;
constexpr std::uint32_t kNextCamera = 0x400;
constexpr std::uint32_t kAccelerate2 = 0x800;
constexpr std::uint32_t kBrake2 = 0x1000;
constexpr std::uint32_t kSteerLeft2 = 0x2000;
constexpr std::uint32_t kSteerRight2 = 0x4000;
constexpr std::uint32_t kRewindBack = 0x8000;
constexpr std::uint32_t kRewindBack2 = 0x80000;
constexpr std::uint32_t kRewindForward = 0x10000;
constexpr std::uint32_t kRewindForward2 = 0x100000;
constexpr std::uint32_t kLookBack = 0x200000;
constexpr std::uint32_t kResumeFromRewind = 0x400000;
constexpr std::uint32_t kPause = 0x800000;
} // namespace keybits

// Every operation does nothing by default. Handlers are never destroyed, so
// the interface has no virtual destructor.
class GameStateHandler {
public:
    virtual void Init() {}
    virtual void Start() {}
    virtual void Update(int dtMs) { (void)dtMs; }
    virtual void OnTouch(int type, int x, int y, int id) { (void)type, (void)x, (void)y, (void)id; }
    virtual void OnKey(int type, int player) { (void)type, (void)player; }
    virtual void OnRaceEnd() {}
    virtual void Stop() {}
    virtual void Render() {}
    virtual void Pause() {}
    virtual void Resume() {}

protected:
    GameStateHandler() = default;
    ~GameStateHandler() = default;
};

// Front-end menus: the menus take their input through the menu manager, so
// the key handling changes nothing visible.
class MenuHandler : public GameStateHandler {
public:
    void OnKey(int type, int player) override;
    void SetMode(int mode) { m_nMode = mode; }
    int GetMode() const { return m_nMode; }

private:
    int m_nMode = 0;
};

// Arrow keys offset the camera view; the nitro key asks for screen 49.
class DebugCameraHandler : public GameStateHandler {
public:
    void OnKey(int type, int player) override;
};

class InGameMenuHandler : public GameStateHandler {};

// Raises the game's debrief-camera flag while current.
class DebriefHandler : public GameStateHandler {
public:
    void Init() override;
    void Stop() override;
};

class IdleHandler : public GameStateHandler {
public:
    void Init() override {}
    void Start() override {}
    void Update(int) override {}
    void OnTouch(int, int, int, int) override {}
    void Stop() override {}
    void Render() override {}
};

// The kinds whose behaviour lives elsewhere start out doing nothing; they
// record their calls in the service log under "<kind>.<operation>".
class LoggedHandler : public GameStateHandler {
public:
    void Init() override { Note("Init"); }
    void Start() override { Note("Start"); }
    void Update(int dtMs) override;
    void OnTouch(int type, int x, int y, int id) override;
    void OnKey(int type, int player) override;
    void OnRaceEnd() override { Note("OnRaceEnd"); }
    void Stop() override { Note("Stop"); }
    void Render() override { Note("Render"); }
    void Pause() override { Note("Pause"); }
    void Resume() override { Note("Resume"); }
    const char* GetKindName() const { return m_kind; }

protected:
    explicit LoggedHandler(const char* kind) : m_kind(kind) {}

private:
    void Note(const char* operation) const;
    void Note(const char* operation, const std::string& arguments) const;
    const char* m_kind;
};
