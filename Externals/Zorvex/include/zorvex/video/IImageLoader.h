#pragma once
// Image file loaders: every format has one loader object, which decodes a
// whole file into a CImage and, for texture files (DDS, PVR/BTEX), can also
// describe the texture from the header and stream the data into it.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/zorvexTypes.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/STextureDesc.h"

namespace zorvex::io {
class IReadFile;
}

namespace zorvex::video {

class ITexture;

class IImageLoader : public IReferenceCounted {
public:
    ~IImageLoader() override = default;

    // The name carries one of the loader's extensions.
    virtual bool isLoadableExtension(const char* fileName) const = 0;
    // Probes the content; may move the file position (the caller restores it).
    virtual bool isLoadableFile(io::IReadFile* file) const = 0;
    // The whole image, null on failure.
    virtual boost::intrusive_ptr<CImage> loadImage(io::IReadFile* file) const = 0;

    virtual bool hasTextureLoadInterface() const { return false; }
    virtual bool loadTextureHeader(io::IReadFile* file, STextureDesc& desc) const {
        (void)file;
        (void)desc;
        return false;
    }
    // desc: what lands in the texture; fileDesc: null for a full load, else
    // the header's description of the whole file; keptMipCount: levels below
    // the top that a reduced texture keeps (0xFFFFFFFF for a full load).
    virtual bool loadTextureData(io::IReadFile* file, const boost::intrusive_ptr<ITexture>& texture,
                                 const STextureDesc& desc, const STextureDesc* fileDesc, u32 keptMipCount) const {
        (void)file;
        (void)texture;
        (void)desc;
        (void)fileDesc;
        (void)keptMipCount;
        return false;
    }
};

// Each returns a new loader holding one reference.
IImageLoader* createImageLoaderBMP();
IImageLoader* createImageLoaderJPG();
IImageLoader* createImageLoaderTGA();
IImageLoader* createImageLoaderPNG();
IImageLoader* createImageLoaderDDS();
IImageLoader* createImageLoaderPVR();

} // namespace zorvex::video
