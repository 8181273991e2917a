#pragma once
// The resource-file manager: every .bdae file the engine uses is loaded once
// (zip unwrapping, container reading and relocation, the load-time fix-ups),
// kept per absolute file name and handed out as a counted CResFile.
//
// Get, load, unload, unloadUnused and releaseUploadedData hold the process-
// wide loading lock (getLoadingLock), which scene construction and renderer
// builds take too, so the garage's car-loading thread and the main thread
// never load, build or unload at the same time.
#include <map>
#include <mutex>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/collada/RecordView.h"
#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/stringc.h"
#include "zorvex/io/IReadFile.h"
#include "zorvex/io/ResourceImage.h"

namespace zorvex {
class IDevice;
namespace io {
class IFileSystem;
}
namespace video {
class CTextureManager;
class IBuffer;
class ITexture;
} // namespace video
} // namespace zorvex

namespace zorvex::collada {

class CResFileManager;

// The lock every loading, unloading and building step holds.
std::recursive_mutex& getLoadingLock();

// A container reader over an open engine file.
class CResFileReader : public res::FileReader {
public:
    explicit CResFileReader(io::IReadFile* file) : m_file(file) {}
    std::int32_t position() const { return m_file->getPos(); }
    std::int32_t read(void* buffer, std::uint32_t count) override { return m_file->read(buffer, count); }
    bool seek(std::int32_t offset) override { return m_file->seek(offset, false); }
    std::int32_t size() override { return m_file->getSize(); }

private:
    io::IReadFile* m_file;
};

// One loaded .bdae file. Count 1 at construction: the manager's map holds it.
class CResFile : public IReferenceCounted {
public:
    const core::stringc& getName() const { return m_name; }
    const res::SResourceImage& getImage() const { return m_image; }
    // The root record; empty for a companion (data only) file.
    RecordView<SCollada> getRoot() const { return rootOf(m_image); }
    // The address-space base of the container: 0, or 0x80000000 for a companion.
    std::uint32_t getBase() const;
    bool isKeptInMemory() const { return m_keptFile != nullptr; }
    // The companion this file's pointers lead into, held while this file lives.
    CResFile* getCompanion() const { return m_companion.get(); }
    // The name of the file that holds the streamed tail (empty without one).
    const core::stringc& getStreamFileName() const { return m_streamFileName; }

    // The texture loaded for an image record, or null.
    const boost::intrusive_ptr<video::ITexture>& getTexture(const RecordView<SImage>& image) const;
    void setTexture(const RecordView<SImage>& image, const boost::intrusive_ptr<video::ITexture>& texture);

    // What the load-time fix-ups made of an index or runtime word (keyed by
    // that word's address): the image record of a sampler slot, the effect of
    // a material (effectIndex word), the geometry of a morph target, the first
    // instance of an emitter's or particle system's mesh shape
    // (runtimeInstance word). Empty when the fix-up left it absent.
    SRecordAddress getLink(const SRecordAddress& word) const;
    template <class T>
    RecordView<T> getLinked(const SRecordAddress& word) const {
        return RecordView<T>(getLink(word));
    }
    void setLink(const SRecordAddress& word, const SRecordAddress& target);

    // Run-time objects built from the records (animation tracks, buffers,
    // attribute maps), keyed by the address of the word the format keeps for
    // them. Counted objects are held until the file unloads.
    void* getRuntimeObject(const SRecordAddress& word) const;
    void setRuntimeObject(const SRecordAddress& word, void* object);
    void attachObject(const SRecordAddress& word, IReferenceCounted* object);
    IReferenceCounted* getAttachedObject(const SRecordAddress& word) const;

    // Vertex and index buffers built over the file's memory, kept per record
    // word with the kind of record that made them (mask bit 0 mesh
    // geometries, bit 1 skin controllers), so that they stop pointing into
    // that memory before it goes.
    enum E_BUFFER_RECORD { EBR_MESH = 1, EBR_SKIN = 2 };
    void attachBuffer(const SRecordAddress& word, const boost::intrusive_ptr<video::IBuffer>& buffer,
                      std::uint32_t kind);
    video::IBuffer* getAttachedBuffer(const SRecordAddress& word) const;

    // Files this one's fix-ups point into (external effects), held while it lives.
    const std::vector<boost::intrusive_ptr<CResFile>>& getReferencedFiles() const { return m_referenced; }

protected:
    void onDelete() override;

private:
    friend class CResFileManager;
    CResFile(CResFileManager* manager, const core::stringc& name);
    ~CResFile() override;
    void unloadResources();

