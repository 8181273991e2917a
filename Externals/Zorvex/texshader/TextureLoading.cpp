// Turning files and images into textures: the lookup key of a file, zip-
// wrapped texture files, the whole-image and the header-then-data loader
// paths, and the conversion of image pixels into a texture's format.
//
// Textures load and bind on the thread that calls the manager (the main
// thread), except mipmapped power-of-two files while CPU task-handler
// threads run: those come back at once with a small placeholder, their
// levels are read on a task thread into a texture of their own and handed
// over and bound by a task the main thread runs.
#include <algorithm>
#include <cstring>

#include "zorvex/core/heldLog.h"
#include "zorvex/core/log.h"
#include "zorvex/core/memory.h"
#include "zorvex/io/CZipReader.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/io/IReadFile.h"
#include "zorvex/task/CTask.h"
#include "zorvex/task/CTaskHandler.h"
#include "zorvex/task/CTaskQueue.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/EVideoEnums.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::video {

namespace {

const u8 ZIP_SIGNATURE[4] = {0x50, 0x4B, 0x03, 0x04};

// Driver capabilities: a device texture can be created before its data, and
// uniform-pitch layouts upload compressed data level by level.
constexpr u32 CAPABILITY_EARLY_BIND = 0x2000;
constexpr u32 CAPABILITY_UNIFORM_PITCH_UPLOAD = 0x4000;

const char* baseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    if (backslash && (!slash || backslash > slash))
        slash = backslash;
    return slash ? slash + 1 : path;
}

u32 floorLog2(u32 v)
{
    u32 r = 0;
    while (v >>= 1)
        ++r;
    return r;
}

} // namespace

boost::intrusive_ptr<ITexture> CTextureManager::getTexture(const char* fileName, const char* name)
{
    if (!fileName && !name)
        return nullptr;
    std::string key;
    if (name) {
        key = name;
    } else if (!m_fileSystem) {
        key = fileName;
    } else if (m_creationFlags & ETCF_LOOKUP_OPENED_NAME) {
        io::IReadFile* file = m_fileSystem->createAndOpenFile(fileName);
        key = file ? file->getFileName() : fileName;
        if (file)
            file->drop();
    } else if (m_creationFlags & ETCF_LOOKUP_ABSOLUTE_PATH) {
        key = m_fileSystem->getAbsolutePath(core::stringc(fileName)).c_str();
    } else {
        key = fileName;
    }

    const u16 id = m_textures.getId(key.c_str());
    if (id != Collection::INVALID_ID)
        return m_textures.get(id);
    if (!fileName)
        return nullptr;

    io::IReadFile* file = m_fileSystem ? m_fileSystem->createAndOpenFile(fileName) : nullptr;
    if (!file) {
        core::logTextWithHint("Could not find texture file", fileName, ELL_ERROR);
        return nullptr;
    }
    boost::intrusive_ptr<ITexture> texture = loadTextureFromFile(file, key);
    file->drop();
    return texture;
}

boost::intrusive_ptr<ITexture> CTextureManager::getTextureFromData(const char* fileName, const char* name)
{
    // Nothing outside the resource tree is opened; a texture already
    // registered under the name is still found.
    if (fileName && !io::isResourceTreePath(fileName)) {
        core::logTextWithHint("Texture file outside the resource tree refused", fileName, ELL_ERROR);
        return name ? getTexture(static_cast<const char*>(nullptr), name) : nullptr;
    }
    return getTexture(fileName, name);
}

boost::intrusive_ptr<ITexture> CTextureManager::getTexture(io::IReadFile* file, const char* name, bool)
{
    if (!file)
        return nullptr;
    std::string key = name ? name : file->getFileName();
    if (!name && m_fileSystem && !(m_creationFlags & ETCF_LOOKUP_OPENED_NAME) &&
        (m_creationFlags & ETCF_LOOKUP_ABSOLUTE_PATH))
        key = m_fileSystem->getAbsolutePath(core::stringc(key.c_str())).c_str();
    const u16 id = m_textures.getId(key.c_str());
    if (id != Collection::INVALID_ID)
        return m_textures.get(id);
    return loadTextureFromFile(file, key);
}

