// The texture registry: ids and unique names, creation from descriptions,
// removal, renaming, fallback textures, image loaders, writers and images.
#include "zorvex/video/CTextureManager.h"

#include <algorithm>
#include <cstring>

#include "DeviceFileSystem.h"
#include "zorvex/core/log.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/io/IReadFile.h"
#include "zorvex/io/IWriteFile.h"
#include "zorvex/video/EVideoEnums.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::video {

namespace {

// The longest name a unique-name search may produce.
constexpr u32 MAX_TEXTURE_NAME = 1015;

// The fallback kind indexes both tables: getFallbackTexture copies the row into the single RGBA
// texel of each face, and the string begins the name under which the texture is registered.
const u8 FALLBACK_TEXELS[2][4] = {{0xFF, 0x00, 0x80, 0xFF}, {0x37, 0xD7, 0x37, 0xFF}};
const char* const FALLBACK_KINDS[2] = {"zorvex::texture-not-found", "zorvex::texture-bind-failed"};

} // namespace

CTextureManager::CTextureManager(IVideoDriver* driver) : m_driver(driver)
{
    setFileSystem(getDeviceFileSystem(driver));
    // The order matters, because getImageLoader takes the first loader that accepts a file. The
    // false argument makes each pointer adopt the created object without adding a reference.
    const boost::intrusive_ptr<IImageLoader> loaders[] = {
        boost::intrusive_ptr<IImageLoader>(createImageLoaderBMP(), false),
        boost::intrusive_ptr<IImageLoader>(createImageLoaderJPG(), false),
        boost::intrusive_ptr<IImageLoader>(createImageLoaderTGA(), false),
        boost::intrusive_ptr<IImageLoader>(createImageLoaderPNG(), false),
        boost::intrusive_ptr<IImageLoader>(createImageLoaderDDS(), false),
        boost::intrusive_ptr<IImageLoader>(createImageLoaderPVR(), false)};
    for (const auto& loader : loaders)
        addImageLoader(loader);
    IImageWriter* writers[] = {createImageWriterJPG(), createImageWriterTGA(), createImageWriterPNG()};
    for (IImageWriter* writer : writers) {
        addImageWriter(writer);
        if (writer)
            writer->drop(); // addImageWriter took its own reference
    }
}

CTextureManager::~CTextureManager()
{
    endPendingLoads();
    for (ITexture*& slot : m_fallbacks)
        if (slot && slot->getReferenceCount() == 1)
            slot = nullptr;
    // This pass runs without force; the clear at the end lets go of what it left registered.
    removeTextures(false);
    for (IImageWriter* writer : m_writers)
        writer->drop();
    m_writers.clear();
    m_listed.clear();
    m_loaders.clear();
    setFileSystem(nullptr);
    m_textures.clear();
}

void CTextureManager::setFileSystem(io::IFileSystem* fileSystem)
{
    // The new file system is grabbed before the old one is dropped, since setting the same object
    // again could otherwise destroy it in between. The manager holds one reference, and passing
    // null gives it up.
    if (fileSystem)
        fileSystem->grab();
    if (m_fileSystem)
        m_fileSystem->drop();
    m_fileSystem = fileSystem;
}

u16 CTextureManager::getTextureId(const char* name) const
{
    return m_textures.getId(name);
}

// Hands out the registry's own handle by reference, so a later removal empties what the caller
// sees. Copy the handle to keep the texture alive.
const boost::intrusive_ptr<ITexture>& CTextureManager::getTexture(u16 id) const
{
    return m_textures.get(id);
}

CTextureManager::STextureProperties* CTextureManager::getProperties(u16 id)
{
    return m_textures.getProperties(id);
}

