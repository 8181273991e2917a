/*
 * Converts a texture to a text and back. The driver's texture manager supplies the recorded file
 * name in one direction and finds or loads the texture in the other.
 */
#include "TextureText.h"

#include <cstring>

#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/ITexture.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::io {

void splitTextureText(const char* text, core::stringc& source, core::stringc& name)
{
  // Null is treated as empty, so both outputs are cleared instead of keeping old contents.
  if (!text)
    text = "";
  const char* separator = std::strchr(text, ';');
  if (!separator) {
    source = text;
    name = text;
    return;
  }
  // Later separators stay in the name: a.png;b;c gives a.png and b;c.
  source.assign(text, static_cast<std::size_t>(separator - text));
  name = separator + 1;
}

core::stringc textureToAttributeText(const boost::intrusive_ptr<video::ITexture>& texture, video::IVideoDriver* driver)
{
  if (!texture || !driver)
    return core::stringc();
  core::stringc text;
  if (video::CTextureManager* manager = driver->getTextureManager()) {
    const video::CTextureManager::STextureProperties* properties = manager->getProperties(texture->getId());
    if (properties)
      text = properties->FileName.c_str();
  }
  // Covers a missing manager, a missing record and an empty recorded name alike, so the part
  // before the separator is never blank.
  if (text.empty())
    text = "<null>";
  text += ';';
  text.append(texture->getName().c_str());
  return text;
}

boost::intrusive_ptr<video::ITexture> textureFromAttributeText(const char* text, video::IVideoDriver* driver)
{
  // Only a wholly empty text stops here; ;stone goes on with an empty source and the name stone.
  if (!driver || !text || !*text)
    return nullptr;
  video::CTextureManager* manager = driver->getTextureManager();
  if (!manager)
    return nullptr;
  core::stringc source, name;
  splitTextureText(text, source, name);
  // The registered texture of that name, loaded from the file when it is
  // not registered yet.
  return manager->getTexture(source.c_str(), name.c_str());
}

} // namespace zorvex::io
