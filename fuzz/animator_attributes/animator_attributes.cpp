// Reads arbitrary bytes as an attribute XML file, hands the attributes to
// every stock animator the default factory makes, and lets each animate a
// node with a textured material for ten frames.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzBytesSource.h"
#include "FuzzVideoDriver.h"

#include "zorvex/io/CAttributes.h"
#include "zorvex/io/CXMLAttributesReader.h"
#include "zorvex/io/IXMLReader.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/scene/CSceneNodeAnimatorCollisionResponse.h"
#include "zorvex/scene/CTriangleSelector.h"
#include "zorvex/scene/ISceneNodeFactory.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRenderer.h"
#include "zorvex/video/IShader.h"
#include "zorvex/video/SShaderParameter.h"

namespace {

using namespace zorvex;

using fuzzsupport::BytesSource;

// A material whose renderer has one texture parameter.
boost::intrusive_ptr<video::CMaterial> texturedMaterial() {
    // One sampler parameter with a single element. The value block passed to allocate below is
    // therefore exactly the size of one sampler element.
    video::SShaderParameterDef def;
    def.Name = core::SSharedString("fuzz.tex");
    def.Semantic = video::ESPT_TEXTURE;
    def.ValueType = video::ESPVT_SAMPLER2D;
    def.ArraySize = 1;
    const video::SShaderParameterDef* pointers[] = {&def};
    video::CMaterialRenderer::SPassDesc pass;
    video::CMaterialRenderer::STechniqueDesc technique;
    technique.Name = "main";
    technique.PassCount = 1;
    technique.Passes = &pass;
    return video::CMaterial::allocate(video::CMaterialRenderer::allocate(
        nullptr, 902, "fuzz animator", &technique, 1, 1, pointers,
        video::shaderparameter::getElementSize(video::ESPVT_SAMPLER2D), 0, nullptr));
}

// An otherwise empty node that reports one material, giving animators that work on materials
// something to change. Index 0 returns the shared material and higher indices return null.
class MaterialNode : public scene::CEmptySceneNode {
public:
    MaterialNode() : CEmptySceneNode(-1), m_material(texturedMaterial()) {}
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) override { return index == 0 ? m_material : nullptr; }
    u32 getMaterialCount() const override { return 1; }

private:
    boost::intrusive_ptr<video::CMaterial> m_material;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built once and kept for all inputs, so whatever an input adds to the scene has to be taken
    // out again before returning.
    static scene::CSceneManager* manager = new scene::CSceneManager(fuzzsupport::VideoDriver());

    BytesSource source(data, size);
    io::IXMLReader* reader = io::createIXMLReader(&source);
    auto* attributes = new io::CAttributes(fuzzsupport::VideoDriver());
    {
        io::CXMLAttributesReader in(reader, false);
        in.read(attributes);
    }
    // The XML reader goes only after the scope above has ended the attributes reader that uses it.
    // Reading may stop inside a nested group, so the loop that follows climbs until the group name
    // is empty and the animators start from the outermost level.
    reader->drop();
    while (attributes->getGroupName().size()) attributes->leaveGroup();

    scene::ISceneNodeAnimatorFactory* factory = manager->getSceneNodeAnimatorFactory(0);
    io::SAttributeReadWriteOptions options;
    // Takes one flag bit from the first input byte, which is also the first byte of the XML: '<'
    // (0x3C) gives 0 and '>' (0x3E) gives 2. The size test keeps an empty input from being read.
    options.Flags = size > 0 ? (data[0] & 2) : 0;
    for (u32 type = 0; type < factory->getAnimatorTypeCount(); ++type) {
        // A fresh node for each animator type, so changes made by one animator do not carry over
        // to the next.
        auto* node = new MaterialNode();
        manager->getRootSceneNode()->addChild(node);
        scene::ISceneNodeAnimator* animator = factory->createAnimator(type, nullptr);
        if (animator) {
            animator->deserializeAttributes(attributes, &options);
            // Collision response needs a world to collide with, which the attributes do not supply
            // here, so it gets a selector built from the node itself. The type check is what makes
            // the cast valid.
            if (animator->getType() == scene::ESNAT_COLLISION_RESPONSE) {
                auto* world = new scene::CTriangleSelector(node, false);
                static_cast<scene::CSceneNodeAnimatorCollisionResponse*>(animator)->setWorld(world);
                // Gives up the reference from new; the animator is given the selector just before.
                world->drop();
            }
            // Ten time stamps from 0 to 8973, 997 apart, so time never runs backwards.
            for (u32 frame = 0; frame < 10; ++frame) animator->animateNode(node, frame * 997u);
            animator->drop();
        }
        // remove detaches the node from the long-lived root, and drop then releases the reference
        // held since new.
        node->remove();
        node->drop();
    }
    // Carries out deletions queued while animating, so none wait in the manager until the next
    // input.
    manager->flushDeletionQueue();
    attributes->drop();
    fuzzsupport::ForgetInput();
    return 0;
}
