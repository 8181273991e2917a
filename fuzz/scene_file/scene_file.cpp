// Loads arbitrary bytes as a scene file into a fresh scene manager, draws
// one frame of what was created and writes the scene back out.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "CountingWriteFile.h"
#include "FuzzVideoDriver.h"

#include "zorvex/io/CFileSystem.h"
#include "zorvex/io/IReadFile.h"
#include "zorvex/io/IWriteFile.h"
#include "zorvex/scene/CSceneManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static boost::intrusive_ptr<zorvex::io::IFileSystem> files(new zorvex::io::CFileSystem());
    std::vector<std::uint8_t> bytes(data, data + size);
    zorvex::io::IReadFile* file = files->createMemoryReadFile(bytes.empty() ? nullptr : bytes.data(),
                                                              std::int32_t(bytes.size()), "scene.zov", false);
    auto* manager = new zorvex::scene::CSceneManager(fuzzsupport::VideoDriver(), files);
    if (file) {
        manager->loadScene(file);
        file->drop();
    }
    manager->drawAll();
    fuzzsupport::CountingWriteFile* out = new fuzzsupport::CountingWriteFile();
    manager->saveScene(out);
    out->drop();
    manager->drop();
    fuzzsupport::ForgetInput();
    return 0;
}
