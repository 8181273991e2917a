#pragma once
// A race scene manager on the recording driver with an active camera, nodes
// that register with a chosen pass code and note their drawing in a shared
// journal, and materials that sort apart.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CRecordingVideoDriver.h"
#include "application/GraphicsQuality.h"
#include "render/RaceSceneManager.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/video/CMaterialRenderer.h"

namespace rendertest {

using namespace zorvex;

// A node that registers once per walk with its pass code (none: -1) and
// writes "<name>@<current pass>" to the journal when drawn.
class JournalNode : public scene::ISceneNode {
public:
    JournalNode(std::string name, std::vector<std::string>* journal, s32 pass = -1)
        : m_journal(journal), m_pass(pass) {
        setName(name.c_str());
    }
    bool onRegisterSceneNode() override {
        if (m_pass >= 0)
            getSceneManager()->registerNodeForRendering(this, material, reinterpret_cast<void*>(renderData),
                                                        u32(m_pass), nullptr, sortKey);
        return descend;
    }
    void render(void* data) override {
        if (m_journal)
            m_journal->push_back(std::string(getName()) + "@" +
                                 std::to_string(getSceneManager()->getCurrentRenderPass()));
        rendered.push_back(u32(reinterpret_cast<std::uintptr_t>(data)));
    }
    s32 getRenderDataVertexCount(u32) override { return vertexCount; }
    u32 getType() const override { return type; }
    const core::aabbox3d<f32>& getBoundingBox() const override { return box; }

    boost::intrusive_ptr<video::CMaterial> material;
    std::uintptr_t renderData = 1;
    s32 sortKey = 0;
    s32 vertexCount = -1;
    bool descend = true;
    u32 type = scene::ESNT_ANY;
    core::aabbox3d<f32> box{-1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
    std::vector<u32> rendered;

private:
    std::vector<std::string>* m_journal;
    s32 m_pass;
};

// A material of its own one-pass renderer; the blend source factor sets its
// sort key, so two materials with different factors sort apart.
inline boost::intrusive_ptr<video::CMaterial> makeMaterial(video::IVideoDriver* driver, u32 sourceFactor,
                                                           bool blend = false) {
    video::CMaterialRenderer::SPassDesc pass;
    pass.RenderState.setBit(20, blend);
    pass.RenderState.setField(0, 0xF, sourceFactor);
    video::CMaterialRenderer::STechniqueDesc technique;
    technique.Name = "main";
    technique.PassCount = 1;
    technique.Passes = &pass;
    const auto renderer =
        video::CMaterialRenderer::allocate(driver, 900, "race test", &technique, 1, 0, nullptr, 0, 0, nullptr);
    return video::CMaterial::allocate(renderer);
}

// The recording driver that also writes the frame's landmarks to a
// timeline: batching on and off ("batch+", "batch-"), flushes, buffer
// clears, projections (named by `projectionName`) and dynamic-light cuts.
class TimelineDriver : public testsupport::CRecordingVideoDriver {
public:
    TimelineDriver(std::vector<std::string>* timeline)
        : CRecordingVideoDriver(core::dimension2d<s32>(320, 200)), m_timeline(timeline) {}
    void setFeatureFlag(u32 bits, bool on) override {
        if ((bits & video::EVFF_BATCHING) && on != getFeatureFlag(video::EVFF_BATCHING))
            m_timeline->push_back(on ? "batch+" : "batch-");
        CRecordingVideoDriver::setFeatureFlag(bits, on);
    }
    void flushPendingBatch() override {
        m_timeline->push_back("flush");
        CRecordingVideoDriver::flushPendingBatch();
    }
    void clearBuffers(int flags) override {
        m_timeline->push_back("clear " + std::to_string(flags));
        CRecordingVideoDriver::clearBuffers(flags);
    }
    void setTransform(u32 state, const core::CMatrix4<f32>& matrix) override {
        if (state == 2 && projectionName) m_timeline->push_back("proj " + projectionName(matrix));
        CRecordingVideoDriver::setTransform(state, matrix);
    }
    void setMaxDynamicLights(u16 count) { maxDynamicLights = count; }
    std::function<std::string(const core::CMatrix4<f32>&)> projectionName;

private:
    std::vector<std::string>* m_timeline;
};

// The manager with the batch-compiling flag in reach.
class TestRaceSceneManager : public RaceSceneManager {
public:
    using RaceSceneManager::RaceSceneManager;
    void SetCompilingBatch(bool on) { CompilingBatch = on; }
    std::vector<size_t> ShadowListSizes() const {
        return {ShadowList.size(), PostShadowList.size(), ShadowReceiverList.size()};
    }
};

// Keeps the quality globals of a case and puts them back.
struct QualityScope {
    QualityScope(int level, float share) : m_level(g_graphicsQualityLevel), m_share(g_renderBandFraction),
                                           m_intel(g_isIntelGpu) {
        g_graphicsQualityLevel = level;
        g_renderBandFraction = share;
    }
    ~QualityScope() {
        g_graphicsQualityLevel = m_level;
        g_renderBandFraction = m_share;
        g_isIntelGpu = m_intel;
    }
    int m_level;
    float m_share;
    bool m_intel;
};

// A race scene manager on the timeline driver with a camera at the origin
// looking along +Z (near 1, far 1001); the band split is the default one
// (401) whatever an earlier test left in the quality globals.
class RaceSceneFixture : public ::testing::Test {
protected:
    void SetUp() override {
        driver = new TimelineDriver(&journal);
        smgr = new TestRaceSceneManager(driver, nullptr, nullptr, nullptr, nullptr);
        camera = new scene::CCameraSceneNode(-1, core::vector3df(0.f, 0.f, 0.f), core::vector3df(0.f, 0.f, 100.f));
        smgr->getRootSceneNode()->addChild(camera);
        camera->drop();
        camera->setAspect(1.6f);
        camera->setZNear(1.f);
        camera->setZFar(1001.f);
        smgr->setActiveCamera(camera);
        camera->updateAbsolutePosition(false);
        camera->updateMatrices();
    }
    void TearDown() override {
        smgr->drop();
        driver->drop();
    }
    QualityScope quality{-1, 0.f};
    JournalNode* add(const std::string& name, s32 pass, scene::ISceneNode* parent = nullptr) {
        auto* node = new JournalNode(name, &journal, pass);
        node->setPosition(core::vector3df(0.f, 0.f, 50.f));
        (parent ? parent : smgr->getRootSceneNode())->addChild(node);
        node->updateAbsolutePosition(false);
        node->drop();
        return node;
    }

    TimelineDriver* driver = nullptr;
    TestRaceSceneManager* smgr = nullptr;
    scene::CCameraSceneNode* camera = nullptr;
    std::vector<std::string> journal;
};

} // namespace rendertest
