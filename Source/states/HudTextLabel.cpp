/*
 * Keeps a list of timed text lines and a small state machine; Update advances both, and Draw puts
 * the last line on screen with the alpha that Update worked out. State changes go through Enter,
 * which restarts the clock that the fades and the pop measure their progress by. When the last
 * line's time runs out in the shown state, a single line fades away, while a longer list loses its
 * front line.
 */
#include "states/HudTextLabel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Network/MpManager.h"
#include "application/Application.h"
#include "application/Game.h"

namespace {
const zorvex::video::SColor kWhite{0xFFFFFFFFu};
}

HudTextLabel::HudTextLabel() = default;

void HudTextLabel::SetFont(const char* spriteName) {
    Game* game = Game::GetInstance();
    SpriteManager* sprites = game ? game->GetSpriteManager() : nullptr;
    // A sprite of another type casts to null, and Draw then does nothing.
    m_pFont = sprites ? dynamic_cast<SpriteFont*>(sprites->GetSprite(spriteName)) : nullptr;
}

void HudTextLabel::SetFirstLineColour(zorvex::video::SColor colour) {
    if (!m_vLines.empty()) m_vLines.front().colour = colour;
}

void HudTextLabel::AddLine(const char* text, float seconds, int tag, zorvex::video::SColor colour) {
    m_vLines.push_back(HudTextLine{text ? text : "", seconds, tag, colour});
}

void HudTextLabel::SetText(const char* text) {
    if (m_vLines.empty()) {
        AddLine(text, kFadeSeconds, 0, kWhite);
        return;
    }
    m_vLines.front().text = text ? text : "";
    m_vLines.front().remaining = kFadeSeconds;
}

void HudTextLabel::Show() { Enter(kShown); }

void HudTextLabel::Hide() {
    Enter(kHidden);
    SetFirstLineColour(kWhite);
}

void HudTextLabel::SetState(int state) { Enter(state); }

void HudTextLabel::Enter(int state) {
    m_nState = state;
    m_fStateTime = 0.0f;
}

void HudTextLabel::Update(float seconds) {
    // A multiplayer game's long frame animates at most a tenth of a second.
    MpManager* mp = MpManager::GetInstance();
    if (mp && mp->IsMultiplayer() && seconds > kMultiplayerStepSeconds) seconds = kMultiplayerStepSeconds;
    m_fStateTime += seconds;
    if (!m_vLines.empty()) {
        // A hidden label drops one front line per update: three lines need two updates to shrink
        // to the last, whose time stands still meanwhile.
        if (m_nState == kHidden && m_vLines.size() > 1)
            m_vLines.erase(m_vLines.begin());
        else if (m_nState == kShown || m_nState == kFadingIn || m_nState == kPopping)
            m_vLines.back().remaining -= seconds;
    }
    switch (m_nState) {
    case kShown:
        m_fScale = 1.0f;
        m_Colour.setAlpha(255);
        // Without lines there is nothing to run out.
        if (!m_vLines.empty() && m_vLines.back().remaining < 0.0f) {
            if (m_vLines.size() == 1) {
                Enter(kFadingOut);
            } else {
                m_vLines.erase(m_vLines.begin());
                // With lines A, B and C of 2 s each, C runs out and A goes; B still has its 2 s,
                // so the label stays shown. The next update removes B, finds C expired at the
                // front and hides the label.
                if (m_vLines.front().remaining <= 0.0f) Enter(kHidden);
            }
        }
        break;
    case kFadingIn: {
        const float t = std::min(1.0f, m_fStateTime / kFadeSeconds);
        // Halfway, at 0.25 s, this gives 127, as the cast cuts off 127.5.
        m_Colour.setAlpha(static_cast<unsigned>(255.0f * t));
        if (t >= 1.0f) Enter(kShown);
        break;
    }
    case kFadingOut: {
        const float t = std::min(1.0f, m_fStateTime / kFadeSeconds);
        m_Colour.setAlpha(static_cast<unsigned>(255.0f * (1.0f - t)));
        if (t >= 1.0f) {
            SetFirstLineColour(kWhite);
            Enter(kHidden);
        }
        break;
    }
    case kPopping: {
        m_Colour.setAlpha(255);
        const float t = std::min(1.0f, m_fStateTime / kPopSeconds);
        // Half a sine wave: the scale is 1 at the start, 2 at 0.15 s and 1 again at 0.3 s.
        m_fScale = 1.0f + std::sin(std::numbers::pi_v<float> * t);
        if (t >= 1.0f) Enter(kShown);
        break;
    }
    default:
        break;
    }
}

void HudTextLabel::Draw() {
    if (!m_pFont || m_nState == kHidden) return;
    Application* app = Application::GetInstance();
    // The font comes from the sprite manager, so its scale is put back after drawing and its
    // colour left white for the next user.
    const float scaleX = m_pFont->GetScaleX();
    const float scaleY = m_pFont->GetScaleY();
    if (app) {
        m_pFont->SetScaleX(app->GetScaleX());
        m_pFont->SetScaleY(app->GetScaleY());
    }
    const HudTextLine* last = m_vLines.empty() ? nullptr : &m_vLines.back();
    m_pFont->SetColor(last ? last->colour : kWhite);
    m_pFont->DrawString(last ? last->text.c_str() : "", m_Position.X, m_Position.Y, m_nAlignment,
                        static_cast<int>(m_Colour.getAlpha()), 0, 0x10000, nullptr);
    m_pFont->SetColor(kWhite);
    m_pFont->SetScaleX(scaleX);
    m_pFont->SetScaleY(scaleY);
}
