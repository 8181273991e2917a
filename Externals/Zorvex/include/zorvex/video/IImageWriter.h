#pragma once
// Image file writers (JPEG, PNG, TGA): encode a CImage into an open file.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/zorvexTypes.h"
#include "zorvex/video/CImage.h"

namespace zorvex::io {
class IWriteFile;
}

namespace zorvex::video {

class IImageWriter : public IReferenceCounted {
public:
    ~IImageWriter() override = default;

    virtual bool isWritableExtension(const char* fileName) const = 0;
    // param is the JPEG quality (0 means 75); the other writers ignore it.
    virtual bool writeImage(io::IWriteFile* file, const boost::intrusive_ptr<CImage>& image, u32 param) const = 0;
};

// Each returns a new writer holding one reference.
IImageWriter* createImageWriterJPG();
IImageWriter* createImageWriterPNG();
IImageWriter* createImageWriterTGA();

} // namespace zorvex::video