boost::intrusive_ptr<ITexture> CTextureManager::loadTextureFromFile(io::IReadFile* file, const std::string& name)
{
    if (!file)
        return nullptr;
    const char* outerName = file->getFileName();
    const s32 start = file->getPos();
    u8 signature[4] = {};
    const bool zipped = file->read(signature, 4) == 4 && std::memcmp(signature, ZIP_SIGNATURE, 4) == 0;
    file->seek(start);

    io::CZipReader* archive = nullptr;
    io::IReadFile* member = nullptr;
    io::IReadFile* source = file;
    if (zipped) {
        archive = new io::CZipReader(file, true, true);
        member = archive->openFile(baseName(outerName));
        source = member;
    }

    boost::intrusive_ptr<ITexture> texture;
    E_PIXEL_FORMAT sourceFormat = EPF_UNKNOWN;
    if (source)
        texture = loadTexture(source, name.c_str(), &sourceFormat);

    if (texture) {
        core::logTextWithHint("Loaded texture", outerName, ELL_INFORMATION);
        if (insert(texture, sourceFormat) == Collection::INVALID_ID) {
            texture.reset();
        } else {
            m_textures.getProperties(texture->getId())->FileName = source->getFileName();
        }
    } else {
        core::logTextWithHint("Could not load texture", outerName, ELL_ERROR);
    }
    if (member)
        member->drop();
    if (archive)
        archive->drop();
    return texture;
}

