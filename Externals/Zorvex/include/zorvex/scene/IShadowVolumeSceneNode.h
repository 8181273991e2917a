#pragma once
// The base of stencil shadow-volume nodes, and the material all of them draw
// their volumes with: made once from the effect "ShadowVolume" of the file
// "ShadowVolume.bdae" when the first node is created, with the ids of its
// five techniques, and released when the last node goes.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/CMatrix4.h"
#include "zorvex/core/zorvexTypes.h"
#include "zorvex/scene/IMesh.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/video/CMaterial.h"

namespace zorvex::video {
class IVideoDriver;
}

namespace zorvex::scene {

class IShadowVolumeSceneNode : public ISceneNode
{
public:
    // The techniques of the shared material, in the order of their ids.
    enum E_SHADOW_VOLUME_TECHNIQUE : u8
    {
        ESVT_DEPTH_PASS_FIRST_PASS = 0,
        ESVT_DEPTH_PASS_SECOND_PASS,
        ESVT_DEPTH_FAIL_FIRST_PASS,
        ESVT_DEPTH_FAIL_SECOND_PASS,
        ESVT_DRAW_SHADOW_ZONE,
        ESVT_COUNT
    };
    static const char* const TechniqueNames[ESVT_COUNT];

    explicit IShadowVolumeSceneNode(s32 id = -1) : ISceneNode(id) {}

    // Holds the mesh whose shadow is cast (may be null); the next update
    // copies its vertices and recomputes its silhouettes.
    virtual void setShadowMesh(const boost::intrusive_ptr<IMesh>& mesh) = 0;
    // Rebuilds every volume for the current lights.
    virtual void updateShadowVolumes() = 0;
    // Reserved; shadow nodes answer 0.
    virtual s32 getShadowVolumeQuery() const = 0;
    // Writes the volumes to a file of that name; the byte count written, 0
    // when nothing was. The matrix places the volumes when the node has no
    // parent.
    virtual u32 saveShadowVolume(const char* fileName, bool save, const core::CMatrix4<f32>* matrix) = 0;

    // Registration draws the first stencil pass and, unless this is set, the second.
    bool getRegisterFirstPassOnly() const { return registerFirstPassOnly != 0; }
    void setRegisterFirstPassOnly(bool on) { registerFirstPassOnly = on ? 1 : 0; }

    // Every shadow-volume node calls acquire at the end of its constructor
    // and release in its destructor.
    static void acquireShadowVolumeMaterial(video::IVideoDriver* driver);
    static void releaseShadowVolumeMaterial();
    // Null while no node exists.
    static const boost::intrusive_ptr<video::CMaterial>& getShadowVolumeMaterial();
    // A technique id of the shared material; 255 until resolved or when the
    // renderer lacks it. Ids keep their last values after the material goes.
    static u8 getShadowVolumeTechnique(E_SHADOW_VOLUME_TECHNIQUE technique);
    static u32 getShadowVolumeMaterialUsers();

protected:
    u8 registerFirstPassOnly = 0;
};

} // namespace zorvex::scene
