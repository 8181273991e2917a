// Names as data files give them, looked up through the file system: a
// mounted zip archive (names as stored), a folder archive (names confined to
// its folder, case ignored), archives nested in archives
// ("outer.zip/inner.zip/x.txt") and the disk. Every line of the input is one
// name; names that climb out of the resource tree only reach the folder
// archive, which must refuse them itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "FuzzLines.h"
#include "support/TestSupport.h"
#include "support/ZipWriter.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/io/CUnZipReader.h"

using namespace zorvex;

namespace {

struct Tree {
    testsupport::TempDir dir;
    boost::intrusive_ptr<io::CFileSystem> files{new io::CFileSystem()};
    io::CUnZipReader* folder = nullptr;

    Tree() {
        testsupport::WriteFile(dir.file("Data/Readme.TXT"), std::string("hello"));
        testsupport::WriteFile(dir.file("Data/Sub/Deep.txt"), std::string("deep"));
        const std::vector<std::uint8_t> inner =
            testsupport::ZipWriter().addStored("x.txt", "inner").addDeflated("y.txt", "deflated member text").bytes();
        testsupport::ZipWriter().addStored("inner.zip", inner).addStored("Sub/a.txt", "a").writeTo(
            dir.file("outer.zip"));
        // Relative disk names stay inside the fixture folder.
        files->changeWorkingDirectoryTo(dir.path().c_str());
        files->addZipFileArchive("outer.zip", true, false);
        files->addUnZipFileArchive("Data");
        folder = new io::CUnZipReader(files.get(), dir.file("Data").c_str(), true, true);
    }
};

void readSome(io::IReadFile* file) {
    if (!file) return;
    char buffer[256];
    for (int i = 0; i < 16 && file->read(buffer, sizeof(buffer)) > 0; ++i) {
    }
    file->drop();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    static Tree* const tree = new Tree();
    fuzzsupport::ForEachLine(data, size, [](const std::string& name) {
        readSome(tree->folder->openFile(name.c_str()));
        if (!io::isResourceTreePath(name.c_str())) return;
        tree->files->existFile(name.c_str());
        readSome(tree->files->createAndOpenFile(name.c_str()));
    });
    return 0;
}
