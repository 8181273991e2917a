#pragma once
// Texture attributes as text: "<source file>;<texture name>".

#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/stringc.h"
#include "zorvex/io/IFileSystem.h" // isResourceTreePath

namespace zorvex::video {
class ITexture;
class IVideoDriver;
} // namespace zorvex::video

namespace zorvex::io {

// Splits a texture text at its first ';' into the source file (before) and
// the texture name (after); without a ';' both are the whole text.
void splitTextureText(const char* text, core::stringc& source, core::stringc& name);


// The file the driver's texture manager loaded the texture from ("<null>"
// when it records none), ';', the texture's name. Empty without a texture
// or a driver.
core::stringc textureToAttributeText(const boost::intrusive_ptr<video::ITexture>& texture, video::IVideoDriver* driver);

// The texture a text names, looked up (and loaded through the engine file
// system) by the driver's texture manager. Null without a driver, for an
// empty text, or when the texture cannot be found. A source outside the
// resource tree is never opened.
boost::intrusive_ptr<video::ITexture> textureFromAttributeText(const char* text, video::IVideoDriver* driver);

} // namespace zorvex::io
