/*
 * Carries up to four cars through the finish animation by hanging their scene nodes under the
 * track's dummy nodes. Start records the former parents in m_savedParents and Stop needs that list
 * to hang the nodes back, so the two must run as a pair. In between, Update copies the animated
 * places back into the cars and derives their wheel spin from the distance covered, until
 * OnRaceEnd asks for the debriefing screen.
 */
#include "states/FinishCeremonyHandler.h"

#include <algorithm>

#include "cars/RaceCar.h"
#include "application/Game.h"
#include "application/ScreenIds.h"
#include "ai/CameraManager.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/core/quaternion.h"
#include "states/FinishHandlers.h"
#include "world/RaceWorld.h"
#include "world/TrackScene.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/ISceneNode.h"

namespace {

TrackScene* CurrentTrackScene() {
    Game* game = Game::GetInstance();
    return game ? dynamic_cast<TrackScene*>(game->GetScene()) : nullptr;
}

zorvex::scene::ISceneNode* FinishDummy(TrackScene* track, int index) {
    // A track with fewer dummies than riders gives null here, and Start then leaves that car under
    // its old parent.
    if (!track || index < 0 || index >= track->GetEndDummyCount()) return nullptr;
    return track->GetEndDummy(index);
}

template <typename Fn>
void ForEachRacer(Fn&& fn) {
    for (int i = 0; i < GetRacerCount(); ++i)
        if (RaceCar* car = GetRacer(i)) fn(*car, i);
}

} // namespace

int FinishCeremonyHandler::DummyFor(int racer, int racers, bool playerWon) {
    // A win maps racers 0, 1, 2, 3 to dummies 0, 1, 2, 3. A loss maps them to 3, 0, 1, 2: the
    // player takes kLoserDummy and the others move up one. With two racers in the race, index 2
    // already gives -1.
    if (racer < 0 || racer >= std::min(racers, kRiders)) return -1;
    if (racer == 0) return playerWon ? 0 : kLoserDummy;
    return playerWon ? racer : racer - 1;
}

void FinishCeremonyHandler::Start() {
    Game* game = Game::GetInstance();
    if (!game) return;
    // The music follows from who rides the winner's dummy, below.
    StartFinishPresentation(false);
    if (CameraManager* camera = game->GetCameraManager()) camera->ResetScreenEffect();
    const int racers = GetRacerCount();
    RaceCar* player = GetRacer(-1);
    const bool won = player && player->GetRacePosition() == 1;
    TrackScene* track = CurrentTrackScene();
    // One slot per racer index, null until filled, so that indices stay aligned even when a racer
    // or its node is missing.
    m_savedParents.assign(static_cast<std::size_t>(std::max(racers, 0)), nullptr);
    ForEachRacer([&](RaceCar& car, int i) {
        car.DisableControls();
        car.SetCrashSuppressed(true);
        car.ClearWheelBalance();
        zorvex::scene::ISceneNode* node = car.GetSceneNode();
        if (!node) return;
        // Must be read before addChild below, which gives the node its new parent.
        m_savedParents[static_cast<std::size_t>(i)] = node->getParent();
        if (zorvex::scene::ISceneNode* dummy = FinishDummy(track, DummyFor(i, racers, won))) dummy->addChild(node);
    });
    PlayFinishMusic(won);
    ForEachRacer([](RaceCar& car, int) {
        car.SetControllerType(Car::kPresentation);
        if (zorvex::scene::ISceneNode* node = car.GetSceneNode()) {
            // These are relative to the parent, so clearing them after the move sets a rider
            // exactly on its dummy, facing as the dummy does.
            node->setPosition(zorvex::core::vector3df(0.0f, 0.0f, 0.0f));
            node->setRotation(zorvex::core::quaternion());
        }
    });
    if (track) track->SetDummyRootActive(true);
}

void FinishCeremonyHandler::Update(int dtMs) {
    TrackScene* track = CurrentTrackScene();
    // The dummies come first because the world position of a car's node, read below, builds on
    // that of its parent.
    for (int i = 0; i < kRiders; ++i)
        if (zorvex::scene::ISceneNode* dummy = FinishDummy(track, i)) dummy->updateAbsolutePosition(false);
    const int riders = std::min(GetRacerCount(), kRiders);
    for (int i = 0; i < riders; ++i) {
        RaceCar* car = GetRacer(i);
        zorvex::scene::ISceneNode* node = car ? car->GetSceneNode() : nullptr;
        if (!node) continue;
        node->updateAbsolutePosition(false);
        const zorvex::core::vector3df now = node->getAbsolutePosition();
        // The car still holds the place of the previous update here, so this must come before
        // SetPosition overwrites it.
        const float moved = (now - car->GetPosition()).getLength();
        car->SetPosition(now);
        // A frame without time moves nothing and gives no speed.
        if (dtMs <= 0) continue;
        // Units per second: 0.5 units in 25 ms give 0.5 / 0.025 = 20.
        const float speed = moved / (static_cast<float>(dtMs) / 1000.0f);
        car->SetWheelSpinRates(speed, speed);
        car->UpdateWheelSpin(dtMs);
    }
}

void FinishCeremonyHandler::OnRaceEnd() {
    if (Game* game = Game::GetInstance()) game->ChangeScreen(screenid::kDebrief);
}

void FinishCeremonyHandler::Stop() {
    Game* game = Game::GetInstance();
    if (!game) return;
    StopFinishPresentation();
    if (CameraManager* camera = game->GetCameraManager()) {
        camera->StartScreenEffect(false);
        // The next camera mode starts where the finish camera stopped: its
        // place and aim in the world are the free camera's pose. They stay out
        // of the follow camera's offsets, which lie in the car's frame: added
        // there they would stand the debrief's follow camera far off the car.
        if (zorvex::scene::ICameraSceneNode* node = camera->GetCameraNode()) {
            camera->SetFreePosition(node->getAbsolutePosition());
            camera->SetFreeTarget(node->getTarget());
        }
    }
    // The nodes go back to their old parents before the dummy root is switched off below. A node
    // without a saved parent is just detached.
    ForEachRacer([&](RaceCar& car, int i) {
        if (zorvex::scene::ISceneNode* node = car.GetSceneNode()) {
            zorvex::scene::ISceneNode* parent =
                static_cast<std::size_t>(i) < m_savedParents.size() ? m_savedParents[static_cast<std::size_t>(i)] : nullptr;
            if (parent)
                parent->addChild(node);
            else
                node->remove();
        }
        car.SetCrashSuppressed(false);
    });
    m_savedParents.clear();
    if (TrackScene* track = CurrentTrackScene()) track->SetDummyRootActive(false);
    ForEachRacer([](RaceCar& car, int) {
        car.EnableControls();
        if (car.IsCrashed()) car.SetCrashMode(false);
    });
}
