// Every pass of the engine's effect libraries links on the GL driver, and
// every uniform of its program resolves to a semantic the effects bind:
// textures (2), the diffuse colour (6) and the world-view-projection matrix (40).
#include <set>
#include <string>

#include "GLTestUtil.h"
#include "support/engine/RecordingLogger.h"
#include "support/EngineEffectFiles.h"
#include "support/TestSupport.h"
#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/collada/CResFileManager.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/video/CMaterialRenderer.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/IShader.h"
#include "zorvex/video/opengl/CGLSLShaderManager.h"

using gltest::GLDriverTest;

TEST_F(GLDriverTest, EveryEngineEffectPassLinks) {
    const testsupport::EngineEffectFiles files = testsupport::MakeEngineEffectFiles();
    std::set<zorvex::u16> semantics;
    int programs = 0;
    for (const testsupport::BdaeFile* file : {&files.defaultEffects, &files.shadowVolume}) {
        for (const testsupport::BdaeEffect& effect : file->effects) {
            for (const testsupport::BdaeTechnique& technique : effect.gles2Techniques) {
                for (const testsupport::BdaePass& pass : technique.passes) {
                    SCOPED_TRACE(effect.id + " / " + technique.name + " / " + pass.vertexShader + " + " + pass.fragmentShader);
                    ASSERT_TRUE(files.shaders.count(pass.vertexShader));
                    ASSERT_TRUE(files.shaders.count(pass.fragmentShader));
                    const std::string name = pass.vertexShader + "+" + pass.fragmentShader;
                    auto shader = driver->getGLSLShaderManager()->createShaderFromSource(
                        name.c_str(), files.shaders.at(pass.vertexShader).c_str(),
                        files.shaders.at(pass.fragmentShader).c_str());
                    ASSERT_TRUE(shader);
                    ++programs;
                    for (zorvex::u8 stage = 0; stage < 2; ++stage) {
                        const auto& group = shader->getParameterGroup(stage);
                        for (zorvex::u16 i = 0; i < group.Count; ++i) {
                            const zorvex::u16 semantic = group.Definitions[i].Semantic;
                            EXPECT_TRUE(semantic == 2 || semantic == 6 || semantic == 40)
                                << group.Definitions[i].Name.c_str() << " -> " << semantic;
                            semantics.insert(semantic);
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(programs, 30);
    EXPECT_EQ(semantics, (std::set<zorvex::u16>{2, 6, 40}));
}

// Every built-in effect of "DefaultEffects.bdae" becomes a valid renderer of
// its own name through the database on the GL driver, with its techniques.
TEST_F(GLDriverTest, EveryBuiltInEffectBuildsThroughTheDatabase) {
    testsupport::TempDir dir;
    std::string error;
    ASSERT_TRUE(testsupport::WriteEngineEffectFiles(dir.path(), error)) << error;
    boost::intrusive_ptr<zorvex::io::CFileSystem> fileSystem(new zorvex::io::CFileSystem());
    auto* shaders = driver->getGLSLShaderManager();
    shaders->setFileSystem(fileSystem.get(), false);
    auto* manager = new zorvex::collada::CResFileManager(fileSystem.get(), driver->getTextureManager());
    {
        const zorvex::collada::CColladaDatabase db(dir.file("DefaultEffects.bdae").c_str(), nullptr);
        ASSERT_TRUE(db);
        // Shader files are named relative to the effect library.
        const std::string cwd = fileSystem->getWorkingDirectory();
        fileSystem->changeWorkingDirectoryTo(dir.path().c_str());
        int built = 0;
        // Every bind of every pass finds its uniform in the linked program.
        testsupport::RecordingLogger log;
        for (int i = 0; i < 17; ++i) {
            if (i == 5) continue; // the placeholder, never loaded
            const char* name = testsupport::kBuiltInEffectNames[i];
            SCOPED_TRACE(name);
            const auto renderer = db.constructEffect(driver, name);
            ASSERT_TRUE(renderer);
            EXPECT_STREQ(renderer->getName(), name);
            EXPECT_GE(renderer->getTechniqueCount(), 2);
            for (zorvex::u8 t = 0; t < renderer->getTechniqueCount(); ++t)
                for (zorvex::u8 p = 0; p < renderer->getTechnique(t).PassCount; ++p)
                    EXPECT_TRUE(renderer->getPass(t, p).Shader && renderer->getPass(t, p).Shader->isValid());
            ++built;
        }
        fileSystem->changeWorkingDirectoryTo(cwd.c_str());
        EXPECT_EQ(built, 16);
        for (const auto& entry : log.entries)
            EXPECT_LT(entry.level, zorvex::ELL_ERROR) << entry.text;
        // An unknown effect falls back to the pink wire frame.
        const auto pink = db.constructEffect(driver, "no such effect");
        ASSERT_TRUE(pink);
        EXPECT_STREQ(pink->getName(), "Material PinkWireFrame");
        EXPECT_EQ(db.constructEffect(driver, "another missing one"), pink);
    }
    manager->drop();
    shaders->setFileSystem(nullptr, false);
    // The renderers and their programs go with the driver, which releases
    // them while it is whole.
}

// The manager's built-in renderers: all from "./DefaultEffects.bdae" with
// technique 1 available, and the pink wire frame in every slot without it.
TEST_F(GLDriverTest, BuiltInRenderersLoadFromTheDefaultEffects) {
    testsupport::TempDir dir;
    boost::intrusive_ptr<zorvex::io::CFileSystem> fileSystem(new zorvex::io::CFileSystem());
    auto* shaders = driver->getGLSLShaderManager();
    shaders->setFileSystem(fileSystem.get(), false);
    auto* manager = new zorvex::collada::CResFileManager(fileSystem.get(), driver->getTextureManager());
    const std::string cwd = fileSystem->getWorkingDirectory();
    fileSystem->changeWorkingDirectoryTo(dir.path().c_str());
    auto& renderers = *driver->getMaterialRendererManager();
    {
        // No file: the loader's fallback fills every slot but the placeholder.
        const zorvex::u16 pink = renderers.getBuiltInMaterialRendererID(7);
        ASSERT_NE(pink, 0xFFFF);
        EXPECT_STREQ(renderers.getMaterialRendererName(pink), "Material PinkWireFrame");
        for (zorvex::u16 i = 0; i < 17; ++i)
            EXPECT_EQ(renderers.getBuiltInId(i), i == 5 ? 0xFFFF : pink) << i;
        EXPECT_TRUE(renderers.createMaterialInstance(7));
        ASSERT_TRUE(renderers.removeMaterialRenderer(pink, true));
        for (zorvex::u16 i = 0; i < 17; ++i) EXPECT_EQ(renderers.getBuiltInId(i), 0xFFFF) << i;
    }
    std::string error;
    ASSERT_TRUE(testsupport::WriteEngineEffectFiles(dir.path(), error)) << error;
    for (zorvex::u16 i = 0; i < 17; ++i) {
        const char* name = testsupport::kBuiltInEffectNames[i];
        SCOPED_TRACE(name);
        const zorvex::u16 id = renderers.getBuiltInMaterialRendererID(i);
        if (i == 5) {
            EXPECT_EQ(id, 0xFFFF);
            continue;
        }
        ASSERT_NE(id, 0xFFFF);
        EXPECT_STREQ(renderers.getMaterialRendererName(id), name);
        EXPECT_TRUE(renderers.createMaterialInstance(i, 1));
    }
    // The texture-commit renderer has one technique per texture type.
    for (zorvex::u8 type = 0; type < 4; ++type) EXPECT_TRUE(renderers.createMaterialInstance(16, type));
    fileSystem->changeWorkingDirectoryTo(cwd.c_str());
    manager->drop();
    shaders->setFileSystem(nullptr, false);
    renderers.removeUnusedMaterialRenderers(true);
    shaders->removeAllShaders(true);
}
