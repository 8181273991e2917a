#pragma once
// The interface of meshes deformed by a skeleton (a skin, or a modular set
// of skins). While skinning is on, the deformation itself places the
// vertices in world space, so the buffers are drawn with the identity world
// transform.
#include <cstdint>

#include "zorvex/collada/CColladaMesh.h"

namespace zorvex::collada {

class ISkinnedMesh : public IMesh {
public:
    explicit ISkinnedMesh(const CColladaDatabase& database) : IMesh(database) {}

    // Ends the driver's hold on the dynamic storage of buffer i's positions
    // and normals after it was drawn, and marks the buffer unprepared.
    void onBufferRendered(video::IVideoDriver* driver, std::uint32_t i) override;
    // The driver's world transform: getWorldTransform(absolute).
    void setWorldTransform(video::IVideoDriver* driver, const core::CMatrix4<f32>& absolute) override;

    // Brings buffer i's technique choice and preparation up to date.
    virtual void refreshBuffer(std::uint32_t i) = 0;
    // Deforms buffer i (CPU skinning) or binds the skeleton data to its material.
    virtual void skinBuffer(std::uint32_t i) = 0;
    // Whether any buffer is skinned on the CPU.
    virtual bool hasCpuSkinning() = 0;
    virtual void setSkinningEnabled(bool enable) { m_skinningEnabled = enable; }
    // Identity while skinning is on or buffer 0 is prepared, else absolute.
    virtual core::CMatrix4<f32> getWorldTransform(const core::CMatrix4<f32>& absolute) const;

    bool isSkinningEnabled() const { return m_skinningEnabled; }
    // True when the buffers are drawn with the identity world transform.
    bool drawsInWorldSpace() const { return m_skinningEnabled || isBufferPrepared(0); }

protected:
    bool m_skinningEnabled = true;
};

} // namespace zorvex::collada
