#pragma once
// The driver's registry of textures: textures under a 16-bit id and a
// unique name, creation from descriptions, images and files, the fallback
// textures for missing and unbindable textures, the image loaders and
// writers, and the in-place normal-map and colour-key operations.
#include <mutex>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/SIDedCollection.h"
#include "zorvex/core/heldLog.h"
#include "zorvex/core/dimension2d.h"
#include "zorvex/core/position2d.h"
#include "zorvex/core/zorvexTypes.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/EPixelFormat.h"
#include "zorvex/video/IImageLoader.h"
#include "zorvex/video/IImageWriter.h"
#include "zorvex/video/ITexture.h"
#include "zorvex/video/SColor.h"
#include "zorvex/video/STextureDesc.h"

namespace zorvex::io {
class IFileSystem;
class IReadFile;
} // namespace zorvex::io
namespace zorvex::task {
class CCpuTask;
} // namespace zorvex::task

namespace zorvex::video {

class IVideoDriver;

namespace detail::texturemanager {

// What the manager keeps per texture besides the texture.
struct STextureProperties
{
    std::string FileName;       // the file the texture came from; empty when none
    u32 SourcePixelFormat = 36; // format of the data it was made from (EPF_UNKNOWN until set)
};

} // namespace detail::texturemanager

class CTextureManager
{
public:
    using STextureProperties = detail::texturemanager::STextureProperties;
    using Collection = core::detail::SIDedCollection<boost::intrusive_ptr<ITexture>, u16, false, STextureProperties,
                                                     core::detail::sidedcollection::SValueTraits>;

    // Texture-creation flags.
    static constexpr u32 ETCF_KEEP_CLIENT_DATA = 0x01;
    static constexpr u32 ETCF_BIND_ON_CREATION = 0x02;
    static constexpr u32 ETCF_LOOKUP_ABSOLUTE_PATH = 0x04;
    static constexpr u32 ETCF_LOOKUP_OPENED_NAME = 0x08;
    static constexpr u32 ETCF_USAGE_DYNAMIC = 0x10;
    static constexpr u32 ETCF_USAGE_SYSTEM = 0x20;
    static constexpr u32 ETCF_KEEP_SOURCE_MIPMAPS = 0x40;

    // Fallback kinds.
    static constexpr u32 EFK_NOT_FOUND = 0;
    static constexpr u32 EFK_BIND_FAILED = 1;

    // Takes the file system of the driver's device (none without a device).
    explicit CTextureManager(IVideoDriver* driver);
    virtual ~CTextureManager();

    CTextureManager(const CTextureManager&) = delete;
    CTextureManager& operator=(const CTextureManager&) = delete;

    IVideoDriver* getDriver() const { return m_driver; }
    io::IFileSystem* getFileSystem() const { return m_fileSystem; }
    // Replaces the file system files are looked up in (counted).
    void setFileSystem(io::IFileSystem* fileSystem);

    // --- registry ---
    u16 getTextureId(const char* name) const;
    const boost::intrusive_ptr<ITexture>& getTexture(u16 id) const;
    u16 getTextureCount() const { return m_textures.size(); }
    // The properties of a registered id; null for an id that holds nothing.
    STextureProperties* getProperties(u16 id);

    boost::intrusive_ptr<ITexture> addTextureFromDesc(const char* name, const STextureDesc& desc,
                                                      bool reuseExisting);
    boost::intrusive_ptr<ITexture> addTexture(const core::dimension2d<u32>& size, const char* name,
                                              E_PIXEL_FORMAT format, bool reuseExisting);
    boost::intrusive_ptr<ITexture> addTextureFromImage(const char* name, const boost::intrusive_ptr<CImage>& image,
                                                       bool reuseExisting, u32 layoutOverride = 0);
    u16 registerTexture(const boost::intrusive_ptr<ITexture>& texture, E_PIXEL_FORMAT sourceFormat,
                        const char* fileName);

    bool removeTexture(u16 id, bool force);
    bool removeTexture(u16 id) { return removeTexture(id, false); }
    bool removeTexture(const boost::intrusive_ptr<ITexture>& texture);
    // Removes every texture (unforced: only those nothing else holds).
    virtual u16 removeTextures(bool force);
    u16 removeUnusedTextures() { return removeTextures(false); }
    bool renameTexture(const boost::intrusive_ptr<ITexture>& texture, const char* newName);
    void unbindAllTextures();
    // Clears the driver's current-texture slots of that type that hold the
    // texture, so that nothing of the driver's points at it any more.
    void unbindTexture(u32 type, const ITexture* texture);

