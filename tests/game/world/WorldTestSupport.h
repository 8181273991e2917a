#pragma once
// Scenes and nodes for the race-world tests: a scene whose main nodes a test
// sets, empty and light nodes added to a parent (the parent holds them).
#include <string>

#include <gtest/gtest.h>

#include "application/Game.h"
#include "application/StateManager.h"
#include "data/CarDataFile.h"
#include "data/TrackList.h"
#include "states/ScreenTable.h"
#include "cars/RaceCar.h"
#include "support/game/BareRaceCar.h"
#include "world/MenuGarageScene.h"
#include "world/TrackScene.h"
#include "support/BdaeWriter.h"
#include "support/game/GameTestKit.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/scene/CLightSceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/scene/ISceneNode.h"

namespace worldtest {

// A scene whose nodes the test sets; remembers the loaded-scene name it saw
// just before the base constructor wrote its own.
class ProbeScene : public GameScene {
public:
    explicit ProbeScene(const char* name, std::string* nameBefore = nullptr)
        : GameScene(Remember(name, nameBefore)) {}
    using GameScene::m_bAnimatorAttached;
    using GameScene::m_pAnimator;
    using GameScene::m_pRoadGridNode;
    using GameScene::m_pRoadProjectedNode;
    using GameScene::m_pRoadReflectionNode;
    using GameScene::m_pRoot;
    using GameScene::m_pSunLight;

private:
    static const char* Remember(const char* name, std::string* nameBefore) {
        if (nameBefore) *nameBefore = LoadedSceneName;
        return name;
    }
};

// A named empty node added under parent (which then holds it).
inline zorvex::scene::ISceneNode* AddEmpty(zorvex::scene::ISceneNode* parent, const char* name) {
    auto* node = new zorvex::scene::CEmptySceneNode();
    node->setName(name);
    if (parent) {
        parent->addChild(node);
        node->drop();
    }
    return node;
}

inline zorvex::scene::ISceneNode* AddLight(zorvex::scene::ISceneNode* parent, const char* name) {
    auto* node = new zorvex::scene::CLightSceneNode();
    node->setName(name);
    parent->addChild(node);
    node->drop();
    return node;
}

// Creates the track scene through the game with its camera manager and
// `racers` new racers, without loading a track.
inline TrackScene& LoadTrackScene(gametest::GameKit& kit, int racers) {
    GetCurrentScreenRow()->sceneName = "TRACK_SCENE";
    kit.game().LoadScene();
    auto& track = static_cast<TrackScene&>(*kit.game().GetScene());
    track.CreateCameraManager();
    for (int i = 0; i < racers; ++i) track.AddRacer(gametest::NewBareRaceCar());
    return track;
}

// Loads the track of `trackId` through every step of the track scene for a
// race of three laps with no field of its own (the test adds its racers),
// as the race's loading screen does; `track` is the scene.
inline void LoadRaceTrack(Game& game, int trackId, TrackScene*& track) {
    CarDataFile* cars = game.GetCarData();
    if (cars->GetRecordCount() == 0) cars->LoadCarData();
    ASSERT_GT(cars->GetRecordCount(), 0);
    ClearStateTables();
    SetLocalRaceFlag(false);
    game.SetRaceType(0);
    game.SetLapCount(3);
    game.SetOpponentCount(-1);
    game.SetSelectedTrack(game.GetTrackList()->FindTrack(trackId));
    GetCurrentScreenRow()->sceneName = "TRACK_SCENE";
    game.LoadScene();
    track = static_cast<TrackScene*>(game.GetScene());
    int step = 0;
    for (int i = 0; i < 1000 && !track->Load(step); ++i) {
    }
    ASSERT_EQ(step, TrackScene::kLastLoadStep);
}

// A file whose animator has one track over 0-1000 ms and the given clips.
inline testsupport::BdaeFile OneTrackAnimationFile(std::vector<testsupport::BdaeClip> clips) {
    testsupport::BdaeFile file;
    file.defaultClip = {"", 0, 1000};
    file.clips = std::move(clips);
    testsupport::BdaeAnimation track;
    track.id = "anim0";
    track.targetId = "x";
    track.targetType = 28;
    track.samplers = {testsupport::BdaeSampler{}};
    track.samplers[0].keyArrayIndex = 0;
    track.samplers[0].valueArrayIndex = 1;
    file.animations = {track};
    file.segments = std::vector<testsupport::BdaeSegment>{
        {0, 1000000,
         testsupport::BdaeKeyData({testsupport::KeyVector(std::vector<std::int32_t>{0, 1000}),
                                   testsupport::KeyVector(std::vector<float>{0, 1})})}};
    return file;
}

// Loads the garage scene through the game, step by step to its end.
inline MenuGarageScene& LoadGarageScene(gametest::GameKit& kit) {
    GetCurrentScreenRow()->sceneName = "menu_staticSection1.bdae";
    kit.game().LoadScene();
    auto& garage = static_cast<MenuGarageScene&>(*kit.game().GetScene());
    int step = 0;
    while (!garage.Load(step)) {
    }
    return garage;
}

// Names of the node's direct children, in order, joined by ",".
inline std::string ChildNames(const zorvex::scene::ISceneNode* node) {
    std::string names;
    for (const zorvex::scene::ISceneNode* child : node->getChildren()) {
        if (!names.empty()) names += ",";
        names += child->getName();
    }
    return names;
}

} // namespace worldtest
