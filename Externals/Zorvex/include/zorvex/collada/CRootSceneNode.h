#pragma once
// What building materials and renderers needs of the root of a collada scene:
// the materials built for it (looked up by record id) and the light-typed
// parameter values it resolves once the scene exists. The scene-node side of
// the root (registries of cameras, lights, particle systems and skinned
// meshes, reference resolution) comes with the collada scene.
#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/stringc.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRenderer.h"

namespace zorvex::collada {

class CRootSceneNode {
public:
    // Kinds of pending light parameters.
    enum E_LIGHT_PARAMETER_KIND : std::uint32_t { ELPK_MATERIAL = 0, ELPK_MATERIAL_RENDERER = 1 };

    struct SPendingLightParameter {
        std::uint32_t kind;
        core::stringc lightReference;
        boost::intrusive_ptr<video::CMaterial> material;         // kind 0
        boost::intrusive_ptr<video::CMaterialRenderer> renderer; // kind 1
        std::uint16_t parameterId;
        std::uint32_t arrayIndex;
    };

    void addLightParameter(const boost::intrusive_ptr<video::CMaterial>& material, std::uint16_t parameterId,
                           std::uint32_t arrayIndex, const char* lightReference);
    void addLightParameter(const boost::intrusive_ptr<video::CMaterialRenderer>& renderer, std::uint16_t parameterId,
                           std::uint32_t arrayIndex, const char* lightReference);
    const std::vector<SPendingLightParameter>& getPendingLightParameters() const { return m_pendingLights; }

    // The cached material named by that record id (a new reference), or null.
    boost::intrusive_ptr<video::CMaterial> findMaterial(const char* id) const;
    void addMaterial(const boost::intrusive_ptr<video::CMaterial>& material) { m_materials.push_back(material); }
    std::uint32_t getMaterialCount() const { return std::uint32_t(m_materials.size()); }

private:
    std::vector<SPendingLightParameter> m_pendingLights;
    std::vector<boost::intrusive_ptr<video::CMaterial>> m_materials;
};

} // namespace zorvex::collada
