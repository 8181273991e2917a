// The scene node of a collada mesh.
#include "zorvex/collada/CColladaMeshSceneNode.h"

#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/CDriverBinding.h"
#include "zorvex/video/CMaterialRenderer.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::collada {

namespace {

// Render parts are buffer indices plus one.
u32 partOf(void* renderData) { return u32(reinterpret_cast<std::uintptr_t>(renderData)); }

bool blendsInFirstPass(video::CMaterial& material) { return scene::isTransparentMaterial(material); }

} // namespace

// The node keeps sourceId as an untyped pointer. getUID reads it later as the address of a string
// pointer, so the memory behind it must stay valid for as long as the id is asked for.
CMeshSceneNode::CMeshSceneNode(const boost::intrusive_ptr<IMesh>& mesh, const void* sourceId, s32 id,
                               const core::vector3df& position, const core::quaternion& rotation,
                               const core::vector3df& scale)
    : IMeshSceneNode(id, position, rotation, scale), m_sourceId(sourceId), m_mesh(mesh) {
    setAutomaticCulling(scene::EAC_FRUSTUM_BOX);
}

// Registers one render entry per mesh buffer. The entry's data pointer is no real address but the
// buffer index plus one, which render() turns back into an index; buffer 0 travels as 1, so a null
// pointer can mean "no part". Without a mesh or driver nothing is registered.
bool CMeshSceneNode::onRegisterSceneNode() {
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!m_mesh || !driver) return true;
    const u32 count = m_mesh->getMeshBufferCount();
    for (u32 part = 1; part <= count; ++part) {
        const u32 i = part - 1;
        if (!m_mesh->getMeshBuffer(i)) continue;
        const boost::intrusive_ptr<video::CMaterial> material = m_mesh->getMaterial(i);
        // Phase 0 is the preparation at registration time; render() makes the phase 1 call shortly
        // before the draw.
        const u32 result = m_mesh->onPrepareBufferForRendering(0, driver, i);
        if (result == EBP_DRAW || result == EBP_NOTIFY) {
            void* data = reinterpret_cast<void*>(std::uintptr_t(part));
            // A buffer without a material draws with the null material in the solid pass.
            const u32 pass = material && blendsInFirstPass(*material) ? scene::ESNRP_TRANSPARENT : scene::ESNRP_SOLID;
            SceneManager->registerNodeForRendering(this, material, data, pass, nullptr, 0x7fffffff);
            // The same data pointer is registered a second time, so render() runs once more for
            // this buffer in the extra pass.
            if (Flags & scene::ESNF_EXTRA_RENDER_PASS)
                SceneManager->registerNodeForRendering(this, material, data, scene::ESNRP_SHADOW_RECEIVER, nullptr,
                                                       0x7fffffff);
        } else if (result == EBP_SKIP_BOX) {
            m_mesh->getBoundingBox();
        }
    }
    return true;
}

void CMeshSceneNode::onAnimate(u32 timeMs) {
    // A hidden node stops here, so neither the base class nor the mesh advances its animation.
    if (!(Flags & scene::ESNF_VISIBLE)) return;
    ISceneNode::onAnimate(timeMs);
    if (m_mesh) m_mesh->onAnimate(timeMs);
}

void CMeshSceneNode::render(void* renderData) {
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!m_mesh || !driver) return;
    // Set before the part is decoded, so a call with null data still hands the transform to the
    // mesh and then draws nothing.
    m_mesh->setWorldTransform(driver, ISceneNode::getAbsoluteTransformation()); // the mesh adds its own part
    const u32 part = partOf(renderData);
    if (part == 0) return;
    const u32 i = part - 1;
    const boost::intrusive_ptr<scene::CMeshBuffer> buffer = m_mesh->getMeshBuffer(i);
    if (!buffer) return;
    bool notify = false;
    // A buffer that already counts as prepared skips the phase 1 call, and then onBufferRendered
    // is not called for it either. The answer is tested as a bit here, while registration compares
    // whole values.
    if (!m_mesh->isBufferPrepared(i)) notify = (m_mesh->onPrepareBufferForRendering(1, driver, i) & EBP_NOTIFY) != 0;
    const boost::intrusive_ptr<video::CMaterial> material = m_mesh->getMaterial(i);
    const boost::intrusive_ptr<video::CMaterialVertexAttributeMap> map = m_mesh->getMaterialVertexAttributeMap(i);
    // Technique 255 stands for "no material", matching the null material passed beside it.
    driver->setMaterial(material, material ? material->getTechnique() : u8(255), &map);
    // The driver is handed the binding the buffer's attachment slot holds.
    video::CDriverBinding* binding = video::getSlotBinding(buffer->getAttachmentSlot());
    driver->draw(buffer->getVertexStreams(), buffer->getPrimitiveStream(), &binding, buffer);
    if (notify) m_mesh->onBufferRendered(driver, i);
}

// Takes the same one-based part number that registration hands out. Part 0, a missing buffer and a
// buffer without streams all answer -1, which keeps them apart from a buffer with zero vertices.
s32 CMeshSceneNode::getRenderDataVertexCount(u32 part) {
    const boost::intrusive_ptr<scene::CMeshBuffer> buffer = m_mesh && part ? m_mesh->getMeshBuffer(part - 1) : nullptr;
    return buffer && buffer->getVertexStreams() ? s32(buffer->getVertexStreams()->getVertexCount()) : -1;
}

const core::aabbox3d<f32>& CMeshSceneNode::getBoundingBox() const {
    // Static because the method returns a reference, which must outlive the call when there is no
    // mesh.
    static const core::aabbox3d<f32> none(0.f, 0.f, 0.f, 0.f, 0.f, 0.f);
    return m_mesh ? m_mesh->getBoundingBox() : none;
}

const char* CMeshSceneNode::getUID() const {
    // A source id wins over the mesh id even when the string it leads to is null: the answer is
    // then an empty string, not the mesh's id.
    if (m_sourceId) {
        const char* id = *static_cast<const char* const*>(m_sourceId);
        return id ? id : "";
    }
    return m_mesh ? m_mesh->getId() : "";
}

boost::intrusive_ptr<video::CMaterial> CMeshSceneNode::getMaterial(u32 i) {
    return m_mesh ? m_mesh->getMaterial(i) : nullptr;
}

// Materials are addressed by buffer index, so the buffer count doubles as the material count.
u32 CMeshSceneNode::getMaterialCount() const { return m_mesh ? m_mesh->getMeshBufferCount() : 0; }

} // namespace zorvex::collada
