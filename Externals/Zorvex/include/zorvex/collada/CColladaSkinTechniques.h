#pragma once
// The four ways a skinned mesh deforms a buffer, in its order of
// preference: the skinning matrices packed into a float texture, the matrix
// palette, one dual quaternion per joint (all three for vertex shaders), and
// CPU skinning into storage the driver provides. All four share the mesh's
// SSkinningState; the skinning matrix of joint i is M_i = W_i * B_i * S
// (joint world transform, inverse bind matrix, bind-shape matrix).
#include <cstdint>
#include <map>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/collada/CSkinnedMesh.h"
#include "zorvex/video/CMaterialRenderer.h"

namespace zorvex::scene {
class CMeshBuffer;
class ISceneNode;
} // namespace zorvex::scene

namespace zorvex::collada::detail {

// a * b for affine matrices stored column by column (bottom rows not read);
// b itself when a's identity flag is set. The result's flag is clear.
core::CMatrix4<f32> affineProduct(const core::CMatrix4<f32>& a, const core::CMatrix4<f32>& b);
// Position and normal (0x20001) as far as the shader of the first pass of
// the material's current technique reads them; both without a shader.
std::uint32_t positionAndNormalMask(const video::CMaterial* material);
// The vertices a source buffer's streams cover (its vertex count or range end).
std::uint32_t coveredVertices(const scene::CMeshBuffer& buffer);
// Points the position and normal streams at no buffer (three floats, packed),
// so that the driver can lend them storage.
void detachPositionAndNormal(video::CVertexStreams& streams);

class IColladaSkinTechnique {
public:
    IColladaSkinTechnique(const SSkinData* skin, SSkinningState* state) : m_skin(skin), m_state(state) {}
    virtual ~IColladaSkinTechnique() = default;

    // The skeleton's box in world space: the joint positions, or each joint
    // box's two corners transformed by its joint.
    virtual core::aabbox3d<f32> getBoundingBox();
    virtual bool hasCpuSkinning() const { return false; }
    // Brings the technique's per-joint data up to date when it is dirty.
    virtual void update() = 0;
    // Builds or refreshes the entry's output buffer; true when its vertex
    // data is prepared with the driver.
    virtual bool prepareBuffer(SSkinBuffer& entry, scene::CMeshBuffer& source, video::IVideoDriver* driver,
                               bool keepInClientMemory) = 0;
    virtual void skinBuffer(SSkinBuffer& entry, scene::CMeshBuffer& source) = 0;
    virtual bool acceptsTechnique(const video::CMaterialRenderer::STechnique& technique) = 0;
    virtual void setRootSceneNode(scene::ISceneNode* root) { m_root = root; }
    virtual std::uint32_t onPrepareBufferForRendering(std::uint32_t phase, video::IVideoDriver* driver,
                                                      SSkinBuffer& entry, scene::CMeshBuffer& source) = 0;

    // The joint's world transform (identity for a joint not found).
    const core::CMatrix4<f32>& jointTransform(std::uint32_t joint) const;
    core::CMatrix4<f32> skinningMatrix(std::uint32_t joint) const;
    // The float4 of the weights in use: 1 for each of the n influences.
    core::vector4d<f32> weightMask() const;

protected:
    // Looks the joints up by SID under the root when the joint bit is set.
    void resolveJoints();
    // The skinning matrices, shared by the palette and the CPU technique.
    void updateSkinMatrices();
    // The output buffer over the source's static streams and the influences.
    bool prepareOutputBuffer(SSkinBuffer& entry, scene::CMeshBuffer& source, video::IVideoDriver* driver);
    // Lets the driver upload the influences (hardware techniques).
    void applyUploadSwitch();
    // The preparation of the shader techniques: output buffer, upload switch; false.
    bool prepareForShader(SSkinBuffer& entry, scene::CMeshBuffer& source, video::IVideoDriver* driver);
    // The notification of the shader techniques: binds in phase 1; draw.
    std::uint32_t bindBeforeDrawing(std::uint32_t phase, SSkinBuffer& entry, scene::CMeshBuffer& source);
    bool hasSkinAttributes(const video::CMaterialRenderer::STechnique& technique) const;
    static bool accepts(const video::CMaterialRenderer::STechnique& technique, std::uint16_t semantic);
    void setWeightMask(video::CMaterial& material, std::uint16_t id) const;

    const SSkinData* m_skin;
    SSkinningState* m_state;
    scene::ISceneNode* m_root = nullptr;
};

class CColladaHardwareMatrixSkinTechnique : public IColladaSkinTechnique {
public:
    struct SHardwareData {
        std::uint16_t boneMatricesId = 0xffff;
        std::uint16_t weightMaskId = 0xffff;
    };
    using IColladaSkinTechnique::IColladaSkinTechnique;

