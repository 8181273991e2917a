#pragma once
// Where a texture file's pixel data lies, and the shared routine that
// streams it into a texture face by face and level by level.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/zorvexTypes.h"
#include "zorvex/video/STextureDesc.h"

namespace zorvex::io {
class IReadFile;
}

namespace zorvex::video {

class ITexture;

// Describes the pixel data that follows a file header; the file is
// positioned at its first byte when streaming starts.
class ITextureDataInfo {
public:
    virtual ~ITextureDataInfo() = default;
    // Bytes of pixel data from the start position: all faces, all levels.
    virtual u32 getFileDataSize() const = 0;
    // Row pitch of a level in the file; 0 = tightly packed.
    virtual u32 getFilePitch(u8 level) const = 0;
    // Bytes to skip before the data of each face.
    virtual u32 getFaceStartOffset() const = 0;
    virtual bool isLittleEndian() const = 0;
    // Rows of each level are stored bottom-up.
    virtual bool needsFlip() const = 0;
};

// Streams the file's data into the texture, converting pixel format and
// byte order where the texture differs from the file.
bool readTextureData(io::IReadFile* file, const ITextureDataInfo& info, const STextureDesc& fileDesc,
                     const boost::intrusive_ptr<ITexture>& texture);

} // namespace zorvex::video
