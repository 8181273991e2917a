#pragma once
// Table shaders registered in a driver's shader manager (so that they have a
// batch baker) and one-technique, one-pass renderers and materials over them.
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "CTableShader.h"
#include "zorvex/video/C2DDriver.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/IShaderManager.h"
#include "zorvex/video/IVideoDriver.h"

namespace testsupport {

// A shader reading the given vertex attributes, registered in the driver's
// shader manager under a unique name.
inline boost::intrusive_ptr<zorvex::video::IShader>
makeShader(zorvex::video::IVideoDriver& driver, const std::vector<zorvex::u16>& attributes,
           const std::vector<SShaderParameterRow>& parameters = {})
{
    static int counter = 0;
    auto* shader = new CTableShader(0, parameters, {}, 0, 0, &driver);
    shader->setVertexAttributes(attributes);
    boost::intrusive_ptr<zorvex::video::IShader> held(shader);
    const std::string name = "batch shader " + std::to_string(++counter);
    driver.getShaderManager()->addShader(name.c_str(), held);
    shader->setId(driver.getShaderManager()->getShaderId(name.c_str()));
    return held;
}

// A one-technique, one-pass renderer over the shader (blending when asked); its id.
inline zorvex::u16 makeRenderer(zorvex::video::IVideoDriver& driver,
                                const boost::intrusive_ptr<zorvex::video::IShader>& shader, bool blend = false)
{
    static int counter = 0;
    zorvex::video::CMaterialRendererManager& m = *driver.getMaterialRendererManager();
    const std::string name = "batch renderer " + std::to_string(++counter);
    zorvex::video::detail::renderpass::SRenderState state;
    state.setBit(20, blend);
    m.beginMaterialRenderer(name.c_str(), true);
    m.beginTechnique("t");
    m.addRenderPass(shader, state);
    m.endTechnique(true, 0);
    return m.endMaterialRenderer();
}

inline boost::intrusive_ptr<zorvex::video::CMaterial> makeMaterial(zorvex::video::IVideoDriver& driver,
                                                                  zorvex::u16 renderer)
{
    return zorvex::video::CMaterial::allocate(driver.getMaterialRendererManager()->getMaterialRenderer(renderer));
}

// The three 2D built-ins as renderers over shaders that read the given
// vertex attributes and sample one texture ("Texture0"): their materials
// batch through a baker.
inline void installBatchable2DBuiltIns(zorvex::video::IVideoDriver& driver, const std::vector<zorvex::u16>& attributes)
{
    using zorvex::video::C2DDriver;
    for (zorvex::u16 index : {C2DDriver::PLAIN_RENDERER, C2DDriver::OPAQUE_RENDERER, C2DDriver::ALPHA_RENDERER}) {
        auto shader = makeShader(driver, attributes,
                                 {{"Texture0", zorvex::video::ESPT_TEXTURE, zorvex::video::ESPVT_SAMPLER2D, 0}});
        driver.getMaterialRendererManager()->setBuiltInId(index, makeRenderer(driver, shader));
    }
}

} // namespace testsupport
