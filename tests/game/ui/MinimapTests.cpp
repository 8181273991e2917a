// The minimap over the running game: the per-map table, the map points of
// the racers, the 64-vertex buffer and the three draws with the effect
// "Minimap-fx" from the sample data, the markers left out, and the picture
// transforms.
#include <gtest/gtest.h>

#include <cmath>

#include "HudTestSupport.h"
#include "application/GraphicsQuality.h"
#include "ui/hud/Minimap.h"

using testsupport::CRecordingVideoDriver;
using zorvex::core::vector3df;

namespace {

// Runs the game's own minimap on a recording driver and checks the recorded draws and the vertices
// and matrix behind them. Tests with racers load and place them first, then Shown loads a map and
// makes it visible, and Draws renders one frame and returns the calls that carry the minimap's
// material. MarkerCentre works back from the vertices to the place where a marker appears. The
// graphics quality level is a global shared with the rest of the game, so the fixture keeps its
// value and puts it back.
class MinimapTest : public hudtest::HudGameTest {
protected:
    void TearDown() override {
        g_graphicsQualityLevel = m_quality;
        hudtest::HudGameTest::TearDown();
    }
    // The reference is to the one minimap the game owns, so a second call loads another track over
    // the first and earlier references see the change.
    Minimap& Shown(int track) {
        Minimap& minimap = *kit.game().GetMinimap();
        minimap.Load(track);
        minimap.SetVisible(true);
        return minimap;
    }
    // The draws of the minimap's material in the last frame's calls.
    std::vector<CRecordingVideoDriver::SCall> Draws(Minimap& minimap) {
        kit.driver().clearCalls();
        minimap.Draw();
        std::vector<CRecordingVideoDriver::SCall> draws;
        // Other parts of the frame may draw too, so calls are matched by material pointer. After
        // Unload that pointer is null, and a draw recorded without a material would then be caught
        // as well.
        for (const auto& call : kit.driver().callsOf(CRecordingVideoDriver::ECall::Draw))
            if (call.Material == minimap.GetMaterial().get()) draws.push_back(call);
        return draws;
    }
    // Where the marker picture's centre sits in the quad (vertices v..v+5).
    static zorvex::core::vector2df MarkerCentre(const Minimap::Vertex* v) {
        // The mask runs from 0 to 1 across the quad, so its (0, 0) and (1, 1) vertices are
        // opposite corners. Between them the picture coordinate is taken as linear on each axis,
        // and the result is the share of the way at which it reaches 0.5. With pictureU going from
        // -1 to 2 that is (0.5 + 1) / 3 = 0.5. Both corners must be among the six vertices and
        // their picture coordinates must differ.
        const Minimap::Vertex* q = nullptr;
        const Minimap::Vertex* s = nullptr;
        for (int i = 0; i < 6; ++i) {
            if (v[i].maskU == 0.0f && v[i].maskV == 0.0f) q = v + i;
            if (v[i].maskU == 1.0f && v[i].maskV == 1.0f) s = v + i;
        }
        return {(0.5f - q->pictureU) / (s->pictureU - q->pictureU), (0.5f - q->pictureV) / (s->pictureV - q->pictureV)};
    }
    // Initialised when the fixture is constructed, before a test body can change the level.
    int m_quality = g_graphicsQualityLevel;
};

} // namespace

TEST_F(MinimapTest, LoadsTheEffectAndPicturesOfTheSampleData) {
    Minimap& minimap = Shown(0);
    EXPECT_EQ(minimap.GetMapIndex(), 0);
    ASSERT_NE(minimap.GetMaterial(), nullptr);
    EXPECT_EQ(minimap.GetTechniqueId(), 0);
    EXPECT_NE(minimap.GetMapTexture(), nullptr);
    EXPECT_NE(minimap.GetMaskTexture(), nullptr);
    EXPECT_NE(minimap.GetMarkerTexture(0), nullptr);
    EXPECT_NE(minimap.GetMarkerTexture(1), nullptr);
    for (const char* name : {"mask-sampler", "DifMatrix", "diffuse-sampler"})
        EXPECT_NE(minimap.GetMaterial()->getParameterID(name), 0xFFFF) << name;
    // The small pictures' square, laid out on a 480 x 320 screen, fills
    // the same share of the 960 x 640 screen as the large pictures' one.
    const auto& r = minimap.GetScreenRect();
    // A square of 200 units a side, whose left 30 units lie beyond the screen's edge.
    EXPECT_EQ(r, zorvex::core::rect<float>(-30.0f, 76.0f, 170.0f, 276.0f));

    minimap.Unload();
    EXPECT_EQ(minimap.GetMapTexture(), nullptr);
    EXPECT_EQ(minimap.GetMaterial(), nullptr);
    EXPECT_TRUE(Draws(minimap).empty()) << "no material: nothing is drawn";
}

