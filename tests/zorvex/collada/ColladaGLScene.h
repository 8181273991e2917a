#pragma once
// A .bdae scene of the GL tests: the engine's effect files and the scene file
// written into a temporary folder, the scene built from it on the GLSL driver
// (shaders and effects found by name there) and put under a scene manager.
#include <string>

#include <gtest/gtest.h>

#include "GLTestUtil.h"
#include "support/BdaeWriter.h"
#include "support/EngineEffectFiles.h"
#include "support/TestSupport.h"
#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/collada/CResFileManager.h"
#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/opengl/CGLSLShaderManager.h"

namespace colladatest {

class GLScene {
public:
    explicit GLScene(gltest::GLDriverTest::Driver* driver) : m_driver(driver) {
        std::string error;
        EXPECT_TRUE(testsupport::WriteEngineEffectFiles(m_dir.path(), error)) << error;
        m_driver->getGLSLShaderManager()->setFileSystem(m_fileSystem.get(), false);
        m_manager = new zorvex::collada::CResFileManager(m_fileSystem.get(), m_driver->getTextureManager());
    }
    ~GLScene() {
        m_driver->setMaterial(nullptr, 0);
        if (smgr) smgr->drop();
        m_manager->drop();
        m_driver->getGLSLShaderManager()->setFileSystem(nullptr, false);
    }

    // Writes the file and builds its scene under a new scene manager (no
    // root when it cannot be built).
    zorvex::collada::CRootSceneNode* build(const testsupport::BdaeFile& file, const std::string& name) {
        EXPECT_TRUE(testsupport::WriteFile(m_dir.file(name), testsupport::BdaeBytes(file)));
        const std::string cwd = m_fileSystem->getWorkingDirectory();
        m_fileSystem->changeWorkingDirectoryTo(m_dir.path().c_str());
        zorvex::collada::CRootSceneNode* root =
            zorvex::collada::CColladaDatabase::constructSceneFromFile(name.c_str(), m_driver);
        m_fileSystem->changeWorkingDirectoryTo(cwd.c_str());
        if (!root) return nullptr;
        smgr = new zorvex::scene::CSceneManager(m_driver, nullptr);
        smgr->getRootSceneNode()->addChild(root);
        root->drop();
        if (!root->getCameras().empty()) smgr->setActiveCamera(root->getCameras()[0]);
        return root;
    }

    // One frame of the scene over the background (20, 30, 80), read back.
    boost::intrusive_ptr<zorvex::video::CImage> drawFrame() {
        m_driver->beginScene();
        m_driver->setClearColor(zorvex::video::SColor(255, 20, 30, 80));
        m_driver->clearBuffers(0x3);
        smgr->drawAll();
        m_driver->endScene();
        return m_driver->createScreenShot();
    }

    zorvex::scene::CSceneManager* smgr = nullptr;

private:
    gltest::GLDriverTest::Driver* m_driver;
    testsupport::TempDir m_dir;
    boost::intrusive_ptr<zorvex::io::CFileSystem> m_fileSystem{new zorvex::io::CFileSystem()};
    zorvex::collada::CResFileManager* m_manager = nullptr;
};

} // namespace colladatest