boost::intrusive_ptr<ITexture> CTextureManager::loadTexture(io::IReadFile* file, const char* name,
                                                            E_PIXEL_FORMAT* sourceFormat)
{
    boost::intrusive_ptr<IImageLoader> loader = getImageLoader(file);
    if (!loader || !m_driver)
        return nullptr;
    if (!name)
        name = file->getFileName();

    if (!loader->hasTextureLoadInterface()) {
        boost::intrusive_ptr<CImage> image = loader->loadImage(file);
        if (!image)
            return nullptr;
        core::ProfileBegin("ltff:li");
        if (sourceFormat)
            *sourceFormat = image->getPixelFormat();
        boost::intrusive_ptr<ITexture> texture = textureFromImage(name, image, 0, image->getReferenceCount() == 1);
        if (texture)
            texture->setFlags(ITexture::FLAG_COMPLETE, true);
        core::ProfileEnd("ltff:li");
        return texture;
    }

    STextureDesc desc;
    if (!loader->loadTextureHeader(file, desc)) {
        core::logf(ELL_ERROR, "loading %s: corrupt header", file->getFileName());
        return nullptr;
    }
    if (sourceFormat)
        *sourceFormat = E_PIXEL_FORMAT(desc.PixelFormat < EPF_UNKNOWN ? desc.PixelFormat : EPF_UNKNOWN);

    const bool fileHasMips = desc.HasMipmaps;
    const bool keepMips = fileHasMips && (m_creationFlags & ETCF_KEEP_SOURCE_MIPMAPS);
    desc.HasMipmaps = m_driver->getFeatureFlag(EVFF_MIPMAPS) ? true : keepMips;
    desc.Usage = usageFromFlags(desc.Usage);
    boost::intrusive_ptr<ITexture> texture = m_driver->createTexture(name, desc);
    desc.HasMipmaps = fileHasMips;
    if (!texture)
        return nullptr;

    // No client copy yet; level 0 only unless the file's levels are kept.
    texture->setData(nullptr, true, !keepMips);

    const bool keepClient = (m_creationFlags & ETCF_KEEP_CLIENT_DATA) != 0;
    const bool bindOnCreation = (m_creationFlags & ETCF_BIND_ON_CREATION) != 0;

    // Early bind: drivers that can create the device texture before its data
    // arrives get it now, without the forced upload draw.
    const u32 caps = m_driver->getCapabilityFlags();
    const u32 format = texture->getPixelFormat();
    const bool powerOfTwo = pixel_format::isPowerOfTwo(desc.Size.Width) &&
                            pixel_format::isPowerOfTwo(desc.Size.Height) && pixel_format::isPowerOfTwo(desc.Depth);
    if ((caps & CAPABILITY_EARLY_BIND) && bindOnCreation && !keepClient &&
        (!pixel_format::isCompressed(format) || !keepMips ||
         ((caps & CAPABILITY_UNIFORM_PITCH_UPLOAD) && texture->getLayout() == ETL_LINEAR_UNIFORM_PITCH) ||
         powerOfTwo)) {
        core::ProfileBegin("ltff:bind1");
        const bool forceCommit = m_driver->getFeatureFlag(EVFF_FORCE_COMMIT_TEXTURE);
        if (forceCommit)
            m_driver->setFeatureFlag(EVFF_FORCE_COMMIT_TEXTURE, false);
        texture->bind(false);
        if (forceCommit)
            m_driver->setFeatureFlag(EVFF_FORCE_COMMIT_TEXTURE, true);
        core::ProfileEnd("ltff:bind1");
    }

    // In the background: a mipmapped power-of-two file while a CPU task
    // thread exists to read it.
    if (fileHasMips && m_driver->getFeatureFlag(EVFF_MIPMAPS) && pixel_format::isPowerOfTwo(desc.Size.Width) &&
        pixel_format::isPowerOfTwo(desc.Size.Height) && task::getWorkerHandlerCount() > 0) {
        core::ProfileBegin("ltff:ltd");
        // The placeholder's larger side is 8 (1 x 1 below that): the file's
        // smallest levels, usable in the first frame.
        const u32 larger = std::max(desc.Size.Width, desc.Size.Height);
        const u32 shift = larger >= 8 ? floorLog2(larger) - 3 : 31;
        STextureDesc placeholderDesc = desc;
        placeholderDesc.Size.Width = std::max(desc.Size.Width >> shift, 1u);
        placeholderDesc.Size.Height = std::max(desc.Size.Height >> shift, 1u);
        boost::intrusive_ptr<ITexture> placeholder = m_driver->createTexture(name, placeholderDesc);
        texture->setPlaceholder(placeholder);
        STextureDesc creationDesc = desc;
        creationDesc.HasMipmaps = true;
        const bool started =
            placeholder && loader->loadTextureData(file, placeholder, placeholderDesc, &desc, 3) &&
            startBackgroundLoad(file, loader, texture, desc, creationDesc, !keepMips);
        if (started) {
            if (placeholder->hasFlag(ITexture::FLAG_BOUND)) {
                if (placeholder->getClientData() && !keepClient)
                    placeholder->bind(true);
            } else if (bindOnCreation) {
                placeholder->bind(!keepClient);
            }
        }
        core::ProfileEnd("ltff:ltd");
        if (!started) {
            texture->setPlaceholder(nullptr);
            core::logf(ELL_ERROR, "loading %s: failed to load data", file->getFileName());
            return nullptr;
        }
        return texture;
    }

    core::ProfileBegin("ltff:ltd1");
    texture->setPlaceholder(nullptr);
    const bool loaded = loader->loadTextureData(file, texture, desc, nullptr, 0xFFFFFFFFu);
    core::ProfileEnd("ltff:ltd1");
    if (!loaded) {
        core::logf(ELL_ERROR, "loading %s: failed to load data", file->getFileName());
        return nullptr;
    }
    if (texture->hasFlag(ITexture::FLAG_BOUND)) {
        if (texture->getClientData() && !keepClient)
            texture->bind(true);
    } else if (bindOnCreation) {
        texture->bind(!keepClient);
    }
    texture->setFlags(ITexture::FLAG_COMPLETE, true);
    return texture;
}

