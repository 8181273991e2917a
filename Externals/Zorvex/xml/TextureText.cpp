#include "TextureText.h"

#include <cstring>

#include "zorvex/video/ITexture.h"

namespace zorvex::io {

void splitTextureText(const char* text, core::stringc& source, core::stringc& name)
{
  if (!text)
    text = "";
  const char* separator = std::strchr(text, ';');
  if (!separator) {
    source = text;
    name = text;
    return;
  }
  source.assign(text, static_cast<std::size_t>(separator - text));
  name = separator + 1;
}

bool isResourceTreePath(const char* path)
{
  if (!path || !*path)
    return false;
  if (path[0] == '/' || path[0] == '\\' || (path[0] != 0 && path[1] == ':'))
    return false;
  const char* segment = path;
  for (const char* p = path;; ++p) {
    if (*p == '/' || *p == '\\' || *p == 0) {
      if (p - segment == 2 && segment[0] == '.' && segment[1] == '.')
        return false;
      if (*p == 0)
        break;
      segment = p + 1;
    }
  }
  return true;
}

core::stringc getTextureText(const boost::intrusive_ptr<video::ITexture>& texture, video::IVideoDriver* driver)
{
  if (!texture || !driver)
    return core::stringc();
  // The texture manager does not record source files yet; every texture
  // reads as made in memory.
  core::stringc text("<null>;");
  text.append(texture->getName().c_str());
  return text;
}

boost::intrusive_ptr<video::ITexture> getTextureFromText(const char* text, video::IVideoDriver* driver)
{
  if (!driver || !text || !*text)
    return nullptr;
  core::stringc source, name;
  splitTextureText(text, source, name);
  if (!isResourceTreePath(source.c_str()))
    return nullptr;
  // The texture manager's lookup by name and source file is not there yet:
  // no texture is found.
  return nullptr;
}

} // namespace zorvex::io
