// The race's post effects in the running game on the recording driver with
// off-screen targets: target sizes, the ping-pong captures, effect
// selection, the depth clears, a window resize, the 18 kinds' materials and
// parameters, and the menu's off-screen colour targets.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "CRecordingVideoDriver.h"
#include "application/GraphicsQuality.h"
#include "render/MrtPostEffect.h"
#include "render/PostEffectManager.h"
#include "render/RaceSceneManager.h"
#include "support/game/GameTestKit.h"
#include "zorvex/video/CTextureManager.h"

using namespace zorvex;
using testsupport::CRecordingVideoDriver;
using Call = CRecordingVideoDriver::ECall;

namespace {

// Runs the real game on a driver that records its calls, so each test acts on a PostEffectManager
// and then reads the recorded calls, the render target count and the texture manager. A frame is
// BeginFrame, which may push an off-screen target, followed by Apply, which pops it and draws the
// quad. Tests use either the game's own manager or a fresh one where the first frame or the
// construction size matters. The quality level and the scene's effect flag are shared global
// state, so tests set them explicitly and TearDown restores the quality.
class PostEffectTest : public gametest::GameKitTest {
protected:
    gametest::KitOptions Options() const override {
        gametest::KitOptions options;
        options.renderMode = 1;
        // Without this the manager has no targets and captures nothing, as
        // PostEffectWithoutTargets shows.
        options.offscreenTargets = true;
        return options;
    }
    void TearDown() override {
        g_graphicsQualityLevel = m_savedQuality;
        GameKitTest::TearDown();
    }
    PostEffectManager& effects() { return *kit.game().GetPostEffects(); }
    CRecordingVideoDriver& driver() { return kit.driver(); }
    // One race frame's hooks around nothing.
    void Frame(PostEffectManager& manager) {
        // The order matters: BeginFrame redirects drawing into the capture target and Apply ends
        // that capture. The manager is a parameter because several tests build their own beside
        // the game's.
        manager.BeginFrame();
        manager.Apply();
    }
    // Counts calls by their first recorded value. For Clear that value is the buffer mask: 2 is
    // depth alone and 3 is colour with depth, so the two kinds of clear are counted apart.
    std::size_t Count(Call kind, u32 value) {
        std::size_t n = 0;
        for (const auto& call : kit.driver().callsOf(kind)) n += call.Values[0] == value;
        return n;
    }
    // The value a material holds for a parameter.
    static f32 FloatOf(const video::CMaterial& material, const char* name) {
        // NaN compares unequal to everything, so a read that writes nothing cannot pass for an
        // expected value.
        f32 value = NAN;
        material.getParameter(material.getParameterID(name, 0), 0, value);
        return value;
    }