boost::intrusive_ptr<ITexture> CTextureManager::createTextureFromImage(const char* name,
                                                                       const boost::intrusive_ptr<CImage>& image,
                                                                       u32 layoutOverride)
{
    return textureFromImage(name, image, layoutOverride, false);
}

boost::intrusive_ptr<ITexture> CTextureManager::textureFromImage(const char* name,
                                                                 const boost::intrusive_ptr<CImage>& image,
                                                                 u32 layoutOverride, bool imageDropped)
{
    if (!image || !m_driver)
        return nullptr;
    const char* shownName = name ? name : "";
    const E_PIXEL_FORMAT imageFormat = image->getPixelFormat();
    const u32 width = image->getWidth();
    const u32 height = image->getHeight();

    STextureDesc desc;
    desc.PixelFormat = imageFormat;
    desc.Size = core::dimension2d<u32>(width, height);
    const bool keepMips = image->hasMipmaps() && (m_creationFlags & ETCF_KEEP_SOURCE_MIPMAPS);
    desc.HasMipmaps = m_driver->getFeatureFlag(EVFF_MIPMAPS) ? true : keepMips;
    desc.Usage = usageFromFlags(EBU_STATIC);

    if (layoutOverride == ETL_LINEAR_UNIFORM_PITCH) {
        if (image->hasMipmaps())
            core::logf(ELL_WARNING,
                       "adding texture %s: ignoring layout override %s (not supported when creating textures from "
                       "images with mipmaps)",
                       shownName, getTextureLayoutStrings()[layoutOverride]);
        else
            desc.Layout = ETL_LINEAR_UNIFORM_PITCH;
    } else if (layoutOverride != ETL_LINEAR) {
        const char* layoutName = layoutOverride < ETL_COUNT ? getTextureLayoutStrings()[layoutOverride] : "unknown";
        core::logf(ELL_WARNING,
                   "adding texture %s: ignoring layout override %s (not supported when creating textures from images)",
                   shownName, layoutName);
    }

    boost::intrusive_ptr<ITexture> texture = m_driver->createTexture(name, desc);
    if (!texture)
        return nullptr;

    const E_PIXEL_FORMAT textureFormat = E_PIXEL_FORMAT(texture->getPixelFormat());
    const bool keepClient = (m_creationFlags & ETCF_KEEP_CLIENT_DATA) != 0;
    const bool bindOnCreation = (m_creationFlags & ETCF_BIND_ON_CREATION) != 0;
    // The image's level count counts the levels below the top.
    const bool fullChain = image->getMipLevelCount() == floorLog2(width > height ? width : height);
    const bool allLevels = fullChain && keepMips && texture->getMipLevelCount() > 1;
    const bool onlyLevel0 = !allLevels;
    const u32 convertedLevels = allLevels ? texture->getMipLevelCount() : 1;

    if (image->getData()) {
        const u32 naturalPitch = textureFormat < EPF_UNKNOWN ? pixel_format::computePitch(textureFormat, width) : 0;
        const bool lend = textureFormat == imageFormat && !keepClient && bindOnCreation &&
                          naturalPitch == image->getPitch() &&
                          (texture->getMipLevelCount() == 1 || onlyLevel0 ||
                           texture->getClientDataSize() == image->getDataSize());
        if (lend) {
            texture->setData(image->getData(), false, onlyLevel0);
        } else {
            texture->setData(nullptr, true, onlyLevel0);
            const u32 size = texture->getClientDataSize();
            texture->setData(memory::allocate(size ? size : 1, memory::EMH_DEFAULT), true, onlyLevel0);
            if (textureFormat != imageFormat)
                core::logf(ELL_WARNING, "adding texture %s: slow path pixel format conversion from %s to %s",
                           shownName, pixel_format::getName(imageFormat), pixel_format::getName(textureFormat));
            else if (!keepClient && (naturalPitch != image->getPitch() ||
                                     (texture->getMipLevelCount() > 1 &&
                                      texture->getClientDataSize() != image->getDataSize())))
                core::logf(ELL_WARNING, "adding texture %s: repacking", shownName);

            for (u32 level = 0; level < convertedLevels; ++level) {
                const u32 w = (width >> level) ? (width >> level) : 1;
                const u32 h = (height >> level) ? (height >> level) : 1;
                const u8* src = level == 0 ? image->getData() : image->getMipLevelData(level);
                u8* dst = static_cast<u8*>(texture->map(4, 0, level));
                const u32 dstPitch = pixel_format::computePitch(
                    textureFormat, texture->getLayout() == ETL_LINEAR_UNIFORM_PITCH ? width : w);
                const bool ok = src && dst &&
                                pixel_format::convert(imageFormat, src, 0, textureFormat, dst, dstPitch, w, h, false);
                if (dst)
                    texture->unmap();
                if (!ok)
                    return nullptr;
            }
        }
    } else {
        texture->setData(nullptr, false, onlyLevel0);
    }

    if (bindOnCreation)
        texture->bind(!keepClient);
    // A texture that still points into the image after binding (the driver
    // kept the client copy, or the bind failed) must not outlive the image's
    // pixels: it takes them over from an image about to be dropped, else a
    // copy of its own.
    if (image->getData() && texture->getClientData() == image->getData()) {
        if (imageDropped && image->takeData())
            texture->setData(texture->getClientData(), true, texture->hasFlag(ITexture::FLAG_ONLY_CLIENT_LEVEL0));
        else
            texture->makeDataOwned();
    }
    return texture;
}

