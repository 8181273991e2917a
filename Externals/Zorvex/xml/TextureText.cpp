#include "TextureText.h"

#include <cstring>

#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/ITexture.h"
#include "zorvex/video/IVideoDriver.h"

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
  core::stringc text;
  if (video::CTextureManager* manager = driver->getTextureManager()) {
    const video::CTextureManager::STextureProperties* properties = manager->getProperties(texture->getId());
    if (properties)
      text = properties->FileName.c_str();
  }
  if (text.empty())
    text = "<null>";
  text += ';';
  text.append(texture->getName().c_str());
  return text;
}

boost::intrusive_ptr<video::ITexture> getTextureFromText(const char* text, video::IVideoDriver* driver)
{
  if (!driver || !text || !*text)
    return nullptr;
  video::CTextureManager* manager = driver->getTextureManager();
  if (!manager)
    return nullptr;
  core::stringc source, name;
  splitTextureText(text, source, name);
  // A source outside the resource tree is not opened: only a texture
  // already registered under the name is found.
  if (!isResourceTreePath(source.c_str()))
    return manager->getTexture(static_cast<const char*>(nullptr), name.c_str());
  return manager->getTexture(source.c_str(), name.c_str());
}

} // namespace zorvex::io