TEST_F(MinimapTest, HighResolutionTakesTheSquareAndTheLargePictures) {
    // The level is set before Shown because loading chooses the pictures by it.
    g_graphicsQualityLevel = 3;
    Minimap& minimap = Shown(0);
    EXPECT_EQ(minimap.GetScreenRect(), zorvex::core::rect<float>(-30.0f, 76.0f, 170.0f, 276.0f));
    ASSERT_NE(minimap.GetMapTexture(), nullptr);
    EXPECT_EQ(minimap.GetMapTexture()->getSize().Width, 256u);
}

TEST_F(MinimapTest, MapPointsUseTheRowsWorldSizeAndOffsets) {
    // The argument is the number of racers, not a track; the map's track is chosen separately
    // through Shown.
    LoadTrack(1);
    const vector3df position(800.0f, 50.0f, -400.0f);
    GetRacer(0)->SetPosition(position);
    for (int track : {9, 1}) {
        Minimap& minimap = Shown(track);
        ASSERT_EQ(minimap.GetMapIndex(), track);
        const Minimap::MapRow& row = Minimap::kMaps[track];
        EXPECT_FLOAT_EQ(row.worldSize, track == 9 ? 2000.0f : 6400.0f);
        minimap.UpdateCarPositions();
        // The offset is added in world units before the division. With an offset of zero, 800
        // would give 0.4 on the 2000 row and 0.125 on the 6400 row. The height of 50 is dropped,
        // so Y stays 0.
        EXPECT_FLOAT_EQ(minimap.GetCarPosition(0).X, (800.0f + row.offsetX) / row.worldSize);
        EXPECT_FLOAT_EQ(minimap.GetCarPosition(0).Y, 0.0f);
        EXPECT_FLOAT_EQ(minimap.GetCarPosition(0).Z, (-400.0f + row.offsetZ) / row.worldSize);
    }
}

TEST_F(MinimapTest, ATrackOutsideTheTableLoadsNoMapAndDrawsNothing) {
    LoadTrack(1);
    Minimap& minimap = Shown(12);
    EXPECT_EQ(minimap.GetMapIndex(), -1);
    EXPECT_TRUE(Draws(minimap).empty());
    // A racer is present, so the zero point comes from the missing map row and not from an empty
    // race.
    minimap.UpdateCarPositions();
    EXPECT_EQ(minimap.GetCarPosition(0), vector3df(0.0f, 0.0f, 0.0f));
}