// ---- loading in the background ----

bool CTextureManager::startBackgroundLoad(io::IReadFile* file, const boost::intrusive_ptr<IImageLoader>& loader,
                                          const boost::intrusive_ptr<ITexture>& texture, const STextureDesc& desc,
                                          const STextureDesc& creationDesc, bool onlyLevel0)
{
    // The read fills a second texture of the same layout that no other
    // thread sees; the bind body hands its levels to the texture on the main
    // thread, so the task thread never writes what the main thread reads.
    boost::intrusive_ptr<ITexture> staging = m_driver->createTexture(texture->getName().c_str(), creationDesc);
    if (!staging || staging->getPixelFormat() != texture->getPixelFormat() ||
        staging->getMipLevelCount() != texture->getMipLevelCount())
        return false;
    staging->setData(nullptr, true, onlyLevel0);
    if (staging->getClientDataSize() != texture->getClientDataSize())
        return false;
    boost::intrusive_ptr<io::IReadFile> view(file->createView(true), false);
    if (!view)
        return false;
    SImageLoaderTask body;
    body.Manager = this;
    body.Loader = loader;
    body.File = std::move(view);
    body.Texture = texture;
    body.Staging = std::move(staging);
    body.Desc = desc;
    body.ReleaseClientData = !(m_creationFlags & ETCF_KEEP_CLIENT_DATA);
    body.BindWhenLoaded = (m_creationFlags & ETCF_BIND_ON_CREATION) != 0;
    task::CCpuTask* loaderTask = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        body.Ticket = m_nextTicket++;
        // Owned here, not managed: the manager may have to wait for it.
        loaderTask = new task::CCpuTask(new task::SFunction<SImageLoaderTask>(std::move(body)),
                                        task::getWorkerHandlerMask(), false);
        m_pending.push_back({body.Ticket, loaderTask, nullptr});
    }
    loaderTask->submit();
    return true;
}

