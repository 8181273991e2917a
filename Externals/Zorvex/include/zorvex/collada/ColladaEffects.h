#pragma once
// Effects of a .bdae file as material renderers and material records as
// materials: two profiles (the null driver's and GLES2), render states,
// shader-input binds, parameters with their defaults and material values.
// Builds hold the resource-loading lock, so the renderer manager's single
// build slot is never shared between threads.
#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/collada/CColladaFactory.h"
#include "zorvex/video/opengl/SRenderState.h"

namespace zorvex::video {
class IShader;
class IShaderManager;
} // namespace zorvex::video

namespace zorvex::collada {

// The null driver's profile: pass shaders are placeholders named "0", "1",
// ... from one counter over the whole run; binds name semantic codes.
struct SProfileNullTraits {
    using Pass = SPassNull;
    using Bind = SBindNull;
    static RecordView<SProfile<SPassNull>> getProfile(const RecordView<SEffect>& effect);
    static boost::intrusive_ptr<video::IShader> createShader(video::IShaderManager* manager,
                                                             const RecordView<SPassNull>& pass);
    // The shader input a bind names in a stage; 0xFFFF when none.
    static std::uint16_t findInput(const video::IShader* shader, const RecordView<SBindNull>& bind, std::uint8_t stage);
    // The bind's name in messages ("unknown" for a code outside the table).
    static const char* getBindName(const RecordView<SBindNull>& bind);
    // The counter's next value.
    static std::int32_t peekShaderCounter();
};

// The GLES2 profile: pass shaders come from the GLSL shader manager under
// the key made of the pass's four shader texts (another manager gives the
// shader registered under the key, else a new one of its kind registered
// under it); binds name shader inputs.
struct SProfileGLES2Traits {
    using Pass = SPassGLES2;
    using Bind = SBindGLES2;
    static RecordView<SProfile<SPassGLES2>> getProfile(const RecordView<SEffect>& effect);
    static boost::intrusive_ptr<video::IShader> createShader(video::IShaderManager* manager,
                                                             const RecordView<SPassGLES2>& pass);
    static std::uint16_t findInput(const video::IShader* shader, const RecordView<SBindGLES2>& bind,
                                   std::uint8_t stage);
    static const char* getBindName(const RecordView<SBindGLES2>& bind);
    // The key of a pass's shader: its four texts one after another.
    static core::stringc getShaderKey(const RecordView<SPassGLES2>& pass);
};

// The engine render state of a pass's render-state block.
video::detail::renderpass::SRenderState convertRenderStates(const SRenderStatesGLES& states);

// The renderer of a list of effects under the profile of the driver type
// (0: null profile; bits 3-4: GLES2; any other type: none).
boost::intrusive_ptr<video::CMaterialRenderer> createMaterialRendererForDriver(const CColladaDatabase& database,
                                                                               video::IVideoDriver* driver,
                                                                               const char* name,
                                                                               const SEffectList& effects,
                                                                               CRootSceneNode* root);
template <class Traits>
boost::intrusive_ptr<video::CMaterialRenderer> createMaterialRendererForProfile(const CColladaDatabase& database,
                                                                                video::IVideoDriver* driver,
                                                                                const char* name,
                                                                                const SEffectList& effects,
                                                                                CRootSceneNode* root);

// Writes one renderer parameter's default from an effect parameter of the
// database's file; false when it was skipped.
bool setRendererParameterDefault(const CColladaDatabase& database,
                                 const boost::intrusive_ptr<video::CMaterialRenderer>& renderer,
                                 std::uint16_t parameterId, const RecordView<SParameter>& parameter,
                                 CRootSceneNode* root);
// A material of the renderer named by the record's id, with the record's settings.
boost::intrusive_ptr<video::CMaterial> createMaterialFromRecord(const CColladaDatabase& database,
                                                                const boost::intrusive_ptr<video::CMaterialRenderer>& renderer,
                                                                const RecordView<SMaterial>& material,
                                                                CRootSceneNode* root);

// The "NULL" renderer of the null driver (built on first use).
boost::intrusive_ptr<video::CMaterialRenderer> getNullMaterialRenderer(video::IVideoDriver* driver);

} // namespace zorvex::collada
