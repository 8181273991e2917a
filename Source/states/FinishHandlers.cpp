/*
 * Holds the sound, flag and traffic changes shared by the finish screens, and the orbit that shows
 * the cars driving on under the AI. The orbit's Start saves the controller types and the camera
 * index, Update turns the camera and counts down to the debriefing, and Stop puts the saved values
 * back, so Stop relies on a Start before it.
 */
#include "states/FinishHandlers.h"

#include <algorithm>

#include "application/Game.h"
#include "application/ScreenIds.h"
#include "cars/RaceCar.h"
#include "ai/TrafficManager.h"
#include "ai/CameraManager.h"
#include "sound/SoundManager.h"
#include "world/RaceWorld.h"

namespace {

template <typename Fn>
void ForFinishGroups(Fn&& fn) {
    // Both ends are included, which makes 15 groups. Start and stop share this loop so that the
    // groups muted are exactly the ones restored.
    for (int group = 3; group <= 17; ++group) fn(group);
}

} // namespace

void PlayFinishMusic(bool won) {
    Game* game = Game::GetInstance();
    if (SoundManager* sound = game ? game->GetSoundManager() : nullptr) sound->PlayMusic(won ? 577 : 578, 0.1f);
}

void StartFinishPresentation(bool withMusic) {
    Game* game = Game::GetInstance();
    if (!game) return;
    game->SetFinishPresentation(true);
    if (SoundManager* sound = game->GetSoundManager()) {
        ForFinishGroups([&](int group) { sound->SetGroupGain(group, 0.0f); });
        sound->PlaySound2D(36, 0.0f);
    }
    if (TrafficManager* traffic = game->GetTrafficManager()) traffic->SetEnabled(false);
    if (!withMusic) return;
    RaceCar* player = GetRacer(-1);
    PlayFinishMusic(player && player->GetRacePosition() == 1);
}

void StopFinishPresentation() {
    Game* game = Game::GetInstance();
    if (!game) return;
    if (SoundManager* sound = game->GetSoundManager()) ForFinishGroups([&](int group) { sound->RestoreGroupGain(group); });
    game->SetFinishPresentation(false);
}

void FinishOrbitHandler::Start() {
    StartFinishPresentation();
    const int racers = GetRacerCount();
    // Sized by racer index, with 0 left in the slot of a missing racer; Stop skips such a racer
    // too.
    m_savedControllers.assign(static_cast<std::size_t>(std::max(racers, 0)), 0);
    for (int i = 0; i < racers; ++i) {
        RaceCar* car = GetRacer(i);
        if (!car) continue;
        car->SetCrashSuppressed(true);
        // Read before the switch to the AI, or Stop would hand the AI type back to the player's
        // car.
        const int saved = car->GetControllerType();
        m_savedControllers[static_cast<std::size_t>(i)] = saved;
        car->SetControllerType(Car::kAI);
        // The player's car may use its nitro at once under the AI.
        if (saved == 0) car->GetAIDriver()->selector.sinceStart = 10000;
    }
    m_nRemaining = kLengthMs;
    m_fAngle = 0.0f;
    m_fBlend = 0.0f;
    Game* game = Game::GetInstance();
    if (CameraManager* camera = game ? game->GetCameraManager() : nullptr) {
        m_nSavedCamera = camera->GetCameraIndex();
        camera->SetCamera(3, false);
    }
}

void FinishOrbitHandler::Update(int dtMs) {
    Game* game = Game::GetInstance();
    if (!game) return;
    m_nRemaining -= dtMs;
    if (m_nRemaining <= 0) game->ChangeScreen(screenid::kDebrief);
    // At 38.75 per second the angle reaches 155 after 4 seconds, just when the blend, at 0.25 per
    // second, reaches 1. The last of the 5 seconds holds that view.
    m_fAngle = std::min(kMaxAngle, m_fAngle + 38.75f * static_cast<float>(dtMs) / 1000.0f);
    m_fBlend = std::min(1.0f, m_fBlend + 0.25f * static_cast<float>(dtMs) / 1000.0f);
    // The product eases the swing in: after 2 seconds it is 77.5 * 0.5 = 38.75, a quarter of the
    // full angle at half the time.
    if (CameraManager* camera = game->GetCameraManager()) camera->SetOrbitYaw(m_fAngle * m_fBlend);
}

void FinishOrbitHandler::Stop() {
    StopFinishPresentation();
    Game* game = Game::GetInstance();
    if (SoundManager* sound = game ? game->GetSoundManager() : nullptr) sound->SetMusicPlaying(false, 0.1f);
    for (int i = 0; i < GetRacerCount(); ++i) {
        RaceCar* car = GetRacer(i);
        if (!car) continue;
        car->SetCrashSuppressed(false);
        // A racer beyond the list saved at Start keeps the controller it has.
        if (static_cast<std::size_t>(i) < m_savedControllers.size())
            car->SetControllerType(m_savedControllers[static_cast<std::size_t>(i)]);
        if (car->IsCrashed()) car->SetCrashMode(false);
    }
    m_fAngle = 0.0f;
    m_fBlend = 0.0f;
    if (CameraManager* camera = game ? game->GetCameraManager() : nullptr) {
        // The yaw is cleared before the saved camera returns, so no orbit angle stays behind.
        camera->SetOrbitYaw(0.0f);
        camera->SetCamera(m_nSavedCamera, false);
    }
}