void CTextureManager::SImageLoaderTask::operator()()
{
    SBindTextureTask bind;
    bind.Manager = Manager;
    bind.ReleaseClientData = ReleaseClientData;
    bind.Ticket = Ticket;
    bind.BindWhenLoaded = BindWhenLoaded;
    {
        // What the read logs is logged by the bind body, on the main thread.
        core::SHeldLog held(bind.Log);
        // Whatever the read wrote is used, whether or not it got to the end.
        Loader->loadTextureData(File.get(), Staging, Desc, nullptr, 0xFFFFFFFFu);
    }
    // The counted references move on to the bind body, which drops them on
    // the main thread: nothing is released on this thread.
    bind.Texture = std::move(Texture);
    bind.Staging = std::move(Staging);
    bind.Loader = std::move(Loader);
    bind.File = std::move(File);
    Manager->queueBind(std::move(bind));
}

void CTextureManager::queueBind(SBindTextureTask&& body)
{
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    const u32 ticket = body.Ticket;
    auto* bindTask = new task::CCpuTask(new task::SFunction<SBindTextureTask>(std::move(body)),
                                        task::g_mainThreadHandlerMask, true);
    for (SPendingLoad& load : m_pending)
        if (load.Ticket == ticket)
            load.BindTask = bindTask;
    bindTask->submit();
}

void CTextureManager::SBindTextureTask::operator()()
{
    core::logHeldLines(Log);
    {
        // The levels the read wrote become the texture's client copy.
        u8* levels = Staging->getClientData();
        const bool onlyLevel0 = Staging->hasFlag(ITexture::FLAG_ONLY_CLIENT_LEVEL0);
        if (levels && Staging->hasFlag(ITexture::FLAG_OWNS_CLIENT_DATA)) {
            Staging->setFlags(ITexture::FLAG_OWNS_CLIENT_DATA, false);
            Staging->setData(nullptr, false, onlyLevel0);
            Texture->setData(levels, true, onlyLevel0);
        }
        const bool bind = Texture->hasFlag(ITexture::FLAG_BOUND)
                              ? Texture->getClientData() && ReleaseClientData
                              : BindWhenLoaded;
        if (bind)
            Texture->bind(ReleaseClientData);
        Texture->setFlags(ITexture::FLAG_COMPLETE, true);
    }
    Texture.reset();
    Staging.reset();
    Loader.reset();
    File.reset();
    Manager->finishLoad(Ticket);
}

void CTextureManager::finishLoad(u32 ticket)
{
    task::CCpuTask* loaderTask = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        auto it = std::find_if(m_pending.begin(), m_pending.end(),
                               [&](const SPendingLoad& p) { return p.Ticket == ticket; });
        if (it == m_pending.end())
            return;
        loaderTask = it->LoaderTask;
        m_pending.erase(it);
    }
    // The loader task queued this bind as its last step: it ends at once.
    loaderTask->wait(0);
    delete loaderTask;
}

u32 CTextureManager::getPendingLoadCount() const
{
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    return u32(m_pending.size());
}

void CTextureManager::endPendingLoads()
{
    std::vector<SPendingLoad> pending;
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        pending = m_pending;
    }
    for (SPendingLoad& load : pending) {
        // A read no thread has taken yet is dropped; a running one is waited
        // for (it only reads and queues its bind).
        if (!task::getTaskQueue().remove(load.LoaderTask))
            load.LoaderTask->wait(0);
        task::CCpuTask* bindTask = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_pendingMutex);
            for (const SPendingLoad& p : m_pending)
                if (p.Ticket == load.Ticket)
                    bindTask = p.BindTask;
        }
        // The bind would reach a manager that is gone: it is dropped, and
        // what its read logged is logged here.
        if (bindTask && task::getTaskQueue().remove(bindTask)) {
            auto* body = static_cast<task::SFunction<SBindTextureTask>*>(bindTask->getRunnable());
            core::logHeldLines(body->Function.Log);
            delete bindTask;
        }
        delete load.LoaderTask;
    }
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    m_pending.clear();
}

} // namespace zorvex::video
