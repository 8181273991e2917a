// Every pass of the engine's effect libraries links on the GL driver, and
// every uniform of its program resolves to a semantic the effects bind:
// textures (2), the diffuse colour (6) and the world-view-projection matrix (40).
#include <set>
#include <string>

#include "GLTestUtil.h"
#include "support/EngineEffectFiles.h"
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
