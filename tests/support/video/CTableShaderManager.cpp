/*
 * Supplies table shaders in place of compiled ones. createEmptyShader picks inputs by name and
 * returns the shader unregistered, while addTableShader also registers it. The driver's
 * constructor swaps such a manager in.
 */
#include "CTableShaderManager.h"

#include "zorvex/core/memory.h"

namespace testsupport {

boost::intrusive_ptr<zorvex::video::IShader> CTableShaderManager::createEmptyShader(const char* name)
{
    auto it = m_inputs.find(name ? name : "");
    const STableShaderInputs& inputs = it != m_inputs.end() ? it->second : m_default;
    Created.push_back(name ? name : "");
    return new CTableShader(getNextFreeId(), inputs.Stage0, inputs.Stage1, 0, 0, m_driver);
}

boost::intrusive_ptr<zorvex::video::IShader> CTableShaderManager::addTableShader(const char* name,
                                                                                 const STableShaderInputs& inputs)
{
    boost::intrusive_ptr<zorvex::video::IShader> shader(
        new CTableShader(getNextFreeId(), inputs.Stage0, inputs.Stage1, 0, 0, m_driver));
    // A refused registration gives null, and the local reference then lets go of the shader.
    return addShader(name, shader) ? shader : nullptr;
}

CTableShaderDriver::CTableShaderDriver(zorvex::u32 driverType, const zorvex::core::dimension2d<zorvex::s32>& screenSize,
                                       zorvex::IDevice* device)
    : CRecordingVideoDriver(screenSize, device), m_type(driverType)
{
    // The manager left by the base constructors is deleted first, because overwriting the pointer
    // would leak it.
    delete shaderManager;
    shaderManager = new (zorvex::memory::EMH_DEFAULT) CTableShaderManager();
    shaderManager->init(this, false);
}

} // namespace testsupport
