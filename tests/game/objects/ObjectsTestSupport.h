#pragma once
// The level-object tests' kit: the real game with its level-object container,
// level sections written by the test writer and read from memory, prop models
// with clips in the resource folder, a track scene with racers of which the
// test chooses the local player, and the rewind events of the type objects.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cars/RaceCar.h"
#include "objects/LevelObjectContainer.h"
#include "objects/LevelObjectTypes.h"
#include "support/BdaeWriter.h"
#include "support/GameDataWriters.h"
#include "support/game/GameTestKit.h"
#include "world/RaceWorld.h"
#include "world/RewindManager.h"
#include "world/TrackScene.h"
#include "world/WorldTestSupport.h"
#include "zorvex/collada/ISceneNodeAnimator.h"
#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/scene/ITimelineController.h"

namespace objectstest {

using testsupport::LevelObjectParamRecord;
using testsupport::LevelObjectRecord;

// A racer without model data whose local-player answer the test sets.
class TestRacer : public RaceCar {
public:
    explicit TestRacer(bool local) : RaceCar(-1, RaceCarSetup(), 0, nullptr, 0, Car::kNobody), m_local(local) {
        m_controllerType = Car::kPlayer;
    }
    bool IsLocalPlayer() override { return m_local; }
    bool m_local;
};

// A model of one empty node over a leaf, with one animation track over
// 0-1000 ms and the given clips.
inline testsupport::BdaeFile ModelFile(std::vector<testsupport::BdaeClip> clips) {
    testsupport::BdaeFile file = worldtest::OneTrackAnimationFile(std::move(clips));
    testsupport::BdaeNode leaf;
    leaf.id = leaf.name = leaf.sid = "x";
    testsupport::BdaeNode body;
    body.id = body.name = body.sid = "body";
    body.children = {leaf};
    file.visualScenes = {{"scene", "Scene", {body}}};
    testsupport::BdaeInstance scene;
    scene.kind = 6;
    scene.url = "#scene";
    file.sceneInstances = {scene};
    return file;
}

// A record of that type and id at a position with the parameters.
inline LevelObjectRecord Record(int type, int id, std::vector<LevelObjectParamRecord> params = {},
                                std::array<float, 3> position = {}) {
    LevelObjectRecord record;
    record.type = static_cast<std::uint8_t>(type);
    record.id = static_cast<std::uint16_t>(id);
    record.name = "object" + std::to_string(id);
    record.position = position;
    record.params = std::move(params);
    return record;
}

// Parameters of the power-up layout (types 2 to 8): model 3, clips 4 and 5.
inline std::vector<LevelObjectParamRecord> PropParams(const std::string& model, const std::string& clip0 = "",
                                                      const std::string& clip1 = "") {
    return {LevelObjectParamRecord::Int(0), LevelObjectParamRecord::Flag(false), LevelObjectParamRecord::Int(-1),
            LevelObjectParamRecord::Text(model), LevelObjectParamRecord::Text(clip0),
            LevelObjectParamRecord::Text(clip1)};
}

class ObjectsTest : public gametest::GameKitTest {
protected:
    void SetUp() override {
        gametest::GameKitTest::SetUp();
        g_raceClockMs = 0;
    }
    void TearDown() override {
        objects()->DeleteAllInstances();
        gametest::GameKitTest::TearDown();
    }
    LevelObjectContainer* objects() { return kit.game().GetLevelObjectContainer(); }
    LevelObject* type(int t) { return objects()->GetTypeObject(t); }
    LevelObjectInstance* instance(int t, int i) { return type(t)->Instance(i); }

    bool LoadBytes(std::vector<std::uint8_t> bytes) {
        zorvex::io::CMemoryReadFile file(bytes.data(), static_cast<std::int32_t>(bytes.size()), "section", false);
        return objects()->LoadLevelObjects(&file);
    }
    bool Load(const std::vector<LevelObjectRecord>& records) {
        return LoadBytes(testsupport::LevelObjectSectionBytes(records));
    }
    void WriteModel(const std::string& name, std::vector<testsupport::BdaeClip> clips) {
        ASSERT_TRUE(testsupport::WriteFile(kit.resources() + name, testsupport::BdaeBytes(ModelFile(std::move(clips)))));
    }
    // The track scene with racers; racer `local` is the local player.
    TrackScene& LoadTrack(int racers, int local = 0) {
        TrackScene& track = worldtest::LoadTrackScene(kit, 0);
        for (int i = 0; i < racers; ++i) track.AddRacer(new TestRacer(i == local));
        return track;
    }
    // The recorded events of one type object, as (code, index, old, new).
    std::vector<std::array<int, 4>> Events(int t) {
        std::vector<std::array<int, 4>> out;
        for (const RewindEvent& ev : RewindManager::GetInstance()->GetEvents())
            if (ev.EntityId() == type(t)->GetRewindId())
                out.push_back({ev.words[1], ev.words[2], ev.words[4], ev.words[5]});
        return out;
    }
    static zorvex::scene::ITimelineController* Timeline(const LevelObjectInstance* object) {
        return object->m_pAnim ? object->m_pAnim->getTimeController() : nullptr;
    }
};

} // namespace objectstest