    // Initialised when the fixture is constructed, before a test body can change the global, so it
    // holds the level to put back.
    int m_savedQuality = g_graphicsQualityLevel;
};

TEST_F(PostEffectTest, TargetsAreTheWindowTimesTheQualitysSizeFactor) {
    // Levels 1 and 7 scale by 0.9, levels 2 and 11 by 1.2. For example 1280 x 0.9 = 1152 and 1280
    // x 1.2 = 1536, while 1366 x 0.9 = 1229.4 is kept as 1229.
    const struct {
        int width, quality, targetWidth;
    } cases[] = {{1280, 11, 1536}, {1280, 1, 1152}, {1366, 1, 1229}, {1280, 2, 1536}, {1280, 7, 1152}};
    for (const auto& c : cases) {
        g_graphicsQualityLevel = c.quality;
        driver().onScreenResize(core::dimension2d<s32>(c.width, 720));
        // Built after the level and the window size are set, since its size is checked straight
        // after construction, with no frame run in between.
        PostEffectManager manager(&kit.sceneManager());
        EXPECT_EQ(manager.GetTargetSize().Width, c.targetWidth) << c.width << " at level " << c.quality;
        ASSERT_TRUE(manager.GetCurrentTexture());
        EXPECT_EQ(s32(manager.GetCurrentTexture()->getSize().Width), c.targetWidth);
        // The whole target is shown over the whole window.
        EXPECT_EQ(manager.GetSourceRect(), core::rect<s32>(0, 0, manager.GetTargetSize().Width,
                                                           manager.GetTargetSize().Height));
    }
}

TEST_F(PostEffectTest, ConsecutiveFramesCaptureIntoAlternateTargets) {
    PostEffectManager& manager = effects();
    for (int frame = 1; frame <= 4; ++frame) {
        // Restarts the log for each frame, so the counts below are per frame and not running
        // totals.
        driver().clearCalls();
        manager.BeginFrame();
        EXPECT_EQ(manager.GetCurrentTexture()->getName(), frame % 2 ? "RTT_1" : "RTT_2") << frame;
        // The count includes the window's own entry: 1 means drawing goes to the window, 2 means a
        // capture target is on top of it.
        EXPECT_EQ(driver().getRenderTargetCount(), 2u) << "the frame draws into a target";
        manager.Apply();
        EXPECT_EQ(driver().getRenderTargetCount(), 1u);
        // The quad is drawn over the window, a strip of four vertices.
        const auto draws = driver().callsOf(Call::Draw);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].Values[0], u32(video::EPT_TRIANGLE_STRIP));
        EXPECT_EQ(driver().countOf(Call::BeginScene2D), 1u);
        EXPECT_EQ(driver().countOf(Call::EndScene2D), 1u);
    }
}

TEST_F(PostEffectTest, SelectionOutsideTheKindsDisablesAndTheCurrentKindIsNotActivatedAgain) {
    PostEffectManager& manager = effects();
    // The valid kinds are 0 to 17, so -1 and 18 are the nearest values outside on either side.
    for (int id : {-1, 18, 1000}) {
        // A real kind and a raised flag come first, otherwise the checks for kind 0 and a cleared
        // flag could pass without SetEffect doing anything.
        manager.SetEffect(3);
        GetRaceSceneManager()->SetPostEffectActive(true);
        manager.SetEffect(id);
        EXPECT_EQ(manager.GetCurrentEffectId(), 0) << id;
        EXPECT_FALSE(GetRaceSceneManager()->IsPostEffectActive()) << id;
    }
    EXPECT_EQ(manager.GetEffect(-1), nullptr);
    EXPECT_EQ(manager.GetEffect(18), nullptr);

    // "Flash" captures the frame after its selection only; selecting it again
    // while current does not start it again, another kind in between does.
    auto captured = [&] {
        // The log is cleared before the frame and not after it, so the draw and pop counts that
        // follow a call to this lambda describe the same frame.
        driver().clearCalls();
        Frame(manager);
        return driver().countOf(Call::PushRenderTarget) == 1;
    };
    manager.SetEffect(5);
    EXPECT_TRUE(captured());
    EXPECT_EQ(driver().countOf(Call::Draw), 1u);
    manager.SetEffect(5);
    EXPECT_FALSE(captured());
    EXPECT_EQ(driver().countOf(Call::Draw), 0u) << "no stale quad over the live image";
    EXPECT_EQ(driver().countOf(Call::PopRenderTarget), 0u);
    // No frame runs between these two selections: the change of kind alone is enough to start
    // "Flash" again.
    manager.SetEffect(1);
    manager.SetEffect(5);
    EXPECT_TRUE(captured());
    EXPECT_FALSE(captured());
    // The one capture of "Flash" is already spent here, so the next capture can only come from the
    // switch to kind 0.
    manager.Disable();
    EXPECT_TRUE(captured()) << "kind 0 still copies the image";
}

