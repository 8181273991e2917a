// Lights and vertex-attribute maps.
#include <gtest/gtest.h>

#include <array>

#include "MaterialTestUtil.h"
#include "zorvex/io/CAttributes.h"
#include "zorvex/video/CMaterialVertexAttributeMap.h"

using namespace materialtest;

namespace {

// Checks lights and the tables that map vertex attributes to streams. A light either owns its
// transformation or follows a matrix that an outside source supplies through a slot, and its
// attributes are written and read without the transformation. A stream table gives the stream
// index for each attribute, with 0xFF for none, and a vertex attribute map holds one table slot
// for each pass of a renderer. The map tests follow reference counts to show who shares a table or
// keeps the renderer alive.
TEST(Light, DefaultsAndOwnedTransform)
{
    boost::intrusive_ptr<CLight> light = CLight::allocate();
    EXPECT_EQ(light->getReferenceCount(), 1);
    EXPECT_EQ(light->Type, ELT_POINT);
    // The radius starts at the largest finite float.
    EXPECT_EQ(light->Radius, 3.4028235e38f);
    EXPECT_EQ(light->InnerConeAngle, 0.f);
    EXPECT_EQ(light->OuterConeAngle, 45.f);
    EXPECT_EQ(light->Falloff, 2.f);
    EXPECT_EQ(core::vector3d<f32>(light->Attenuation[0], light->Attenuation[1], light->Attenuation[2]),
              core::vector3d<f32>(1, 0, 0));
    EXPECT_EQ(light->AmbientColor, SColorf(0, 0, 0, 1));
    EXPECT_EQ(light->DiffuseColor, SColorf(1, 1, 1, 1));
    EXPECT_EQ(light->SpecularColor, SColorf(1, 1, 1, 1));
    EXPECT_TRUE(light->CastShadows);
    EXPECT_FALSE(light->isAttached());
    ASSERT_NE(light->Transformation, nullptr);
    EXPECT_TRUE(light->Transformation->getDefinitelyIdentityMatrix());

    core::CMatrix4<f32> moved;
    moved.setTranslation(core::vector3d<f32>(1, 2, 3));
    EXPECT_TRUE(light->setAbsoluteTransformation(moved));
    EXPECT_EQ(light->getAbsoluteTransformation(), moved);
    light->Type = ELT_SPOT;
    // The clone takes over the type but not the transformation: it starts with the identity again.
    boost::intrusive_ptr<CLight> copy = CLight::clone(*light);
    EXPECT_EQ(copy->Type, ELT_SPOT);
    EXPECT_TRUE(copy->getAbsoluteTransformation().getDefinitelyIdentityMatrix());
}

TEST(Light, AttachedTransformBelongsToItsSource)
{
    testsupport::RecordingLogger logger;
    const core::CMatrix4<f32>** slot = nullptr;
    // The call stores the address of the light's own Transformation pointer in slot. Writing
    // through slot therefore redirects the light without calling it, and slot must not be used
    // once the light is gone.
    boost::intrusive_ptr<CLight> light = CLight::allocate(&slot);
    ASSERT_EQ(slot, &light->Transformation);
    EXPECT_TRUE(light->isAttached());
    // Until the source points the slot somewhere, the light reads the identity.
    EXPECT_TRUE(light->getAbsoluteTransformation().getDefinitelyIdentityMatrix());
    core::CMatrix4<f32> owned;
    owned.setTranslation(core::vector3d<f32>(7, 8, 9));
    *slot = &owned;
    // Element 12 is the x translation, so the light now reads the source's matrix directly.
    EXPECT_EQ(light->getAbsoluteTransformation()[12], 7.f);
    // An attached light refuses to be moved: the call returns false, logs a message and leaves the
    // source's matrix as it was.
    EXPECT_FALSE(light->setAbsoluteTransformation(core::CMatrix4<f32>()));
    EXPECT_TRUE(logger.has("Can not set absolute transform on light attached to a transformation source", 3));
    EXPECT_EQ(owned[12], 7.f);
    light = nullptr; // the source's matrix is left alone
    EXPECT_EQ(owned[12], 7.f);
}

TEST(Light, AttributesRoundTrip)
{
    boost::intrusive_ptr<CLight> light = CLight::allocate();
    // Each value set from here on differs from a new light's default, so an attribute lost on the
    // way would show in the comparison.
    light->Type = ELT_DIRECTIONAL;
    light->AmbientColor = SColorf(0.1f, 0.2f, 0.3f, 0.4f);
    light->DiffuseColor = SColorf(0.5f, 0.5f, 0.5f, 1.f);
    light->SpecularColor = SColorf(0.f, 1.f, 0.f, 1.f);
    light->Attenuation[1] = 0.25f;
    light->Radius = 50.f;
    light->InnerConeAngle = 10.f;
    light->OuterConeAngle = 20.f;
    light->Falloff = 3.f;
    light->CastShadows = false;
    core::CMatrix4<f32> moved;
    moved.setTranslation(core::vector3d<f32>(1, 2, 3));
    light->setAbsoluteTransformation(moved);

    io::CAttributes* attributes = new io::CAttributes(nullptr);
    light->serializeAttributes(attributes);
    // The ten are the type, three colours, the attenuation, the radius, two cone angles, the
    // falloff and the shadow flag. The transformation is not among them, which is why the light
    // read back has the identity.
    ASSERT_EQ(attributes->getAttributeCount(), 10u);
    EXPECT_STREQ(attributes->getAttributeName(0), "Type");
    EXPECT_STREQ(attributes->getEnum("Type"), "Directional");
    boost::intrusive_ptr<CLight> read = CLight::allocate();
    read->deserializeAttributes(attributes);
    // The light has its values by now and does not need the container for the checks below.
    attributes->drop();
    EXPECT_EQ(read->Type, ELT_DIRECTIONAL);
    EXPECT_EQ(read->AmbientColor, light->AmbientColor);
    EXPECT_EQ(read->DiffuseColor, light->DiffuseColor);
    EXPECT_EQ(read->SpecularColor, light->SpecularColor);
    EXPECT_EQ(read->Attenuation[1], 0.25f);
    EXPECT_EQ(read->Radius, 50.f);
    EXPECT_EQ(read->InnerConeAngle, 10.f);
    EXPECT_EQ(read->OuterConeAngle, 20.f);
    EXPECT_EQ(read->Falloff, 3.f);
    EXPECT_FALSE(read->CastShadows);
    EXPECT_TRUE(read->getAbsoluteTransformation().getDefinitelyIdentityMatrix());
}

boost::intrusive_ptr<CVertexStreams> positionNormalTexCoord()
{
    // The streams come out in the order position, texture coordinate, normal, so their indices are
    // 0, 1 and 2.
    return CVertexStreams::allocateForMask((1u << EVA_POSITION) | (1u << EVA_NORMAL) | (1u << EVA_TEXCOORD0));
}

TEST(AttributeStreamTable, InitAndRedirections)
{
    auto streams = positionNormalTexCoord();
    SAttributeStreamTable table(streams);
    for (u32 a = 0; a < SAttributeStreamTable::ENTRY_COUNT; ++a) {
        const u8 expected = a == EVA_POSITION ? 0 : a == EVA_TEXCOORD0 ? 1 : a == EVA_NORMAL ? 2 : 0xFF;
        EXPECT_EQ(table.Entries[a], expected) << a;
    }
    // Without streams the table is still valid to read and holds 0xFF.
    EXPECT_EQ(SAttributeStreamTable(nullptr).Entries[0], 0xFF);

    struct Case
    {
        // In a pair the first attribute is the one looked up and the second the one whose stream
        // it gets. TexCoord1 redirected to TexCoord0 gives 1; redirected to TexCoord5, which has
        // no stream, it gives 0xFF.
        std::vector<std::array<u8, 2>> pairs;
        bool sorted;
        u8 texCoord1;
    } cases[] = {
        {{{EVA_TEXCOORD1, EVA_TEXCOORD0}}, false, 1},
        {{{EVA_TEXCOORD1, EVA_TEXCOORD5}}, false, 0xFF},
        // Sorted: the search goes on from the Normal stream and misses TexCoord0.
        {{{EVA_NORMAL, EVA_NORMAL}, {EVA_TEXCOORD1, EVA_TEXCOORD0}}, true, 0xFF},
        {{{EVA_NORMAL, EVA_NORMAL}, {EVA_TEXCOORD1, EVA_TEXCOORD0}}, false, 1},
    };
    for (const Case& c : cases) {
        // The cast relies on an array of two bytes being laid out like a plain u8[2].
        SAttributeStreamTable mapped(streams, u32(c.pairs.size()),
                                     reinterpret_cast<const u8(*)[2]>(c.pairs.data()), c.sorted);
        EXPECT_EQ(mapped.Entries[EVA_TEXCOORD1], c.texCoord1);
        // The normal keeps stream 2 in every case, whether a pair maps it to itself or no pair
        // names it.
        EXPECT_EQ(mapped.Entries[EVA_NORMAL], 2);
    }
}

TEST(VertexAttributeMap, SlotsFollowThePassesOfTheRenderer)
{
    auto renderer = makeRenderer(nullptr, {}, {{"two", {{nullptr}, {nullptr}}}, {"three", {{nullptr}, {nullptr}, {nullptr}}}});
    // Later counts are compared with this starting value, since other owners may hold the renderer
    // already.
    const s32 rendererCount = renderer->getReferenceCount();
    auto streams = positionNormalTexCoord();
    {
        auto map = CMaterialVertexAttributeMap::create(renderer, streams);
        // The techniques have 2 and 3 passes and share one run of 5 slots. Technique 1 starts at
        // slot 2, so slot 4 is its last pass.
        ASSERT_EQ(map->getSlotCount(), 5u);
        EXPECT_EQ(renderer->getReferenceCount(), rendererCount + 1);
        const auto* slots = map->getPassMaps(0);
        EXPECT_EQ(map->getPassMaps(1), slots + 2);
        EXPECT_EQ(map->getPassMaps(2), nullptr);
        EXPECT_EQ(slots[4]->Entries[EVA_NORMAL], 2);

        boost::intrusive_ptr<SAttributeStreamTable> shared(new (memory::EMH_DEFAULT) SAttributeStreamTable(streams));
        EXPECT_TRUE(map->setPassMap(1, 0, shared));
        // Setting the same table again must not add a reference: the count stays at 2, one for the
        // local pointer and one for the slot.
        EXPECT_TRUE(map->setPassMap(1, 0, shared));
        EXPECT_EQ(shared->ReferenceCount, 2);
        // Pass 3 and technique 2 are both one past the end and are refused, while a null table is
        // accepted and empties its slot.
        EXPECT_FALSE(map->setPassMap(1, 3, shared));
        EXPECT_FALSE(map->setPassMap(2, 0, shared));
        EXPECT_TRUE(map->setPassMap(0, 1, nullptr));

        // The flat clone shares the tables, which brings the count to 3, while the deep one copies
        // them. An empty slot stays empty in both, and each of the three maps holds its own
        // reference to the renderer.
        auto flat = map->clone(false), deep = map->clone(true);
        EXPECT_EQ(shared->ReferenceCount, 3);
        EXPECT_NE(deep->getPassMaps(1)[0], shared);
        EXPECT_EQ(deep->getPassMaps(1)[0]->Entries[EVA_NORMAL], 2);
        EXPECT_EQ(deep->getPassMaps(0)[1], nullptr);
        EXPECT_EQ(flat->getPassMaps(0)[1], nullptr);
        EXPECT_EQ(renderer->getReferenceCount(), rendererCount + 3);
        deep = nullptr;
        flat = nullptr;
        map = nullptr;
        // With the maps gone only the local pointer still holds the table.
        EXPECT_EQ(shared->ReferenceCount, 1);
    }
    EXPECT_EQ(renderer->getReferenceCount(), rendererCount);
    // An empty map has the slots of the renderer's passes but no tables in them.
    auto empty = CMaterialVertexAttributeMap::createEmpty(renderer);
    EXPECT_EQ(empty->getPassMaps(1)[2], nullptr);
}

} // namespace
