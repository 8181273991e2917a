/*
 * Declares a class for each file format and direction, with inline helpers for reading and writing
 * exact byte counts. Loaders test a file by name or by leading content, and loadImage turns it
 * into a reference-counted CImage. DDS and PVR also offer a two-step texture route, in which
 * loadTextureHeader describes the texture and loadTextureData fills one that already exists.
 * Writers pair an extension test with writeImage. None of the classes declares data members, so
 * what passes between calls is the file and the caller's arguments.
 */
#pragma once
// The loader and writer classes of every image file format.
#include "zorvex/io/IReadFile.h"
#include "zorvex/io/IWriteFile.h"
#include "zorvex/video/IImageLoader.h"
#include "zorvex/video/IImageWriter.h"
#include "zorvex/video/ITextureDataInfo.h"

namespace zorvex::video {

class CImageLoaderTGA : public IImageLoader {
public:
    bool isLoadableExtension(const char* fileName) const override;
    bool isLoadableFile(io::IReadFile* file) const override;
    boost::intrusive_ptr<CImage> loadImage(io::IReadFile* file) const override;
};

class CImageWriterTGA : public IImageWriter {
public:
    bool isWritableExtension(const char* fileName) const override;
    bool writeImage(io::IWriteFile* file, const boost::intrusive_ptr<CImage>& image, u32 param) const override;
};

class CImageLoaderBMP : public IImageLoader {
public:
    bool isLoadableExtension(const char* fileName) const override;
    bool isLoadableFile(io::IReadFile* file) const override;
    boost::intrusive_ptr<CImage> loadImage(io::IReadFile* file) const override;
};

// The content test and loadImage each seek for themselves, so neither depends on where the other
// left the file.
class CImageLoaderJPG : public IImageLoader {
public:
    bool isLoadableExtension(const char* fileName) const override;
    bool isLoadableFile(io::IReadFile* file) const override;
    boost::intrusive_ptr<CImage> loadImage(io::IReadFile* file) const override;
};

class CImageWriterJPG : public IImageWriter {
public:
    bool isWritableExtension(const char* fileName) const override;
    // For JPEG, param is the quality, with 0 standing for the default. False can also come after
    // part of the file has been written.
    bool writeImage(io::IWriteFile* file, const boost::intrusive_ptr<CImage>& image, u32 param) const override;
};

class CImageLoaderPng : public IImageLoader {
public:
    bool isLoadableExtension(const char* fileName) const override;
    bool isLoadableFile(io::IReadFile* file) const override;
    boost::intrusive_ptr<CImage> loadImage(io::IReadFile* file) const override;
};

class CImageWriterPNG : public IImageWriter {
public:
    bool isWritableExtension(const char* fileName) const override;
    bool writeImage(io::IWriteFile* file, const boost::intrusive_ptr<CImage>& image, u32 param) const override;
};

// loadImage accepts fewer layouts than the texture route, so a file refused there may still load
// as a texture.
class CImageLoaderDDS : public IImageLoader {
public:
    bool isLoadableExtension(const char* fileName) const override;
    bool isLoadableFile(io::IReadFile* file) const override;
    boost::intrusive_ptr<CImage> loadImage(io::IReadFile* file) const override;
    bool hasTextureLoadInterface() const override { return true; }
    bool loadTextureHeader(io::IReadFile* file, STextureDesc& desc) const override;
    // desc should come from loadTextureHeader on the same file, because its pixel format is
    // compared with that of the texture.
    bool loadTextureData(io::IReadFile* file, const boost::intrusive_ptr<ITexture>& texture,
                         const STextureDesc& desc, const STextureDesc* fileDesc, u32 keptMipCount) const override;
};

class CImageLoaderPVR : public IImageLoader {
public:
    bool isLoadableExtension(const char* fileName) const override;
    bool isLoadableFile(io::IReadFile* file) const override;
    boost::intrusive_ptr<CImage> loadImage(io::IReadFile* file) const override;
    bool hasTextureLoadInterface() const override { return true; }
    bool loadTextureHeader(io::IReadFile* file, STextureDesc& desc) const override;
    bool loadTextureData(io::IReadFile* file, const boost::intrusive_ptr<ITexture>& texture,
                         const STextureDesc& desc, const STextureDesc* fileDesc, u32 keptMipCount) const override;
};

namespace detail {
// Reads exactly `size` bytes; false on a short read.
inline bool readExact(io::IReadFile* file, void* buffer, u32 size) {
    // A size of 0 succeeds without touching the file. A failed read and a short one look the same
    // to the caller, and the bytes already read are not put back.
    return size == 0 || file->read(buffer, size) == static_cast<s32>(size);
}
inline bool writeExact(io::IWriteFile* file, const void* buffer, u32 size) {
    // Success for 0 bytes matters to the JPEG writer, whose last flush may find its buffer empty.
    return size == 0 || file->write(buffer, size) == static_cast<s32>(size);
}
// Gives an empty string for a null file, so the result can go into a log message without a check.
inline const char* fileName(io::IReadFile* file) { return file ? file->getFileName() : ""; }
} // namespace detail

} // namespace zorvex::video