TEST_F(PostEffectTest, TheFirstApplyClearsDepthThenOnlyWithTheFlagOrARequest) {
    // A fresh manager is needed because the table's first row expects the clear that belongs to a
    // manager's very first Apply.
    PostEffectManager manager(&kit.sceneManager());
    RaceSceneManager& race = *GetRaceSceneManager();
    race.SetPostEffectActive(false);
    // The flag and the request each appear once, followed by a frame with neither. The zeros after
    // them show that a request is used up by one frame and that the flag has no effect once
    // lowered.
    const struct {
        bool flag, request;
        std::size_t depthClears;
    } frames[] = {{false, false, 1}, {false, false, 0}, {true, false, 1}, {false, false, 0}, {false, true, 1},
                  {false, false, 0}};
    int n = 0;
    for (const auto& f : frames) {
        race.SetPostEffectActive(f.flag);
        if (f.request) manager.RequestDepthClear();
        driver().clearCalls();
        Frame(manager);
        EXPECT_EQ(Count(Call::Clear, 2), f.depthClears) << "frame " << n;
        EXPECT_EQ(Count(Call::Clear, 3), 1u) << "the capture clears colour and depth, frame " << n;
        ++n;
    }
    race.SetPostEffectActive(false);
}

TEST_F(PostEffectTest, AResizedWindowGetsTargetsOfItsSize) {
    g_graphicsQualityLevel = 1;
    PostEffectManager manager(&kit.sceneManager());
    video::CTextureManager& textures = *driver().getTextureManager();
    // Holding this reference keeps the old texture alive after the manager replaces it. Its
    // address therefore cannot be reused, which keeps the later comparison with the new texture
    // meaningful, and its mip level count can still be read.
    const boost::intrusive_ptr<video::ITexture> before = textures.getTexture(textures.getTextureId("RTT_1"));
    // Level 1 scales by 0.9, so the starting 960 x 640 window gives 864 x 576. After the resize,
    // 1280 x 720 gives 1152 x 648.
    EXPECT_EQ(manager.GetTargetSize(), core::dimension2d<s32>(864, 576));
    driver().onScreenResize(core::dimension2d<s32>(1280, 720));
    // The switch must be on beforehand, or the single mip level and the unchanged switch checked
    // below would prove nothing.
    ASSERT_TRUE(driver().getFeatureFlag(video::EVFF_MIPMAPS));
    Frame(manager);
    EXPECT_EQ(manager.GetTargetSize(), core::dimension2d<s32>(1152, 648));
    const boost::intrusive_ptr<video::ITexture> after = textures.getTexture(textures.getTextureId("RTT_1"));
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);
    EXPECT_EQ(after->getSize(), core::dimension2d<u32>(1152, 648));
    // Made without mipmaps, like the first ones, and the driver's mipmap
    // switch is left as the game had it.
    EXPECT_EQ(before->getMipLevelCount(), 1u);
    EXPECT_EQ(after->getMipLevelCount(), 1u);
    EXPECT_TRUE(driver().getFeatureFlag(video::EVFF_MIPMAPS));
    // The quad now covers the new window.
    const auto* vertex = static_cast<const f32*>(manager.GetQuad()->getStream(0).Buffer->getData());
    // The first vertex starts with its x and y in window pixels, so the far corner is 1280 x 720
    // and not the target's 1152 x 648.
    EXPECT_EQ(vertex[0], 1280.f);
    EXPECT_EQ(vertex[1], 720.f);
}

// Starts its own kit because the fixture's options ask for off-screen targets. For the same reason
// it has to stop the kit itself.
TEST(PostEffectWithoutTargets, CapturesAndDrawsNothing) {
    gametest::GameKit kit;
    gametest::KitOptions options;
    options.renderMode = 1;
    ASSERT_TRUE(kit.Start(options)) << kit.error();
    PostEffectManager& manager = *kit.game().GetPostEffects();
    EXPECT_FALSE(manager.HasTargets());
    kit.driver().clearCalls();
    manager.BeginFrame();
    manager.Apply();
    for (Call kind : {Call::PushRenderTarget, Call::PopRenderTarget, Call::Draw, Call::Clear, Call::BeginScene2D})
        EXPECT_EQ(kit.driver().countOf(kind), 0u);
    EXPECT_EQ(manager.GetCurrentTexture(), nullptr);
    // The kinds still take their values.
    ASSERT_NE(manager.GetEffect(9), nullptr);
    // The cast is unchecked and relies on kind 9 being a RadialBlurMapPostEffect. Effects must
    // exist even without targets, since game code may write their values regardless.
    static_cast<RadialBlurMapPostEffect*>(manager.GetEffect(9))->scale = -0.007f;
    kit.Stop();
}