    void update() override { updateSkinMatrices(); }
    bool prepareBuffer(SSkinBuffer& entry, scene::CMeshBuffer& source, video::IVideoDriver* driver,
                       bool keepInClientMemory) override;
    void skinBuffer(SSkinBuffer& entry, scene::CMeshBuffer& source) override;
    bool acceptsTechnique(const video::CMaterialRenderer::STechnique& technique) override;
    std::uint32_t onPrepareBufferForRendering(std::uint32_t phase, video::IVideoDriver* driver, SSkinBuffer& entry,
                                              scene::CMeshBuffer& source) override;

private:
    std::map<std::uint32_t, SHardwareData> m_parameterIds; // by renderer id
};

class CColladaSoftwareSkinTechnique : public IColladaSkinTechnique {
public:
    using IColladaSkinTechnique::IColladaSkinTechnique;

    bool hasCpuSkinning() const override { return true; }
    void update() override { updateSkinMatrices(); }
    bool prepareBuffer(SSkinBuffer& entry, scene::CMeshBuffer& source, video::IVideoDriver* driver,
                       bool keepInClientMemory) override;
    // Writes the deformed positions (and normals, when both sides have them).
    void skinBuffer(SSkinBuffer& entry, scene::CMeshBuffer& source) override;
    bool acceptsTechnique(const video::CMaterialRenderer::STechnique&) override { return true; }
    std::uint32_t onPrepareBufferForRendering(std::uint32_t phase, video::IVideoDriver* driver, SSkinBuffer& entry,
                                              scene::CMeshBuffer& source) override;

private:
    std::uint32_t requestStorage(std::uint32_t mode, video::IVideoDriver* driver, SSkinBuffer& entry, bool rebuild);
};

class CColladaHardwareQuatSkinTechnique : public IColladaSkinTechnique {
public:
    struct SHardwareData {
        std::uint16_t boneQuaternionIds[2] = {0xffff, 0xffff}; // real parts, dual parts
        std::uint16_t weightMaskId = 0xffff;
    };
    using IColladaSkinTechnique::IColladaSkinTechnique;

    void update() override;
    bool prepareBuffer(SSkinBuffer& entry, scene::CMeshBuffer& source, video::IVideoDriver* driver,
                       bool keepInClientMemory) override;
    void skinBuffer(SSkinBuffer& entry, scene::CMeshBuffer& source) override;
    bool acceptsTechnique(const video::CMaterialRenderer::STechnique& technique) override;
    std::uint32_t onPrepareBufferForRendering(std::uint32_t phase, video::IVideoDriver* driver, SSkinBuffer& entry,
                                              scene::CMeshBuffer& source) override;

    // The dual quaternion of a rigid affine matrix.
    static core::dual_quaternion toDualQuaternion(const core::CMatrix4<f32>& m);

private:
    std::map<std::uint32_t, SHardwareData> m_parameterIds; // by the material's sort key
};

class CColladaHardwareTextureSkinTechnique : public IColladaSkinTechnique {
public:
    struct SHardwareData {
        std::uint16_t boneTextureId = 0xffff;
        std::uint16_t boneTextureParamsId = 0xffff;
        std::uint16_t weightMaskId = 0xffff;
    };
    using IColladaSkinTechnique::IColladaSkinTechnique;

    void update() override;
    bool prepareBuffer(SSkinBuffer& entry, scene::CMeshBuffer& source, video::IVideoDriver* driver,
                       bool keepInClientMemory) override;
    void skinBuffer(SSkinBuffer& entry, scene::CMeshBuffer& source) override;
    // Also declines when no bone texture can be had from the driver.
    bool acceptsTechnique(const video::CMaterialRenderer::STechnique& technique) override;
    std::uint32_t onPrepareBufferForRendering(std::uint32_t phase, video::IVideoDriver* driver, SSkinBuffer& entry,
                                              scene::CMeshBuffer& source) override;

    f32 getTexelSize() const { return m_texelSize; }
    // The width of the bone texture for `joints` joints.
    static std::uint32_t textureWidth(std::uint32_t joints, bool anySize);
    // The driver the bone texture is made with (prepareBuffer records it).
    void setDriver(video::IVideoDriver* driver) { m_driver = driver; }
    // Lets go of the bone texture and takes it out of the texture manager
    // (materials it was bound to may keep it).
    void releaseTexture();

private:
    bool ensureTexture();

    video::IVideoDriver* m_driver = nullptr;
    f32 m_texelSize = 0.f;
    bool m_textureFailed = false;
    std::map<std::uint32_t, SHardwareData> m_parameterIds; // by the material's sort key
};

} // namespace zorvex::collada::detail