    // --- fallback textures ---
    ITexture* getFallbackTexture(u32 kind, u32 type);
    ITexture* setFallbackTexture(u32 kind, const boost::intrusive_ptr<ITexture>& texture, u32 type = 255);
    // Forgets the fallback textures that only the manager holds.
    virtual void forgetUnusedFallbackTextures();
    void forgetFallbackTexture(u32 type, const ITexture* texture);

    bool getTextureCreationFlag(u32 flag) const { return (m_creationFlags & flag) != 0; }
    void setTextureCreationFlag(u32 flag, bool on)
    {
        m_creationFlags = on ? (m_creationFlags | flag) : (m_creationFlags & ~flag);
    }
    u32 getTextureCreationFlags() const { return m_creationFlags; }

    // --- loading from files and images ---
    // fileName may be null when only a texture registered under name is wanted.
    boost::intrusive_ptr<ITexture> getTexture(const char* fileName, const char* name = nullptr);
    // getTexture for a file name read from a data file (attribute files,
    // materials): a name outside the resource tree (absolute, with a drive
    // letter or a ".." step) is refused with a logged line, and only a
    // texture already registered under `name` is found.
    boost::intrusive_ptr<ITexture> getTextureFromData(const char* fileName, const char* name = nullptr);
    // The bool has no effect (kept for callers that pass it).
    boost::intrusive_ptr<ITexture> getTexture(io::IReadFile* file, const char* name, bool unused);
    boost::intrusive_ptr<ITexture> loadTextureFromFile(io::IReadFile* file, const std::string& name);
    boost::intrusive_ptr<ITexture> loadTexture(io::IReadFile* file, const char* name, E_PIXEL_FORMAT* sourceFormat);
    boost::intrusive_ptr<ITexture> createTextureFromImage(const char* name, const boost::intrusive_ptr<CImage>& image,
                                                          u32 layoutOverride);

    // --- image loaders, writers and images ---
    boost::intrusive_ptr<IImageLoader> getImageLoader(io::IReadFile* file) const;
    void addImageLoader(const boost::intrusive_ptr<IImageLoader>& loader);
    void addImageWriter(IImageWriter* writer);
    boost::intrusive_ptr<CImage> createImageFromFile(const char* fileName);
    boost::intrusive_ptr<CImage> createImageFromFile(io::IReadFile* file);
    bool writeImageToFile(const boost::intrusive_ptr<CImage>& image, const char* fileName, u32 param);
    boost::intrusive_ptr<CImage> createImage(E_PIXEL_FORMAT format, const core::dimension2d<u32>& size);
    boost::intrusive_ptr<CImage> createImage(E_PIXEL_FORMAT format, const core::dimension2d<u32>& size, void* data,
                                             bool useForeignMemory, bool deleteMemory);
    boost::intrusive_ptr<CImage> createImage(const boost::intrusive_ptr<CImage>& source,
                                             const core::position2d<s32>& position,
                                             const core::dimension2d<u32>& size);
    boost::intrusive_ptr<CImage> createImage(E_PIXEL_FORMAT format, const boost::intrusive_ptr<CImage>& source);

    // --- in-place edits of level 0 ---
    void makeNormalMapTexture(const boost::intrusive_ptr<ITexture>& texture, f32 amplitude);
    void makeColorKeyTexture(const boost::intrusive_ptr<ITexture>& texture, SColor color);
    void makeColorKeyTexture(const boost::intrusive_ptr<ITexture>& texture, const core::position2d<s32>& position);

    // A name that no texture has, made from base with the suffixes A … Z,
    // AA … AZ, BAA …; empty when none fits in maxLength characters.
    std::string createUniqueName(const char* base, u32 maxLength) const;

    // The textures recorded because their description asked to be listed.
    const std::vector<ITexture*>& getListedTextures() const { return m_listed; }