TEST_F(PostEffectTest, GameShutdownLeavesTheSceneFlagCleared) {
    effects().SetEffect(14);
    GetRaceSceneManager()->SetPostEffectActive(true);
    kit.game().ReleaseData();
    // The manager is read after ReleaseData, so it has to outlive that call.
    EXPECT_EQ(effects().GetCurrentEffectId(), 0);
    EXPECT_FALSE(GetRaceSceneManager()->IsPostEffectActive());
}

// ---- the menu's off-screen colour targets ---------------------------------------

class MrtPostEffectTest : public PostEffectTest {};

// The process-wide name limit for one case; the old one comes back after it.
class NameLimit {
public:
    // The old limit is read in the initialiser, before the body overwrites it.
    explicit NameLimit(int limit) : m_old(MrtPostEffect::GetNameLimit()) { MrtPostEffect::SetNameLimit(limit); }
    ~NameLimit() { MrtPostEffect::SetNameLimit(m_old); }
    // A copy would put the old limit back when destroyed, possibly while the original is still
    // meant to hold the new one.
    NameLimit(const NameLimit&) = delete;
    NameLimit& operator=(const NameLimit&) = delete;

private:
    int m_old;
};

// The prefix "MRTColorTargetRTT" is 17 characters long, so "MRTColorTargetRTT2" gives 2.
int NameNumber(const MrtPostEffect& target) { return std::stoi(target.GetTexture()->getName().substr(17)); }

TEST_F(MrtPostEffectTest, NamesRunOnBelowTheLimitAndSizesFollowTheView) {
    const NameLimit wide(1000);
    std::vector<std::unique_ptr<MrtPostEffect>> targets;
    for (int i = 0; i < 4; ++i) targets.push_back(std::make_unique<MrtPostEffect>(300, 200, false));
    int first = -1;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(targets[i]->GetTexture());
        const std::string name = targets[i]->GetTexture()->getName();
        ASSERT_EQ(name.rfind("MRTColorTargetRTT", 0), 0u) << name;
        const int number = std::stoi(name.substr(17));
        // The running number is process-wide and earlier tests may have moved it, so the names are
        // checked relative to the first one.
        if (i == 0) first = number;
        EXPECT_EQ(number, first + i) << "below the limit every target has a name of its own";
    }
    // The first target's texture stays registered while the fourth lives.
    video::CTextureManager& textures = *driver().getTextureManager();
    EXPECT_EQ(textures.getTexture(textures.getTextureId(targets[0]->GetTexture()->getName().c_str())),
              targets[0]->GetTexture());
    // Copied out first, because the target and its texture are gone after pop_back.
    const std::string name = targets[3]->GetTexture()->getName();
    targets.pop_back();
    EXPECT_EQ(textures.getTextureId(name.c_str()), 0xFFFF) << "the texture leaves with its target";

    // The left edge is minus the width divided by 15 in whole numbers: 300 gives -20 and 14 gives
    // 0. If either side is zero, both are replaced by 960 x 640, whose left edge is -64; the 50
    // and the 90 are not kept.
    const struct {
        int width, height;
        core::rect<f32> display;
    } cases[] = {{300, 120, {-20.f, 0.f, 300.f, 120.f}},
                 {14, 120, {0.f, 0.f, 14.f, 120.f}},
                 {0, 50, {-64.f, 0.f, 960.f, 640.f}},
                 {90, 0, {-64.f, 0.f, 960.f, 640.f}}};
    for (const auto& c : cases) {
        MrtPostEffect target(c.width, c.height, true);
        EXPECT_EQ(target.GetDisplayRect(), c.display) << c.width << " x " << c.height;
        EXPECT_EQ(target.GetTexCoordRect(), core::rect<f32>(0.f, 0.f, 1.f, 1.f));
        const auto size = target.GetTexture()->getSize();
        // Rebuilds the rectangle from the texture's real size, so the texture and the display
        // rectangle cannot disagree unnoticed.
        EXPECT_EQ(core::rect<f32>(-f32(s32(size.Width) / 15), 0.f, f32(size.Width), f32(size.Height)), c.display)
            << "the requested size is kept";
    }
}