    io::IReadFile* m_keptFile = nullptr;
    core::stringc m_name;
    res::SResourceImage m_image;
    CResFileManager* m_manager;
    boost::intrusive_ptr<CResFile> m_companion;
    std::vector<boost::intrusive_ptr<CResFile>> m_referenced;
    core::stringc m_streamFileName;
    std::map<SRecordAddress, boost::intrusive_ptr<video::ITexture>> m_textures;
    std::map<SRecordAddress, SRecordAddress> m_links;
    std::map<SRecordAddress, void*> m_runtimeObjects;
    std::map<SRecordAddress, boost::intrusive_ptr<IReferenceCounted>> m_attached;
    struct SBuiltBuffer {
        boost::intrusive_ptr<video::IBuffer> buffer;
        std::uint32_t kind;
    };
    std::map<SRecordAddress, SBuiltBuffer> m_buffers;
};

// Loads the texture of an image record.
class ITextureLoader {
public:
    virtual ~ITextureLoader() = default;
    virtual boost::intrusive_ptr<video::ITexture> loadTexture(CResFile& file, const core::stringc& folder,
                                                              io::IReadFile* bdaeFile, video::CTextureManager* textures,
                                                              const RecordView<SImage>& image) = 0;
};

// Loads a texture a .bdae names: folder + "/" + fileName from the texture
// manager, then fileName alone, then a member of the same archive as the
// .bdae. Absolute names and names that climb out with ".." are refused.
// registrationName, when given, is the name the texture is registered under.
boost::intrusive_ptr<video::ITexture> loadTextureForImage(CResFile& file, const core::stringc& folder,
                                                          io::IReadFile* bdaeFile, video::CTextureManager* textures,
                                                          const char* fileName, const char* registrationName);

// The file that is loaded from an opened file: the zip member
// "little_endian_not_quantized.bdae" of a zip archive (null when absent),
// otherwise the file itself. One reference for the caller.
io::IReadFile* openBdae(io::IFileSystem* fileSystem, io::IReadFile* file);

class CResFileManager : public IReferenceCounted {
public:
    // Takes the device's file system and its video driver's texture manager.
    explicit CResFileManager(IDevice* owner);
    // The engine device that holds the manager, or null.
    IDevice* getOwner() const { return m_owner; }
    CResFileManager(io::IFileSystem* fileSystem, video::CTextureManager* textures);
    ~CResFileManager() override;

    // The registered manager (the last one constructed and not yet destroyed).
    static CResFileManager* getInstance();

    // The file of that name, loaded when missing; null when it cannot be
    // opened or is no usable .bdae. Not an extra reference.
    CResFile* get(const char* fileName, bool loadIfMissing = true);
    // The same for an open file (the caller's); the key is its absolute name.
    CResFile* get(io::IReadFile* file, bool keepInMemory);
    // A file named relative to the folder of another loaded file.
    CResFile* getRelative(const CResFile* other, const char* fileName, bool loadIfMissing = true);

    // 0 unloaded, 1 removed from the map while others hold it (force),
    // 2 kept because others hold it, 3 not loaded.
    int unload(const char* fileName, bool force = false);
    int unload(const SCollada* root, bool force = false);
    int unloadUnused();
    std::size_t getFileCount() const { return m_files.size(); }
    // The name of the first loaded file (in name order) that holds an effect
    // of that id; null when none does.
    const char* findEffectFile(const char* effectId) const;

    void setTextureLoader(ITextureLoader* loader);
    ITextureLoader* getTextureLoader() const { return m_textureLoader; }
    bool getAutoUnload() const { return m_autoUnload; }
    void setAutoUnload(bool on) { m_autoUnload = on; }

    // Frees the on-demand blocks of a file (bit 0: meshes, bit 1: skins).
    void releaseUploadedData(CResFile* file, std::uint32_t kindMask);

    io::IFileSystem* getFileSystem() const { return m_fileSystem; }
    // The texture manager given at construction or, for a manager its device
    // made before the video driver existed, the driver's.
    video::CTextureManager* getTextureManager() const;

    // The load-time fix-ups of a file (done once; later calls reload textures).
    void postLoad(CResFile& file, io::IReadFile* bdaeFile);

private:
    struct SLoading;
    bool isLoading(const core::stringc& key) const;
    CResFile* createEntry(const core::stringc& key, io::IReadFile* file, bool keepInMemory);
    void loadTextures(CResFile& file, io::IReadFile* bdaeFile, bool all);
    void resolveSamplers(CResFile& file, const ListView<SParameter>& parameters, bool material);
    void resolveEffect(CResFile& file, const RecordView<SMaterial>& material);
    static bool loadDependency(const char* fileName, int flag);

    std::map<core::stringc, CResFile*> m_files;
    IDevice* m_owner = nullptr;
    io::IFileSystem* m_fileSystem = nullptr;
    video::CTextureManager* m_textures = nullptr;
    ITextureLoader* m_textureLoader = nullptr;
    bool m_autoUnload = true;
    std::vector<SLoading*> m_loading; // files being read, innermost last
};

// Makes every new device create a resource-file manager and the animation
// streaming manager.
void registerResFileManager();

} // namespace zorvex::collada