    // --- loading in the background ---
    // A mipmapped power-of-two file loads in the background while at least
    // one CPU task-handler thread runs: the texture comes back at once with a
    // small placeholder, the body below reads its levels on a task thread,
    // and the bind body then runs on the main thread (the device's), binds
    // the texture and marks it complete. A texture that nothing but its load
    // holds any more when the levels arrive is never bound.
    //
    // The read writes into a texture of its own (Staging), which only the
    // bind body, on the main thread, hands over to the texture: the task
    // thread writes nothing the main thread reads meanwhile. Every counted
    // reference the bodies carry is taken and released on the main thread:
    // the loader body hands its references on to the bind body instead of
    // releasing them on the task thread, and the read itself holds the
    // texture uncounted. What the read logs is held and logged by
    // the bind body: the logger (and the device's event receiver behind it)
    // is the main thread's.
    struct SImageLoaderTask
    {
        CTextureManager* Manager = nullptr; // not counted
        boost::intrusive_ptr<IImageLoader> Loader;
        boost::intrusive_ptr<io::IReadFile> File; // a view of the file of its own
        boost::intrusive_ptr<ITexture> Texture;
        // A texture of Texture's layout that the read writes into: no other
        // thread sees it while the read runs.
        boost::intrusive_ptr<ITexture> Staging;
        STextureDesc Desc;
        bool ReleaseClientData = true;
        bool BindWhenLoaded = false;
        u32 Ticket = 0;
        // Reads the levels into Staging (task thread), then queues the bind
        // body.
        void operator()();
    };
    struct SBindTextureTask
    {
        CTextureManager* Manager = nullptr; // not counted
        boost::intrusive_ptr<ITexture> Texture;
        boost::intrusive_ptr<ITexture> Staging;
        bool ReleaseClientData = true;
        bool BindWhenLoaded = false;
        boost::intrusive_ptr<IImageLoader> Loader;
        boost::intrusive_ptr<io::IReadFile> File;
        u32 Ticket = 0;
        // What the read logged: the task thread never logs itself.
        std::vector<core::SHeldLogLine> Log;
        // Logs what the read logged, gives the texture the levels read,
        // binds and completes it (main thread).
        void operator()();
    };
    // Loads still running (their levels not yet bound).
    u32 getPendingLoadCount() const;

private:
    // Resolves a name for adding: the texture to hand back instead (existing),
    // or the name to register under. False when nothing may be created.
    bool resolveName(const char* name, bool reuseExisting, boost::intrusive_ptr<ITexture>& existing,
                     std::string& resolved) const;
    u16 insert(const boost::intrusive_ptr<ITexture>& texture, u32 sourceFormat);
    // createTextureFromImage; with imageDropped (the caller drops the image
    // right afterwards and nothing else holds it) a texture left borrowing the
    // image's pixels takes the image's block over instead of copying it.
    boost::intrusive_ptr<ITexture> textureFromImage(const char* name, const boost::intrusive_ptr<CImage>& image,
                                                    u32 layoutOverride, bool imageDropped);
    u32 usageFromFlags(u32 fallback) const;
    void applyColorKey(const boost::intrusive_ptr<ITexture>& texture, bool fromPosition, SColor color,
                       const core::position2d<s32>& position);

    Collection m_textures;
    IVideoDriver* m_driver;
    io::IFileSystem* m_fileSystem = nullptr;
    std::vector<boost::intrusive_ptr<IImageLoader>> m_loaders;
    std::vector<IImageWriter*> m_writers;
    ITexture* m_fallbacks[8] = {};
    std::vector<ITexture*> m_listed;
    u32 m_creationFlags = 0x42;

    // A background load: its loader task (owned here) and, once the levels
    // are read, its queued bind task (managed, run by the main thread).
    struct SPendingLoad
    {
        u32 Ticket = 0;
        task::CCpuTask* LoaderTask = nullptr;
        task::CCpuTask* BindTask = nullptr;
    };
    // desc: the file's; creationDesc: the texture's; onlyLevel0: the
    // texture's client copy holds level 0 only.
    bool startBackgroundLoad(io::IReadFile* file, const boost::intrusive_ptr<IImageLoader>& loader,
                             const boost::intrusive_ptr<ITexture>& texture, const STextureDesc& desc,
                             const STextureDesc& creationDesc, bool onlyLevel0);
    void queueBind(SBindTextureTask&& body);
    void finishLoad(u32 ticket);
    // Ends every pending load before the manager goes: reads not started are
    // dropped, running ones are waited for, queued binds are dropped.
    void endPendingLoads();
    mutable std::mutex m_pendingMutex;
    std::vector<SPendingLoad> m_pending;
    u32 m_nextTicket = 1;
};

} // namespace zorvex::video