// The menus keep three targets alive at a time; the running number takes
// them through 0, 1 and 2 and starts again at 0 for the next three.
TEST_F(MrtPostEffectTest, NamesRunThroughTheLimitAndStartAgainAtZero) {
    // With this limit the numbers are 0, 1 and 2. Starting from 0, the loop below makes temporary
    // targets 0, 1 and 2 and stops; a leftover number such as 500 stops it at once. Either way the
    // next target is numbered 0.
    const NameLimit limit(3);
    // Wherever an earlier case left the number, a target numbered 2 or more
    // brings it round to 0.
    for (int tries = 0; tries < 3 && NameNumber(MrtPostEffect(64, 32, false)) < 2; ++tries) {
    }
    for (int round = 0; round < 2; ++round) {
        // Declared inside the loop so that the first three targets are destroyed before the second
        // round takes their numbers again.
        std::vector<std::unique_ptr<MrtPostEffect>> targets;
        for (int i = 0; i < 3; ++i) targets.push_back(std::make_unique<MrtPostEffect>(64, 32, false));
        std::vector<int> numbers;
        for (const auto& target : targets) numbers.push_back(NameNumber(*target));
        EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2})) << "round " << round;
        video::CTextureManager& textures = *driver().getTextureManager();
        for (const auto& target : targets)
            EXPECT_EQ(textures.getTexture(textures.getTextureId(target->GetTexture()->getName().c_str())),
                      target->GetTexture());
    }
    // A fourth beside three live ones is numbered 0 again.
    std::vector<std::unique_ptr<MrtPostEffect>> targets;
    for (int i = 0; i < 4; ++i) targets.push_back(std::make_unique<MrtPostEffect>(64, 32, false));
    EXPECT_EQ(NameNumber(*targets[3]), 0);
    // Removes the fourth before the first, with which it shares number 0; a vector does not
    // promise the order in which it destroys its elements.
    targets.pop_back();
}

TEST_F(MrtPostEffectTest, BindClearsOnRequestWithTheFilterSet) {
    MrtPostEffect target(64, 32, false);
    // Drops whatever construction recorded, so the zero clears expected below concern Bind(false)
    // alone.
    driver().clearCalls();
    target.SetFilter(0);
    target.Bind(false);
    EXPECT_EQ(target.GetTexture()->getMinFilter(), 0u);
    EXPECT_EQ(target.GetTexture()->getMagFilter(), 0u);
    EXPECT_EQ(driver().getRenderTargetCount(), 2u);
    EXPECT_EQ(driver().getCurrentRenderTargetViewport(), core::rect<s32>(0, 0, 64, 32));
    EXPECT_EQ(driver().countOf(Call::Clear), 0u);
    target.Unbind();
    EXPECT_EQ(driver().getRenderTargetCount(), 1u);
    // Called while the target is unbound: Clear needs no Bind around it.
    target.Clear();
    EXPECT_EQ(Count(Call::Clear, 3), 1u);
    // The quad covers the view and its texture coordinates average to the middle.
    driver().clearCalls();
    target.Draw();
    EXPECT_EQ(driver().countOf(Call::Draw), 1u);
    EXPECT_EQ(target.GetTexCoordCentre(), core::vector2d<f32>(0.5f, 0.5f));
}

} // namespace
