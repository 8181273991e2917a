/*
 * Lets image loaders and writers run on byte vectors in memory instead of files on disk. Input
 * bytes are wrapped in a read file for a loader, whose image can then be flattened to bytes for
 * comparison; output is gathered in a vector that can be made to run full.
 */
#pragma once
// In-memory files for the loader and writer tests.
#include <boost/intrusive_ptr.hpp>

#include <string>
#include <vector>

#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/io/IWriteFile.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/IImageLoader.h"
#include "zorvex/video/IImageWriter.h"

namespace imagetest {

using Bytes = std::vector<zorvex::u8>;

// A read file over a copy of `bytes`, dropped with the object.
class ReadFile {
public:
    explicit ReadFile(const Bytes& bytes, const char* name = "test.img")
        : m_bytes(bytes), m_file(new zorvex::io::CMemoryReadFile(m_bytes.data(), static_cast<int>(m_bytes.size()), name, false)) {}
    ~ReadFile() { m_file->drop(); }
    // The pointer is valid for as long as this object lives.
    zorvex::io::IReadFile* get() const { return m_file; }

private:
    Bytes m_bytes;
    zorvex::io::IReadFile* m_file;
};

// Collects written bytes; `limit` makes writes past it come up short.
class MemoryWriteFile : public zorvex::io::IWriteFile {
public:
    explicit MemoryWriteFile(size_t limit = static_cast<size_t>(-1)) : m_limit(limit) {}
    // Stores what fits and returns that count. With a limit of 10 and 8 bytes held, a write of 4
    // stores 2 and returns 2.
    std::int32_t write(const void* buffer, std::uint32_t count) override {
        const size_t room = m_limit > data.size() ? m_limit - data.size() : 0;
        const size_t n = count < room ? count : room;
        data.insert(data.end(), static_cast<const zorvex::u8*>(buffer), static_cast<const zorvex::u8*>(buffer) + n);
        return static_cast<std::int32_t>(n);
    }
    void flush() override {}
    // Seeking fails, so output has to be written front to back.
    bool seek(std::int32_t, bool) override { return false; }
    std::int32_t getPos() const override { return static_cast<std::int32_t>(data.size()); }
    const char* getFileName() const override { return "<memory>"; }
    const char* getFullPath() const override { return "<memory>"; }
    Bytes data;

private:
    size_t m_limit;
};

// Deleter for smart pointers to objects that are released with drop() instead of delete.
template <class T>
struct Dropper {
    void operator()(T* p) const { p->drop(); }
};

inline boost::intrusive_ptr<zorvex::video::CImage> load(zorvex::video::IImageLoader* loader, const Bytes& bytes,
                                                        const char* name = "test.img") {
    // The file is gone when the function returns, so the image must not depend on it.
    ReadFile file(bytes, name);
    return loader->loadImage(file.get());
}

// Copies the base level with any row padding. The image must not be null.
inline Bytes pixelsOf(const boost::intrusive_ptr<zorvex::video::CImage>& img) {
    return Bytes(img->getData(), img->getData() + static_cast<size_t>(img->getPitch()) * img->getHeight());
}

} // namespace imagetest
