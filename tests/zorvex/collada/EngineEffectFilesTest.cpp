// The engine's effect libraries load with the effect and technique names the
// renderer manager and the shadow volumes look up, with the render states
// their names promise.
#include "ColladaTestSupport.h"
#include "support/EngineEffectFiles.h"

using namespace zorvex::collada;
using namespace testsupport;
using colladatest::ManagerFixture;

namespace {

using Technique = STechnique<SPassGLES2>;

// The list is found by its byte offset in the effect record, so this number has to follow any
// change to the record's layout.
ListView<Technique> Techniques(const RecordView<SEffect>& effect) { return ListView<Technique>::at(effect.fieldAt(0x20)); }

// Takes pass 0 without looking at the count, so the technique must have at least one pass.
const SRenderStatesGLES& FirstPassStates(const RecordView<Technique>& technique) {
    return technique.list(&Technique::passes)[0]->renderStates;
}

bool Bit(std::uint32_t word, int bit) { return (word >> bit) & 1; }

} // namespace

TEST_F(ManagerFixture, DefaultEffectsHoldEveryBuiltInEffect) {
    std::string error;
    ASSERT_TRUE(WriteEngineEffectFiles(dir.path(), error)) << error;
    CResFile* file = manager->get(dir.file("DefaultEffects.bdae").c_str());
    ASSERT_NE(file, nullptr);
    const ListView<SEffect> effects = file->getRoot().list(&SCollada::effects);
    EXPECT_EQ(effects.size(), 16u);
    // The name table has 17 entries but the library holds 16 effects: index 5 must be absent, and
    // the loop moves on there before anything is read through the empty view.
    for (int index = 0; index < 17; ++index) {
        const char* name = kBuiltInEffectNames[index];
        SCOPED_TRACE(name);
        RecordView<SEffect> effect = findById(effects, name);
        if (index == 5) {
            EXPECT_FALSE(effect);
            continue;
        }
        ASSERT_TRUE(effect);
        const ListView<Technique> techniques = Techniques(effect);
        // Techniques 0 to 3 of index 16 are read below, so that effect needs four.
        EXPECT_GE(techniques.size(), index == 16 ? 4u : 2u);
        const std::string n = name;
        const bool textured = n.find("Non Textured") == std::string::npos;
        const ListView<SParameter> parameters = ListView<SParameter>::at(effect.fieldAt(0x28));
        // The index decides first and the name second: 4 for index 16, 2 for 14 and 15, otherwise
        // 1, or 0 when the name holds "Non Textured".
        const std::uint32_t samplers = index == 16 ? 4 : index == 14 || index == 15 ? 2 : textured ? 1 : 0;
        std::uint32_t samplerCount = 0, diffuseCount = 0;
        for (RecordView<SParameter> p : parameters) {
            samplerCount += p->word08 == 2;
            diffuseCount += p->word08 == 6;
        }
        EXPECT_EQ(samplerCount, samplers);
        EXPECT_EQ(diffuseCount, textured ? 0u : 1u);
        if (index == 16) {
            // Technique, parameter and bind target run in step: t = 2 expects "Technique2", word04
            // equal to 13 and target 2.
            for (std::int32_t t = 0; t < 4; ++t) {
                EXPECT_STREQ(techniques[t].text(&Technique::name), ("Technique" + std::to_string(t)).c_str());
                EXPECT_EQ(parameters[t]->word04, 11 + t); // 2D, 3D, cube, rectangle
                RecordView<SBindGLES2> bind = techniques[t].list(&Technique::passes)[0].list(&SPassGLES2::binds)[0];
                EXPECT_EQ(bind->target, static_cast<std::uint32_t>(t));
            }
            continue;
        }
        const SRenderStatesGLES& states = FirstPassStates(techniques[0]);
        // The name acts as the specification. "Blend" must come with bit 19 set, while "No Depth"
        // and "No Culling" must come with bits 22 and 20 clear; without those words both bits must
        // be set.
        EXPECT_EQ(Bit(states.stateWord, 19), n.find("Blend") != std::string::npos);
        EXPECT_EQ(Bit(states.stateWord, 22), n.find("No Depth") == std::string::npos);
        EXPECT_EQ(Bit(states.stateWord, 20), n.find("No Culling") == std::string::npos);
        // Only the bits from 4 upwards are compared; the low four may hold any value.
        if (n.find("Additive") != std::string::npos) { EXPECT_EQ(states.blendFactors >> 4, 1u); }
        if (n.find("No Matrices") != std::string::npos) {
            EXPECT_STREQ(techniques[0].list(&Technique::passes)[0].text(&SPassGLES2::vertexShader),
                         "DefaultEffects_Lerp.vsh");
        }
    }
}

TEST_F(ManagerFixture, ShadowVolumeHoldsItsFivePasses) {
    std::string error;
    ASSERT_TRUE(WriteEngineEffectFiles(dir.path(), error)) << error;
    CResFile* file = manager->get(dir.file("ShadowVolume.bdae").c_str());
    ASSERT_NE(file, nullptr);
    RecordView<SEffect> effect = findById(file->getRoot().list(&SCollada::effects), "ShadowVolume");
    ASSERT_TRUE(effect);
    const ListView<Technique> techniques = Techniques(effect);
    struct Expected {
        const char* name;
        std::uint32_t cullSide; // 0 back, 1 front
    };
    // Both pairs cull each side once, but in opposite order: depth pass starts with 0, depth fail
    // with 1.
    const Expected volumes[] = {{"DepthPassFirstPass", 0}, {"DepthPassSecondPass", 1}, {"DepthFailFirstPass", 1},
                                {"DepthFailSecondPass", 0}};
    for (const Expected& e : volumes) {
        SCOPED_TRACE(e.name);
        RecordView<Technique> technique;
        // Looked up by name, so these four may stand in any order. A missing name leaves the view
        // empty and the assertion below stops the test.
        for (RecordView<Technique> t : techniques)
            if (std::string(t.text(&Technique::name)) == e.name) technique = t;
        ASSERT_TRUE(technique);
        const SRenderStatesGLES& states = FirstPassStates(technique);
        EXPECT_TRUE(Bit(states.stateWord, 22));  // depth test
        EXPECT_FALSE(Bit(states.stateWord, 23)); // no depth writes
        EXPECT_TRUE(Bit(states.stateWord, 20));
        // The side sits in the top two bits of the word: 0x40000000 gives 1.
        EXPECT_EQ(states.blendWord >> 30, e.cullSide);
    }
    // Taken by position, unlike the four above, so it has to be the fifth technique in the file.
    RecordView<Technique> zone = techniques[4];
    EXPECT_STREQ(zone.text(&Technique::name), "DrawShadowZone");
    const SRenderStatesGLES& states = FirstPassStates(zone);
    EXPECT_TRUE(Bit(states.stateWord, 19));
    EXPECT_FALSE(Bit(states.stateWord, 22));
    EXPECT_FALSE(Bit(states.stateWord, 20));
}
