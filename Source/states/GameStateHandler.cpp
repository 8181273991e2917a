/*
 * Turns key events into camera offsets and screen changes, raises and drops the game's
 * debrief-camera flag, and writes service log lines for handlers that only record their calls. The
 * key handlers act on a press (type 0) and read the key mask of player 0, whichever player the
 * event names.
 */
#include "states/GameStateHandler.h"

#include "application/Game.h"
#include "application/services/ServiceLog.h"

void MenuHandler::OnKey(int type, int player) {
    (void)player;
    if (type != 0) return;
    Game* game = Game::GetInstance();
    if (!game) return;
    const int screen = GetCurrentStateId();
    const std::uint32_t pressed = game->GetKeyMask(KeyStateReceiver::kPressed, 0);
    (void)pressed;
    switch (m_nMode) {
    default:  // modes 0 to 10 have nothing to do
        break;
    }
    if (GetCurrentStateId() != screen) game->ChangeScreen(screen, false);
}

void DebugCameraHandler::OnKey(int type, int player) {
    (void)player;
    Game* game = Game::GetInstance();
    if (!game) return;
    CameraManager* camera = game->GetCameraManager();
    if (type == 2) {
        if (camera) camera->SetViewOffset(0.0f, 0.0f);
        return;
    }
    if (type != 0) return;
    // The last offset sent is kept between events so that letting go is passed on too: after (1,
    // 0) an event without a direction still sends (0, 0), and the one after that sends nothing.
    static float s_previousX = 0.0f;
    static float s_previousY = 0.0f;
    const int current = GetCurrentStateId();
    int asked = current;
    float x = 0.0f;
    float y = 0.0f;
    // The whole mask is compared, so two keys pressed together, such as 0x1 and 0x4 giving 0x5,
    // match no case.
    switch (game->GetKeyMask(KeyStateReceiver::kPressed, 0)) {
    case keybits::kAccelerate: y = -1.0f; break;
    case keybits::kBrake: y = 1.0f; break;
    case keybits::kSteerLeft: x = -1.0f; break;
    case keybits::kSteerRight: x = 1.0f; break;
    case keybits::kNitro: asked = 49; break;
    default: break;
    }
    if (x != 0.0f || y != 0.0f || s_previousX != 0.0f || s_previousY != 0.0f) {
        if (camera) camera->SetViewOffset(x, y);
    }
    s_previousX = x;
    s_previousY = y;
    if (asked != current) game->ChangeScreen(asked, false);
}

void DebriefHandler::Init() {
    if (Game* game = Game::GetInstance()) game->SetDebriefCamera(true);
}

void DebriefHandler::Stop() {
    if (Game* game = Game::GetInstance()) game->SetDebriefCamera(false);
}

void LoggedHandler::Note(const char* operation) const {
    if (services::IsLogging()) services::Log(std::string(m_kind) + "." + operation);
}

void LoggedHandler::Note(const char* operation, const std::string& arguments) const {
    if (services::IsLogging()) services::Log(std::string(m_kind) + "." + operation + " " + arguments);
}

void LoggedHandler::Update(int dtMs) {
    // Tested here as well as in Note so that no number is turned into a string each frame while
    // logging is off.
    if (services::IsLogging()) Note("Update", std::to_string(dtMs));
}

void LoggedHandler::OnTouch(int type, int x, int y, int id) {
    if (services::IsLogging())
        Note("OnTouch", std::to_string(type) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
                            std::to_string(id));
}

void LoggedHandler::OnKey(int type, int player) {
    if (services::IsLogging()) Note("OnKey", std::to_string(type) + " " + std::to_string(player));
}
