#pragma once
// Shader managers and a driver for tests of code that builds renderers from
// effect files: a null shader manager whose new shaders are table shaders
// (inputs chosen per shader name, or a default set), and a recording driver
// that reports the desktop GLSL driver type (16) over such a manager.
#include <map>
#include <string>
#include <vector>

#include "CRecordingVideoDriver.h"
#include "CTableShader.h"
#include "zorvex/video/CNullShaderManager.h"

namespace testsupport {

struct STableShaderInputs
{
    std::vector<SShaderParameterRow> Stage0, Stage1;
};

class CTableShaderManager : public zorvex::video::CNullShaderManager
{
public:
    void setInputs(const std::string& name, const STableShaderInputs& inputs) { m_inputs[name] = inputs; }
    void setDefaultInputs(const STableShaderInputs& inputs) { m_default = inputs; }
    // A table shader with the inputs of its name (the default set otherwise).
    boost::intrusive_ptr<zorvex::video::IShader> createEmptyShader(const char* name) override;
    // Registers a table shader under the name.
    boost::intrusive_ptr<zorvex::video::IShader> addTableShader(const char* name, const STableShaderInputs& inputs);

    // Names of the shaders made by createEmptyShader, in order.
    std::vector<std::string> Created;

private:
    std::map<std::string, STableShaderInputs> m_inputs;
    STableShaderInputs m_default;
};

// A recording driver of the given type over a table shader manager.
class CTableShaderDriver : public CRecordingVideoDriver
{
public:
    explicit CTableShaderDriver(zorvex::u32 driverType = 16,
                                const zorvex::core::dimension2d<zorvex::s32>& screenSize =
                                    zorvex::core::dimension2d<zorvex::s32>(800, 600),
                                zorvex::IDevice* device = nullptr);
    zorvex::u32 getDriverType() const override { return m_type; }
    CTableShaderManager& getTableShaders() { return *static_cast<CTableShaderManager*>(getShaderManager()); }

private:
    zorvex::u32 m_type;
};

} // namespace testsupport