// Returns base itself when it is free, otherwise base with a letter suffix; an empty string means
// that no free name fits in maxLength. A taken "wood" leads to woodA up to woodZ, then woodAA up
// to woodAZ, then woodBAA. The suffix grows by one letter whenever the last one would pass Z, so
// the search ends at the length limit at the latest. The name is not reserved until insert
// registers it.
std::string CTextureManager::createUniqueName(const char* base, u32 maxLength) const
{
    std::string name = base ? base : "";
    if (name.size() > maxLength)
        return std::string();
    if (m_textures.getId(name.c_str()) == Collection::INVALID_ID)
        return name;
    const std::size_t suffixStart = name.size();
    if (suffixStart + 1 > maxLength)
        return std::string();
    name.push_back('A');
    while (m_textures.getId(name.c_str()) != Collection::INVALID_ID) {
        if (name.back() != 'Z') {
            ++name.back();
            continue;
        }
        if (name.size() + 1 > maxLength)
            return std::string();
        name.back() = 'A';
        name.push_back('A');
        // Carry leftwards through further 'Z's; the suffix's first letter is
        // never passed.
        std::size_t i = name.size() - 2;
        while (i > suffixStart && name[i - 1] == 'Z') {
            name[i - 1] = 'A';
            --i;
        }
        if (i > suffixStart)
            ++name[i - 1];
    }
    return name;
}

// True tells the caller to create a texture under resolved. False tells it to stop and return
// existing: null for a null name, the registered texture when reuse is wanted, and that same
// texture when no unique name could be made.
bool CTextureManager::resolveName(const char* name, bool reuseExisting, boost::intrusive_ptr<ITexture>& existing,
                                  std::string& resolved) const
{
    existing.reset();
    if (!name)
        return false;
    const u16 id = m_textures.getId(name);
    if (id == Collection::INVALID_ID) {
        resolved = name;
        return true;
    }
    if (reuseExisting) {
        core::logf(ELL_INFORMATION, "adding texture %s: name exists already", name);
        existing = m_textures.get(id);
        return false;
    }
    // Without reuse a taken name leads to a second texture under a suffixed name, so callers have
    // to read the final name from the texture they receive.
    resolved = createUniqueName(name, MAX_TEXTURE_NAME);
    if (resolved.empty()) {
        core::logf(ELL_ERROR, "adding texture %s: Could not generate a unique name", name);
        existing = m_textures.get(id);
        return false;
    }
    return true;
}

// The key is the texture's own name, not a separate argument, so the texture must already carry
// the resolved name. Its id is set only when the insertion succeeds.
u16 CTextureManager::insert(const boost::intrusive_ptr<ITexture>& texture, u32 sourceFormat)
{
    STextureProperties props;
    props.SourcePixelFormat = sourceFormat;
    const u16 id = m_textures.insert(texture->getName().c_str(), texture, false, props);
    if (id != Collection::INVALID_ID)
        texture->setId(id);
    return id;
}

u16 CTextureManager::registerTexture(const boost::intrusive_ptr<ITexture>& texture, E_PIXEL_FORMAT sourceFormat,
                                     const char* fileName)
{
    if (!texture)
        return Collection::INVALID_ID;
    const u16 id = insert(texture, sourceFormat);
    if (id != Collection::INVALID_ID && fileName)
        m_textures.getProperties(id)->FileName = fileName;
    return id;
}

// System usage wins when both flags are set.
u32 CTextureManager::usageFromFlags(u32 fallback) const
{
    if (m_creationFlags & ETCF_USAGE_SYSTEM)
        return EBU_SYSTEM;
    if (m_creationFlags & ETCF_USAGE_DYNAMIC)
        return EBU_DYNAMIC;
    return fallback;
}

// The name is resolved before the driver is checked, so an existing texture can be reused even
// without a driver. If the insertion fails, the new texture is let go with the local handle and
// the caller gets null.
boost::intrusive_ptr<ITexture> CTextureManager::addTextureFromDesc(const char* name, const STextureDesc& desc,
                                                                   bool reuseExisting)
{
    boost::intrusive_ptr<ITexture> existing;
    std::string resolved;
    if (!resolveName(name, reuseExisting, existing, resolved))
        return existing;
    if (!m_driver)
        return nullptr;
    boost::intrusive_ptr<ITexture> texture = m_driver->createTexture(resolved.c_str(), desc);
    if (!texture)
        return nullptr;
    if (insert(texture, desc.PixelFormat) == Collection::INVALID_ID)
        return nullptr;
    if (desc.KeepListed && std::find(m_listed.begin(), m_listed.end(), texture.get()) == m_listed.end())
        m_listed.push_back(texture.get());
    return texture;
}

