// The game's effect library loaded at start-up, and the rain and snow
// weather with its fog curve (recording driver).
#include <gtest/gtest.h>

#include "CRecordingVideoDriver.h"
#include "render/particles/EffectManager.h"
#include "render/particles/ParticleEffectSceneNode.h"
#include "render/particles/RainEffect.h"
#include "support/game/GameTestKit.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/CGlobalMaterialParameterManager.h"

using zorvex::video::SColor;

namespace {

class WeatherTest : public gametest::GameKitTest {
protected:
    zorvex::video::CGlobalMaterialParameterManager* params() {
        return kit.driver().getGlobalMaterialParameterManager();
    }
    // The fog range is the parameter two places after the fog colour: X holds the start, Y the
    // end. The cast is needed because the addition yields an int.
    float fogStart() { return params()->getParameterVector2(u16(kit.driver().getFogColorParameter(0) + 2), 0).X; }
    float fogEnd() { return params()->getParameterVector2(u16(kit.driver().getFogColorParameter(0) + 2), 0).Y; }
    std::uint32_t fogColour() { return params()->getParameterSColor(kit.driver().getFogColorParameter(0), 0).color; }
};

TEST_F(WeatherTest, TheGameLoadsTheSampleLibraryAtStart) {
    EffectManager* library = kit.game().GetEffectManager();
    ASSERT_NE(library, nullptr);
    for (const char* name : {"service_smoke", "service_dust", "wheel_smoke", "sparks_bike", "engine_smoke", "NOS",
                             "NOS_Muzzle3", "damage_part", "Rain", "Snow"})
        EXPECT_NE(library->FindEffect(name), nullptr) << name;
}

TEST_F(WeatherTest, StartAcceptsOnlyRainAndSnowAndStopRemembersTheKind) {
    RainEffect weather;
    // Kinds other than 0 and 1 are ignored, and -1 stands for no weather. Stopping when nothing
    // runs leaves the saved kind at -1.
    weather.Start(2);
    weather.Start(-1);
    EXPECT_EQ(weather.GetActiveKind(), -1);
    weather.Stop();
    EXPECT_EQ(weather.GetSavedKind(), -1);

    auto* car = new zorvex::scene::CEmptySceneNode();
    kit.sceneManager().getRootSceneNode()->addChild(car);
    car->drop();
    weather.GetGroup(1).SetParent(car);
    weather.GetGroup(1).Load("Snow", false);
    // An empty group would let the loop below pass without checking anything.
    ASSERT_FALSE(weather.GetGroup(1).GetNodes().empty());
    EXPECT_FALSE(weather.GetGroup(1).IsAnyVisible());
    weather.Start(1);
    EXPECT_EQ(weather.GetActiveKind(), 1);
    for (ParticleEffectSceneNode* node : weather.GetGroup(1).GetNodes()) {
        EXPECT_TRUE(node->isVisible());
        EXPECT_TRUE(node->GetWorldSpace());
        EXPECT_TRUE(node->GetCullBehindCamera());
    }
    weather.Stop();
    EXPECT_EQ(weather.GetActiveKind(), -1);
    EXPECT_EQ(weather.GetSavedKind(), 1);
    // A second Stop finds nothing active and must not overwrite the saved 1 with -1, or enabling
    // the weather again would have nothing to restart.
    weather.Stop();
    EXPECT_EQ(weather.GetSavedKind(), 1);
    // Turning off and on again restarts the saved kind.
    weather.SetEnabled(false, 0);
    weather.SetEnabled(true, 0);
    EXPECT_EQ(weather.GetActiveKind(), 1);
}

TEST_F(WeatherTest, AFadeMovesTheFogAlongTheCurve) {
    RainEffect weather;
    weather.Update(0);
    // Before any fade: the constructor's key, white fog from 50 to 1000.
    EXPECT_FLOAT_EQ(fogStart(), 50.f);
    EXPECT_FLOAT_EQ(fogEnd(), 1000.f);
    EXPECT_EQ(fogColour(), SColor(255, 255, 255, 255).color);

    weather.FadeTo(1.f, 1000);
    weather.Update(500);
    EXPECT_FLOAT_EQ(weather.GetFade().Value(), 0.5f);
    // Intensity 0.5 lies between the keys at 0.33 and 0.66, so f is about 0.515. The start becomes
    // 50 * 0.848, about 42.4. The end is measured from that start: 950 * 0.821 on top of it, about
    // 822.6.
    const float f = (0.5f - 0.33f) / 0.33f;
    EXPECT_NEAR(fogStart(), 50.f * (0.9f + (0.8f - 0.9f) * f), 1e-3f);
    EXPECT_NEAR(fogEnd(), fogStart() + 950.f * (0.95f + (0.7f - 0.95f) * f), 1e-2f);
    // Channel by channel between grey 153 and grey 136, truncated.
    const std::uint32_t grey = std::uint32_t(153.f + (136.f - 153.f) * f);
    // 153 - 17 * 0.515 is about 144.2, which truncates to 144 in each channel.
    EXPECT_EQ(fogColour(), SColor(255, grey, grey, grey).color);

    // The 1100 ms now elapsed exceed the fade's 1000, so the intensity stops at 1. There both the
    // start and the distance of 950 are halved: 25, and 25 + 475 = 500.
    weather.Update(600);
    EXPECT_FLOAT_EQ(fogStart(), 25.f);
    EXPECT_FLOAT_EQ(fogEnd(), 500.f);
    EXPECT_EQ(fogColour(), SColor(255, 102, 102, 102).color);
}

TEST_F(WeatherTest, AFadeWithoutDurationJumpsAndEveryUpdateWritesTheFog) {
    RainEffect weather;
    // A duration of 0 takes effect at once, before any Update. At the 0.66 key the start is scaled
    // by 0.8: 50 * 0.8 = 40.
    weather.FadeTo(0.66f, 0);
    EXPECT_FLOAT_EQ(weather.GetFade().Value(), 0.66f);
    weather.Update(16);
    EXPECT_NEAR(fogStart(), 40.f, 1e-4f);
    // The range is overwritten from outside while the intensity stands still. The next Update must
    // put 40 back, so it may not skip the write when nothing changed.
    params()->setParameterVector2(u16(kit.driver().getFogColorParameter(0) + 2), 0,
                                  zorvex::core::vector2d<float>(1.f, 2.f));
    weather.Update(16);
    EXPECT_NEAR(fogStart(), 40.f, 1e-4f);
    // Disabled, a fade only stores the intensity to restore.
    weather.SetBaseFogColor(SColor(255, 1, 2, 3));
    // Disabling takes the intensity to 0, where the fog has the base colour unchanged.
    weather.SetEnabled(false, 0);
    EXPECT_FLOAT_EQ(weather.GetFade().Value(), 0.f);
    weather.Update(16);
    EXPECT_EQ(fogColour(), SColor(255, 1, 2, 3).color);
}

} // namespace
