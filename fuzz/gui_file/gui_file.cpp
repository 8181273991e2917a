// Reads arbitrary bytes as a GUI file into an environment on a null driver,
// draws the tree, saves it into memory and loads that into a fresh
// environment, which is drawn as well.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/engine/MemoryWriteFile.h"
#include "zorvex/gui/CGUIEnvironment.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/video/CNullDriver.h"
#include "zorvex/video/CTextureManager.h"

namespace {

struct Setup {
    boost::intrusive_ptr<zorvex::io::IFileSystem> fileSystem{new zorvex::io::CFileSystem()};
    boost::intrusive_ptr<zorvex::video::CNullDriver> driver{
        new zorvex::video::CNullDriver(nullptr, zorvex::core::dimension2d<zorvex::s32>(320, 240)), false};
    Setup() { driver->getTextureManager()->setFileSystem(fileSystem.get()); }
};

// Loads the bytes into a fresh environment and draws it; the environment is
// returned holding its reference.
zorvex::gui::CGUIEnvironment* loadAndDraw(Setup& setup, const std::uint8_t* data, std::size_t size) {
    auto* environment = new zorvex::gui::CGUIEnvironment(setup.fileSystem, setup.driver.get(), nullptr);
    std::vector<std::uint8_t> bytes(data, data + size);
    zorvex::io::IReadFile* file = setup.fileSystem->createMemoryReadFile(
        bytes.data(), static_cast<std::int32_t>(bytes.size()), "gui.xml", false);
    if (file) {
        environment->loadGUI(file, nullptr);
        file->drop();
    }
    environment->drawAll();
    return environment;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Setup setup;
    zorvex::gui::CGUIEnvironment* first = loadAndDraw(setup, data, size);
    auto* saved = new testsupport::MemoryWriteFile();
    first->saveGUI(saved, nullptr);
    static_cast<zorvex::gui::IGUIEnvironment*>(first)->drop();

    zorvex::gui::CGUIEnvironment* second = loadAndDraw(setup, saved->bytes.data(), saved->bytes.size());
    saved->drop();
    static_cast<zorvex::gui::IGUIEnvironment*>(second)->drop();
    setup.driver->getTextureManager()->removeTextures(true);
    return 0;
}