boost::intrusive_ptr<ITexture> CTextureManager::addTexture(const core::dimension2d<u32>& size, const char* name,
                                                           E_PIXEL_FORMAT format, bool reuseExisting)
{
    STextureDesc desc;
    desc.Type = ETT_2D;
    desc.PixelFormat = format;
    desc.Layout = ETL_LINEAR;
    desc.Usage = usageFromFlags(EBU_STATIC);
    desc.Size = size;
    desc.Depth = 1;
    desc.HasMipmaps = m_driver && m_driver->getFeatureFlag(EVFF_MIPMAPS);
    return addTextureFromDesc(name, desc, reuseExisting);
}

boost::intrusive_ptr<ITexture> CTextureManager::addTextureFromImage(const char* name,
                                                                    const boost::intrusive_ptr<CImage>& image,
                                                                    bool reuseExisting, u32 layoutOverride)
{
    if (!image)
        return nullptr;
    boost::intrusive_ptr<ITexture> existing;
    std::string resolved;
    if (!resolveName(name, reuseExisting, existing, resolved))
        return existing;
    boost::intrusive_ptr<ITexture> texture = createTextureFromImage(resolved.c_str(), image, layoutOverride);
    if (!texture)
        return nullptr;
    // Records the format of the image as the source format, whichever format the texture itself
    // was given.
    if (insert(texture, image->getPixelFormat()) == Collection::INVALID_ID)
        return nullptr;
    return texture;
}

bool CTextureManager::removeTexture(u16 id, bool force)
{
    // A fallback that goes away must not stay in its slot.
    const ITexture* texture = m_textures.get(id).get();
    // Type and address are read before the removal, which may destroy the texture. Afterwards the
    // pointer is only compared with the fallback slots, not followed.
    const u32 type = texture ? texture->getType() : 0;
    if (!m_textures.remove(id, force))
        return false;
    forgetFallbackTexture(type, texture);
    return true;
}

bool CTextureManager::removeTexture(const boost::intrusive_ptr<ITexture>& texture)
{
    if (!texture)
        return false;
    // The handle may be the manager's own entry (from getTexture(id)), which
    // the removal clears: work on a local reference from here.
    const boost::intrusive_ptr<ITexture> keep = texture;
    const u16 id = m_textures.getId(keep->getName().c_str());
    const bool registered = id != Collection::INVALID_ID && m_textures.get(id) == keep;
    // Holders besides the collection: the local reference, and the caller's
    // handle unless it is the collection's own.
    const bool ownEntry = registered && &texture == &m_textures.get(id);
    // A caller's own variable makes three holders: the registry, keep and that variable. Passing
    // the result of getTexture(id) directly makes two. One more handle elsewhere raises the count
    // above the expected value, and the call returns false.
    const s32 expected = 2 + (ownEntry ? 0 : 1);
    auto it = std::find(m_listed.begin(), m_listed.end(), keep.get());
    if (it != m_listed.end())
        m_listed.erase(it);
    // Only the registered object itself, not another texture of that name,
    // and only while nothing else holds it.
    if (!registered || keep->getReferenceCount() != expected)
        return false;
    if (!m_textures.remove(id, true))
        return false;
    forgetFallbackTexture(keep->getType(), keep.get());
    return true;
}

u16 CTextureManager::removeTextures(bool force)
{
    u16 removed = 0;
    for (u16 id : m_textures.getIdsByName())
        if (removeTexture(id, force))
            ++removed;
    return removed;
}

// The object passed must be the registered one, not just one with the same name. The new name must
// be free, so renaming a texture to its current name returns false.
bool CTextureManager::renameTexture(const boost::intrusive_ptr<ITexture>& texture, const char* newName)
{
    if (!texture || !newName)
        return false;
    const u16 id = m_textures.getId(texture->getName().c_str());
    if (id == Collection::INVALID_ID || m_textures.get(id) != texture)
        return false;
    if (m_textures.getId(newName) != Collection::INVALID_ID)
        return false;
    // The node keeps a copy of the name: the texture's own string changes
    // with the rename.
    char* copy = Collection::copyName(newName);
    // The copy is freed here only when the rename fails; after a success it belongs to the node.
    if (!m_textures.rename(id, copy, true)) {
        delete[] copy;
        return false;
    }
    // Keeps the texture's name equal to its key, because removeTexture and renameTexture find the
    // entry through getName.
    texture->m_name = newName;
    return true;
}

