#pragma once
// Shared set-up of the collada tests: a file system, a recording driver with
// its texture manager, a recording logger and a resource-file manager, and a
// temporary folder the tests write their .bdae files into.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "CRecordingVideoDriver.h"
#include "CTableShaderManager.h"
#include "support/BdaeWriter.h"
#include "support/ImageFileWriters.h"
#include "support/TestSupport.h"
#include "support/engine/RecordingLogger.h"
#include "zorvex/collada/CResFileManager.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRenderer.h"
#include "zorvex/video/CTextureManager.h"

namespace colladatest {

// The shader inputs of the engine's effect programs, for table shader drivers.
inline const testsupport::STableShaderInputs kEngineShaderInputs{
    {{"WorldViewProjectionMatrix", zorvex::video::ESPT_CONSTANT, zorvex::video::ESPVT_FLOAT4X4},
     {"DiffuseColor", zorvex::video::ESPT_CONSTANT, zorvex::video::ESPVT_FLOAT4},
     {"Texture0", zorvex::video::ESPT_TEXTURE, zorvex::video::ESPVT_SAMPLER2D, 0},
     {"Texture1", zorvex::video::ESPT_TEXTURE, zorvex::video::ESPVT_SAMPLER2D, 1}},
    {}};

// A material of a one-pass renderer whose shader (a table shader of that id)
// reads the vertex attributes of the mask.
inline boost::intrusive_ptr<zorvex::video::CMaterial> AttributeMaterial(zorvex::video::IVideoDriver* driver,
                                                                        zorvex::u32 mask, zorvex::u16 shaderId = 1) {
    boost::intrusive_ptr<testsupport::CTableShader> shader(new testsupport::CTableShader(shaderId, {}));
    std::vector<zorvex::u16> attributes;
    for (zorvex::u16 a = 0; a < 32; ++a)
        if (mask & (1u << a)) attributes.push_back(a);
    shader->setVertexAttributes(attributes);
    zorvex::video::CMaterialRenderer::SPassDesc pass;
    pass.Shader = shader;
    zorvex::video::CMaterialRenderer::STechniqueDesc technique;
    technique.Name = "main";
    technique.PassCount = 1;
    technique.Passes = &pass;
    return zorvex::video::CMaterial::allocate(zorvex::video::CMaterialRenderer::allocate(
        driver, 903, "attribute reader", &technique, 1, 0, nullptr, 0, 0, nullptr));
}

struct ManagerFixture : ::testing::Test {
    testsupport::TempDir dir;
    boost::intrusive_ptr<zorvex::io::CFileSystem> fileSystem{new zorvex::io::CFileSystem()};
    boost::intrusive_ptr<testsupport::CRecordingVideoDriver> driver{new testsupport::CRecordingVideoDriver(), false};
    testsupport::RecordingLogger logger;
    zorvex::collada::CResFileManager* manager = nullptr;

    ManagerFixture() {
        driver->getTextureManager()->setFileSystem(fileSystem.get());
        manager = new zorvex::collada::CResFileManager(fileSystem.get(), driver->getTextureManager());
    }
    ~ManagerFixture() override {
        manager->drop();
        driver->getTextureManager()->setFileSystem(nullptr);
    }

    std::string write(const std::string& name, const testsupport::BdaeFile& file,
                      const testsupport::BdaeOptions& options = {}) {
        EXPECT_TRUE(testsupport::WriteFile(dir.file(name), testsupport::BdaeBytes(file, options)));
        return dir.file(name);
    }
    std::string writeBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        EXPECT_TRUE(testsupport::WriteFile(dir.file(name), bytes));
        return dir.file(name);
    }
    // A 2 x 2 BMP texture file in the folder.
    void writeTexture(const std::string& name) {
        testsupport::BmpFile bmp;
        bmp.width = 2;
        bmp.height = 2;
        bmp.bitsPerPixel = 24;
        bmp.data = {10, 20, 30, 40, 50, 60, 0, 0, 70, 80, 90, 100, 110, 120, 0, 0};
        ASSERT_TRUE(testsupport::WriteFile(dir.file(name), testsupport::WriteBmp(bmp)));
    }
    std::size_t countLevel(int level) const {
        std::size_t n = 0;
        for (const auto& e : logger.entries) n += e.level == level;
        return n;
    }
};

} // namespace colladatest
