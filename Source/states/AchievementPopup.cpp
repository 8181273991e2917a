/*
 * Shows a timed banner for one achievement at a time and keeps the others waiting in a queue.
 * Construction collects the achievements the profile marks as earned but not yet shown, and
 * Enqueue adds more later. Update counts the banner down, plays its sound, records it in the
 * profile and starts the next one, while Render draws whatever is current. They share the
 * remaining time, where 0 means that no banner is up.
 */
#include "states/AchievementPopup.h"

#include "application/Application.h"
#include "application/Game.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "zorvex/video/IVideoDriver.h"

namespace {

AchievementPopup* s_popup = nullptr;

PlayerProfile* Profile() {
    Game* game = Game::GetInstance();
    SaveManager* saves = game ? game->GetSaveManager() : nullptr;
    return saves ? &saves->GetProfile() : nullptr;
}

SpriteFont* FindFont(SpriteManager* sprites, const char* name) {
    return sprites ? dynamic_cast<SpriteFont*>(sprites->GetSprite(name)) : nullptr;
}

} // namespace

// Creates the popup on first use, whereas GetInstance gives null until then. After Release the
// next call builds a new popup, which reads the profile again.
AchievementPopup* AchievementPopup::GetOrCreate() {
    if (!s_popup) s_popup = new AchievementPopup();
    return s_popup;
}

AchievementPopup* AchievementPopup::GetInstance() { return s_popup; }

void AchievementPopup::Release() {
    delete s_popup;
    s_popup = nullptr;
}

AchievementPopup::AchievementPopup() {
    Game* game = Game::GetInstance();
    SpriteManager* sprites = game ? game->GetSpriteManager() : nullptr;
    if (sprites) {
        sprites->LoadSprite("Sprites/in_game_menu_2.bsprite", "Sprites/in_game_menu_2.NOMIPMAP.tga", false);
        m_menuSprite = sprites->GetSprite("Sprites/in_game_menu_2.bsprite");
    }
    m_smallFont = FindFont(sprites, "Sprites/menu_font_sm.bsprite");
    m_mediumFont = FindFont(sprites, "Sprites/menu_font_medium.bsprite");
    if (Application* app = Application::GetInstance()) {
        m_screenWidth = app->GetVirtualWidth();
        m_screenHeight = app->GetVirtualHeight();
    }
    if (const PlayerProfile* profile = Profile()) {
        for (int i = 0; i < PlayerProfile::kAchievements; ++i)
            if (profile->achievements[i] && !profile->achievementShown[i]) Enqueue(i);
    }
}

void AchievementPopup::Show(int index) {
    m_timeLeftMs = kShowMs;
    // Text 0 is the caption Render draws above the name, so names start at 1: achievement 4 uses
    // text 5.
    m_nameTextId = index + 1;
    m_current = index;
}

void AchievementPopup::Enqueue(int index) {
    if (m_queue.empty() && m_timeLeftMs == 0)
        Show(index);
    else
        m_queue.push_back(index);
}

void AchievementPopup::Update(int dtMs) {
    if (m_timeLeftMs == 0) return;
    PlayerProfile* profile = Profile();
    const bool valid = m_current >= 0 && m_current < PlayerProfile::kAchievements;
    // The flag lives in the profile, so an achievement whose banner is queued again stays silent
    // once its sound has been marked.
    if (profile && valid && !profile->achievementSound[m_current]) {
        Game* game = Game::GetInstance();
        if (SoundManager* sound = game ? game->GetSoundManager() : nullptr) {
            const zorvex::core::vector3df origin(0.0f, 0.0f, 0.0f);
            sound->PlaySound(kSound, &origin, 0.0f, 1.0f, 10.0f);
        }
        profile->achievementSound[m_current] = 1;
    }
    // In int: a frame longer than the time left must end the banner, not wrap.
    const int left = static_cast<int>(m_timeLeftMs) - dtMs;
    // With 10 ms left, a 16 ms frame gives -6 and ends the banner; the 6 ms overshoot is not taken
    // from the next one.
    if (left > 0) {
        m_timeLeftMs = static_cast<std::uint16_t>(left);
        return;
    }
    m_timeLeftMs = 0;
    // Marked only when the time runs out, so a banner cut short by Release is queued again by the
    // next popup.
    if (profile && valid) profile->achievementShown[m_current] = 1;
    if (!m_queue.empty()) {
        const int next = m_queue.front();
        m_queue.pop_front();
        Show(next);
    }
}

int AchievementPopup::Opacity(int timeLeftMs) {
    // Milliseconds serve directly as opacity: 100 ms after the start gives 100, and 40 ms before
    // the end gives 40. kFadeMs must therefore stay at or below 256 to keep the result within 255.
    if (timeLeftMs > kShowMs - kFadeMs) return kShowMs - timeLeftMs;
    if (timeLeftMs < kFadeMs) return timeLeftMs;
    return 255;
}

void AchievementPopup::Render() {
    if (m_timeLeftMs == 0) return;
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    if (driver) driver->beginScene2D();
    const int opacity = Opacity(m_timeLeftMs);
    const Application* app = Application::GetInstance();
    const float scaleY = app ? app->GetScaleY() : 1.0f;
    const int centreX = m_screenWidth / 2;
    // At a height of 480 this is 360; with a scale of 1 the caption lands at 345 and the name at
    // 375.
    const float baseY = static_cast<float>(m_screenHeight) * 0.75f;
    if (m_menuSprite) m_menuSprite->PaintFrame(kFrame, centreX - 302, static_cast<int>(baseY - 54.0f), 0, 0, 0, opacity);
    TextManager* texts = GetTextManager();
    if (m_smallFont) {
        m_smallFont->SetColor(zorvex::video::SColor(255, 255, 220, 165));
        m_smallFont->DrawString(texts ? texts->GetString(0) : "", centreX,
                                static_cast<int>(baseY - 15.0f * scaleY), 17, opacity, 0, 0x10000, nullptr);
    }
    if (m_mediumFont) {
        m_mediumFont->SetColor(zorvex::video::SColor(0xFFFFFFFFu));
        m_mediumFont->DrawString(texts ? texts->GetString(m_nameTextId) : "", centreX,
                                 static_cast<int>(baseY + 15.0f * scaleY), 17, opacity, 0, 0x10000, nullptr);
    }
    if (driver) driver->endScene2D();
}