void CTextureManager::unbindAllTextures()
{
    for (u16 id : m_textures.getIdsByName()) {
        const boost::intrusive_ptr<ITexture>& texture = m_textures.get(id);
        if (texture && texture->hasFlag(ITexture::FLAG_BOUND))
            texture->unbindImpl();
    }
}

void CTextureManager::unbindTexture(u32 type, const ITexture* texture)
{
    if (m_driver && texture)
        m_driver->forgetCurrentTexture(type, texture);
}

// Creates the fallback on first use and answers from the slot afterwards. The returned pointer
// carries no reference: the registry's handle keeps the texture alive, and the caller must not
// drop it. A kind above 1 or a type above 3 gives null.
ITexture* CTextureManager::getFallbackTexture(u32 kind, u32 type)
{
    if (kind > 1 || type > 3)
        return nullptr;
    // Each kind has four slots, one for each type: kind 1 with type 2 uses slot 6.
    ITexture*& slot = m_fallbacks[kind * 4 + type];
    if (slot)
        return slot;

    // Silenced because addTextureFromDesc logs when it reuses a name. Each return below has to
    // restore the saved level.
    const ELOG_LEVEL savedLevel = core::getGlobalLogLevel();
    core::setGlobalLogLevel(ELL_NONE);

    STextureDesc desc;
    desc.Type = type;
    desc.PixelFormat = EPF_R8G8B8A8;
    desc.Size = core::dimension2d<u32>(1, 1);
    std::string name = std::string(FALLBACK_KINDS[kind]) + "-" + getTextureTypeStrings()[type];
    for (char& c : name) {
        if (c == ' ')
            c = '-';
        else if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    const u16 countBefore = getTextureCount();
    boost::intrusive_ptr<ITexture> texture = addTextureFromDesc(name.c_str(), desc, true);
    if (!texture) {
        core::setGlobalLogLevel(savedLevel);
        slot = nullptr;
        return nullptr;
    }
    // The count tells a new texture from one found by name. A reused one leaves it unchanged, and
    // its texels and filters stay as they are.
    if (getTextureCount() > countBefore) {
        for (u32 face = 0; face < texture->getFaceCount(); ++face) {
            if (u8* texel = static_cast<u8*>(texture->map(4, face, 0))) {
                std::memcpy(texel, FALLBACK_TEXELS[kind], 4);
                texture->unmap();
            }
        }
        texture->setMinFilter(ETF_NEAREST);
        texture->setMagFilter(ETF_NEAREST);
    }
    core::setGlobalLogLevel(savedLevel);
    slot = texture.get();
    return slot;
}

// Type 255 means the texture's own type, so clearing a slot with a null texture needs an explicit
// type from 0 to 3. Replacing a fallback also tries to remove the previous one from the registry,
// which is refused while something else holds it. The slot stores a plain pointer, so the new
// texture must be kept alive elsewhere.
ITexture* CTextureManager::setFallbackTexture(u32 kind, const boost::intrusive_ptr<ITexture>& texture, u32 type)
{
    if (type == 255) {
        if (!texture)
            return nullptr;
        type = texture->getType();
    }
    if (kind > 1 || type > 3)
        return nullptr;
    ITexture*& slot = m_fallbacks[kind * 4 + type];
    if (slot && slot != texture.get()) {
        ITexture* previous = slot;
        slot = nullptr;
        removeTexture(boost::intrusive_ptr<ITexture>(previous));
    }
    slot = texture.get();
    return slot;
}

// Slots add nothing to the reference count, so 1 means that a single holder is left. Only the slot
// is cleared; a texture still registered under its fallback name is found again by
// getFallbackTexture.
void CTextureManager::forgetUnusedFallbackTextures()
{
    for (ITexture*& slot : m_fallbacks)
        if (slot && slot->getReferenceCount() == 1)
            slot = nullptr;
}

void CTextureManager::forgetFallbackTexture(u32 type, const ITexture* texture)
{
    if (type > 3 || !texture)
        return;
    // Both kinds are checked, because one texture can be set as the fallback for each.
    for (u32 kind = 0; kind < 2; ++kind)
        if (m_fallbacks[kind * 4 + type] == texture)
            m_fallbacks[kind * 4 + type] = nullptr;
}

// Content decides before the extension, so a PNG named picture.jpg goes to a loader that
// recognises its data. The extension counts only when no loader accepts the content, and null
// means that both passes failed.
boost::intrusive_ptr<IImageLoader> CTextureManager::getImageLoader(io::IReadFile* file) const
{
    if (!file)
        return nullptr;
    const s32 position = file->getPos();
    for (const auto& loader : m_loaders) {
        const bool accepts = loader->isLoadableFile(file);
        // A check may move the read position. It is restored so that the next loader, and later
        // loadImage, start where the caller left the file.
        file->seek(position);
        if (accepts)
            return loader;
    }
    for (const auto& loader : m_loaders)
        if (loader->isLoadableExtension(file->getFileName()))
            return loader;
    return nullptr;
}

void CTextureManager::addImageLoader(const boost::intrusive_ptr<IImageLoader>& loader)
{
    if (loader)
        m_loaders.push_back(loader);
}

void CTextureManager::addImageWriter(IImageWriter* writer)
{
    if (!writer)
        return;
    writer->grab();
    m_writers.push_back(writer);
}

boost::intrusive_ptr<CImage> CTextureManager::createImageFromFile(const char* fileName)
{
    if (!fileName || !m_fileSystem)
        return nullptr;
    io::IReadFile* file = m_fileSystem->createAndOpenFile(fileName);
    if (!file) {
        core::logTextWithHint("Could not open file of image", fileName, ELL_WARNING);
        return nullptr;
    }
    boost::intrusive_ptr<CImage> image = createImageFromFile(file);
    // The file is needed only during loading, so it is dropped whether or not an image came out.
    file->drop();
    return image;
}

boost::intrusive_ptr<CImage> CTextureManager::createImageFromFile(io::IReadFile* file)
{
    boost::intrusive_ptr<IImageLoader> loader = getImageLoader(file);
    return loader ? loader->loadImage(file) : nullptr;
}

// Tries the writers in the order they were added. A failed open or write moves on to the next
// writer that accepts the extension, and each attempt opens the file anew; false means that none
// of them wrote it.
bool CTextureManager::writeImageToFile(const boost::intrusive_ptr<CImage>& image, const char* fileName, u32 param)
{
    if (!image || !fileName || !m_fileSystem)
        return false;
    for (IImageWriter* writer : m_writers) {
        if (!writer->isWritableExtension(fileName))
            continue;
        io::IWriteFile* file = m_fileSystem->createAndWriteFile(fileName, false);
        if (!file)
            continue;
        const bool written = writer->writeImage(file, image, param);
        file->drop();
        if (written)
            return true;
    }
    return false;
}

boost::intrusive_ptr<CImage> CTextureManager::createImage(E_PIXEL_FORMAT format, const core::dimension2d<u32>& size)
{
    return new CImage(format, size);
}

boost::intrusive_ptr<CImage> CTextureManager::createImage(E_PIXEL_FORMAT format, const core::dimension2d<u32>& size,
                                                          void* data, bool useForeignMemory, bool deleteMemory)
{
    return new CImage(format, size, data, useForeignMemory, deleteMemory);
}

boost::intrusive_ptr<CImage> CTextureManager::createImage(const boost::intrusive_ptr<CImage>& source,
                                                          const core::position2d<s32>& position,
                                                          const core::dimension2d<u32>& size)
{
    // A null source, such as the result of a failed load, simply yields null.
    if (!source)
        return nullptr;
    return new CImage(source, position, size);
}

boost::intrusive_ptr<CImage> CTextureManager::createImage(E_PIXEL_FORMAT format,
                                                          const boost::intrusive_ptr<CImage>& source)
{
    if (!source)
        return nullptr;
    return new CImage(format, source);
}

} // namespace zorvex::video