TEST_F(MinimapTest, ThreeDrawsOverTheSharedBufferAndMarkersLeftOut) {
    // The fields retired, hidden and over are racer indices, with -1 for nobody. The count in
    // markers leaves out racer 0, the player, who has a draw of his own.
    struct Case {
        const char* name;
        int racers;
        int retired, hidden, over;
        bool multiplayer;
        unsigned markers;
    };
    const Case cases[] = {
        {"one racer: no third draw", 1, -1, -1, -1, false, 0},
        {"three racers", 3, -1, -1, -1, false, 2},
        {"a retired racer", 3, 1, -1, -1, false, 1},
        {"a hidden racer", 3, -1, 2, -1, false, 1},
        {"race over, single player: still shown", 3, -1, -1, 1, false, 2},
        {"race over in a multiplayer race", 3, -1, -1, 1, true, 1},
        {"ten racers fill the buffer", 10, -1, -1, -1, false, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadTrack(c.racers);
        for (int i = 0; i < c.racers; ++i) GetRacer(i)->SetPosition(vector3df(10.0f * i, 0.0f, 5.0f * i));
        if (c.retired >= 0) GetRacer(c.retired)->SetStoppedAfterFinish();
        if (c.hidden >= 0) GetRacer(c.hidden)->m_hidden = true;
        if (c.over >= 0) GetRacer(c.over)->SetRaceOver(true);
        if (c.multiplayer) MpManager::GetInstance()->MP_CreateComms();
        Minimap& minimap = Shown(0);
        const auto draws = Draws(minimap);
        // Disconnected before the assertions, since a failing ASSERT returns from the test and
        // would leave the multiplayer session open.
        if (c.multiplayer) MpManager::GetInstance()->MP_Disconnect();
        ASSERT_EQ(draws.size(), c.markers ? 3u : 2u);
        EXPECT_EQ(minimap.GetMarkerCount(), static_cast<int>(c.markers));
        // Strip of the map over vertices 0-4, the player's marker 4-10, the others from 10.
        EXPECT_EQ(draws[0].Values[3], 0u);
        // Values[3] is the first vertex and Values[4] the one past the last, so each draw starts
        // where the former ended. Nine markers end at 10 + 6 * 9 = 64, the whole buffer.
        EXPECT_EQ(draws[0].Values[4], 4u);
        EXPECT_EQ(draws[1].Values[3], 4u);
        EXPECT_EQ(draws[1].Values[4], 10u);
        if (c.markers) {
            EXPECT_EQ(draws[2].Values[3], 10u);
            EXPECT_EQ(draws[2].Values[4], 10u + 6u * c.markers);
        }
        // The next case loads its own racers, so a retired or hidden one must not stay behind.
        kit.game().UnloadScene();
    }
}

TEST_F(MinimapTest, ThePictureTurnsWithTheHeadingAndThePlayerSitsBelowTheCentre) {
    LoadTrack(2);
    GetRacer(0)->SetPosition(vector3df(300.0f, 0.0f, 200.0f));
    GetRacer(1)->SetPosition(vector3df(360.0f, 0.0f, 260.0f));
    Minimap& minimap = Shown(0);
    ASSERT_EQ(Draws(minimap).size(), 3u);

    // Heading 0: the picture is turned by half a turn.
    const auto& m = minimap.GetMapMatrix();
    auto picture = [&](float u, float v) {
        // The point is a row vector: M[8] and M[9] are added as the shift, and the other four
        // entries turn and scale it.
        return zorvex::core::vector2df(u * m.M[0] + v * m.M[4] + m.M[8], u * m.M[1] + v * m.M[5] + m.M[9]);
    };
    EXPECT_LT(picture(0.8f, 0.5f).X, picture(0.2f, 0.5f).X);
    EXPECT_LT(picture(0.5f, 0.8f).Y, picture(0.5f, 0.2f).Y);
    const zorvex::core::vector2df centre = picture(0.5f, 0.5f);
    const vector3df& player = minimap.GetCarPosition(0);
    // Map points are measured from the picture's middle, hence the added 0.5.
    EXPECT_NEAR(centre.X, 0.5f + player.X, 1e-5f);
    EXPECT_NEAR(centre.Y, 0.5f + player.Z + 0.1f * Minimap::kZoom, 1e-5f) << "the view runs ahead of the player";

    for (float heading : {0.0f, 0.7f, -2.5f}) {
        vector3df rotation(0.0f, heading, 0.0f);
        GetRacer(0)->SetPhysicRotation(rotation, true);
        ASSERT_EQ(Draws(minimap).size(), 3u);
        // The first four vertices are the map's strip, so the player's marker starts at 4. The
        // frame drawn just before has filled them for this heading.
        const zorvex::core::vector2df at = MarkerCentre(minimap.GetVertices() + 4);
        EXPECT_NEAR(at.X, 0.5f, 1e-4f) << heading;
        // The 0.1 by which the view runs ahead puts the player at 0.5 + 0.1 = 0.6 down the quad,
        // and turning the map must not move him.
        EXPECT_NEAR(at.Y, 0.6f, 1e-4f) << heading;
    }
}
