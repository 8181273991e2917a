/*
 * Loads .bdae resource files and keeps one shared entry per absolute path until it is unloaded. A
 * lookup that misses goes from get to createEntry, which reads or relocates the image, and then to
 * postLoad, which turns indices, urls and names in the records into links. Links, textures,
 * buffers and objects sit in tables of the entry, keyed by the address of a record's word. While
 * an image is being read, a companion it names is loaded through the same path, so loads nest. One
 * recursive lock covers loading, unloading and the walks over the held files.
 */
#include "zorvex/collada/CResFileManager.h"

#include <cstdio>
#include <cstring>

#include "../xml/TextureText.h"
#include "zorvex/IDevice.h"
#include "zorvex/SDeviceHooks.h"
#include "zorvex/collada/CAnimationStreamingManager.h"
#include "zorvex/collada/SAnimationAccessor.h"
#include "zorvex/core/log.h"
#include "zorvex/core/memory.h"
#include "zorvex/io/CUnZipReader.h"
#include "zorvex/io/CZipReader.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/IBuffer.h"
#include "zorvex/video/ITexture.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::collada {

namespace {


// The manager constructed last. The dependency loader is a plain function pointer without an
// object, so loadDependency finds its manager here.
CResFileManager* g_instance = nullptr;

// CResFile::getTexture returns a reference, so the case of no entry needs an empty handle that
// outlives the call.
const boost::intrusive_ptr<video::ITexture> kNoTexture;

// The default loader: the record's file name, no registration name.
class CDefaultTextureLoader : public ITextureLoader {
public:
    boost::intrusive_ptr<video::ITexture> loadTexture(CResFile& file, const core::stringc& folder,
                                                      io::IReadFile* bdaeFile, video::CTextureManager* textures,
                                                      const RecordView<SImage>& image) override {
        return loadTextureForImage(file, folder, bdaeFile, textures, image.text(&SImage::fileName), nullptr);
    }
};
// Stands in whenever no loader is set, so loadTextures can call m_textureLoader without a null
// check.
CDefaultTextureLoader g_defaultLoader;

// Clears the manager's auto-unload flag for the duration of a call.
class AutoUnloadPause {
public:
    // Pauses nest, since get holds one while postLoad takes another. The inner one saves false and
    // restores false, so the flag comes back only when the outermost pause ends.
    explicit AutoUnloadPause(CResFileManager& manager) : m_manager(manager), m_saved(manager.getAutoUnload()) {
        manager.setAutoUnload(false);
    }
    ~AutoUnloadPause() { m_manager.setAutoUnload(m_saved); }

private:
    CResFileManager& m_manager;
    bool m_saved;
};

// Sets the global log level for the duration of a call.
class LogLevelScope {
public:
    explicit LogLevelScope(ELOG_LEVEL level) : m_saved(core::getGlobalLogLevel()) { core::setGlobalLogLevel(level); }
    ~LogLevelScope() { core::setGlobalLogLevel(m_saved); }

private:
    ELOG_LEVEL m_saved;
};

// The folder part of a name with a trailing '/', or empty.
core::stringc folderOf(const core::stringc& name) {
    // Both separators count: "a/b.bdae" gives "a/", and "b.bdae" gives an empty string. Callers
    // append a file name directly because the separator is kept.
    const std::size_t cut = name.find_last_of("/\\");
    return cut == core::stringc::npos ? core::stringc() : name.substr(0, cut + 1);
}

std::uint32_t headerWord(const res::SResourceImage& image, std::uint32_t offset) {
    // Starts at 0 so that a slot readSlot leaves unwritten reads as 0, not as an indeterminate
    // value.
    std::uint32_t value = 0;
    image.readSlot(offset, value);
    return value;
}

bool isSamplerType(std::int32_t type) { return type >= 11 && type <= 14; }

// Depth-first search for a node by id among nodes and their children. A
// tree holds at most one node per record-sized piece of its image, so a
// search visits no more than that, and goes no deeper than any scene does:
// child lists that lead back up end there.
constexpr int kMaxNodeDepth = 1024;

// Tests a node before its children and the children before the next sibling, so the first match in
// that order wins. The budget is passed by reference and shared by the whole recursion: it bounds
// the total number of visits, while depth bounds the stack. Empty records use up budget too.
RecordView<SNode> findNode(const ListView<SNode>& nodes, const char* id, std::size_t& budget, int depth = 0) {
    if (depth > kMaxNodeDepth) return {};
    for (RecordView<SNode> node : nodes) {
        if (budget == 0) return {};
        --budget;
        if (!node) continue;
        const char* nodeId = node.text(&SNode::id);
        if (nodeId && std::strcmp(nodeId, id) == 0) return node;
        if (RecordView<SNode> found = findNode(node.list(&SNode::children), id, budget, depth + 1)) return found;
    }
    return {};
}

} // namespace

// Has to be recursive: get holds it while postLoad locks it again, and a companion or effect file
// met on the way enters get once more on the same thread.
std::recursive_mutex& getLoadingLock() {
    static std::recursive_mutex lock;
    return lock;
}

// ---- CResFile ----------------------------------------------------------------

CResFile::CResFile(CResFileManager* manager, const core::stringc& name) : m_name(name), m_manager(manager) {}

// For a kept file the order matters. The image pointer is cleared first so that reset has no
// borrowed memory to release, and the file that owns the memory is dropped last.
CResFile::~CResFile() {
    if (m_keptFile) {
        m_image.image = nullptr; // the kept file's memory, not ours
        m_image.reset();
        m_keptFile->drop();
        m_keptFile = nullptr;
    }
}

void CResFile::onDelete() {
    std::lock_guard<std::recursive_mutex> lock(getLoadingLock());
    unloadResources();
}

namespace {

// Leaves a buffer built over a file's memory without pointers into it: a
// buffer whose contents live in video memory drops its client data, one that
// owns its data keeps it, any other takes a private copy.
void detachFromFileMemory(video::IBuffer& buffer, bool logCopy) {
    if (buffer.hasFlag(video::IBuffer::FLAG_OWNS_DATA) || !buffer.getData()) return;
    // A dirty buffer holds changes that have not reached video memory. Dropping its client data
    // would lose them, so it falls through to the private copy below.
    if (buffer.getUsage() != video::EBU_CLIENT && buffer.hasFlag(video::IBuffer::FLAG_BOUND) && !buffer.isDirty()) {
        buffer.reset(buffer.getSize(), nullptr, false);
        return;
    }
    if (logCopy) core::logText("Buffer released is not in VRAM", ELL_WARNING);
    buffer.makeDataOwned();
}

} // namespace

void CResFile::unloadResources() {
    video::CTextureManager* textures = m_manager ? m_manager->getTextureManager() : nullptr;
    const bool autoUnload = m_manager && m_manager->getAutoUnload();
    for (auto& [address, held] : m_textures) {
        // Moved, not copied, so that the table's reference becomes this local one. With the
        // texture manager's own that makes 2; a copy would make 3 and the test below would not
        // match. A higher count means someone else still uses the texture, and it stays
        // registered.
        boost::intrusive_ptr<video::ITexture> texture = std::move(held);
        // Our handle and the manager's: nobody else uses it.
        if (texture && autoUnload && textures && texture->getReferenceCount() == 2) textures->removeTexture(texture);
    }
    m_textures.clear();
    m_attached.clear();
    // Buffers that outlive the file must not point into its memory.
    for (auto& [word, built] : m_buffers)
        if (built.buffer && built.buffer->getReferenceCount() > 1) detachFromFileMemory(*built.buffer, false);
    m_buffers.clear();
    m_runtimeObjects.clear();
    m_links.clear();
    m_referenced.clear();
    // Given up last, after the tables whose links may lead into the companion's image are empty.
    // This may be the reference that kept the companion alive.
    m_companion.reset();
}

std::uint32_t CResFile::getBase() const { return headerWord(m_image, 0x14); }

const boost::intrusive_ptr<video::ITexture>& CResFile::getTexture(const RecordView<SImage>& image) const {
    // The record's runtimeTexture word serves only as a key here. The handle itself lives in the
    // table, so nothing pointer-sized has to fit into the file's record.
    auto found = m_textures.find(image.field(&SImage::runtimeTexture));
    return found == m_textures.end() ? kNoTexture : found->second;
}

void CResFile::setTexture(const RecordView<SImage>& image, const boost::intrusive_ptr<video::ITexture>& texture) {
    if (!image) return;
    const SRecordAddress key = image.field(&SImage::runtimeTexture);
    if (texture) m_textures[key] = texture;
    else m_textures.erase(key);
}

SRecordAddress CResFile::getLink(const SRecordAddress& word) const {
    auto found = m_links.find(word);
    return found == m_links.end() ? SRecordAddress{} : found->second;
}

// An empty target erases the entry, so empty addresses are not stored, and getLink returning one
// means that the word has no link.
void CResFile::setLink(const SRecordAddress& word, const SRecordAddress& target) {
    if (target) m_links[word] = target;
    else m_links.erase(word);
}

void* CResFile::getRuntimeObject(const SRecordAddress& word) const {
    auto found = m_runtimeObjects.find(word);
    return found == m_runtimeObjects.end() ? nullptr : found->second;
}

// Stores a bare pointer and takes no reference: the caller must keep the object alive as long as
// it can be looked up. attachObject is the counterpart that holds a reference.
void CResFile::setRuntimeObject(const SRecordAddress& word, void* object) {
    if (object) m_runtimeObjects[word] = object;
    else m_runtimeObjects.erase(word);
}

void CResFile::attachObject(const SRecordAddress& word, IReferenceCounted* object) {
    if (object) m_attached[word] = object;
    else m_attached.erase(word);
}

// The kind is kept beside the buffer because releaseUploadedData later picks by it which buffers
// to detach from the file's memory.
void CResFile::attachBuffer(const SRecordAddress& word, const boost::intrusive_ptr<video::IBuffer>& buffer,
                            std::uint32_t kind) {
    if (buffer) m_buffers[word] = SBuiltBuffer{buffer, kind};
    else m_buffers.erase(word);
}

video::IBuffer* CResFile::getAttachedBuffer(const SRecordAddress& word) const {
    auto found = m_buffers.find(word);
    return found == m_buffers.end() ? nullptr : found->second.buffer.get();
}

IReferenceCounted* CResFile::getAttachedObject(const SRecordAddress& word) const {
    auto found = m_attached.find(word);
    return found == m_attached.end() ? nullptr : found->second.get();
}

// ---- helpers -------------------------------------------------------------------

io::IReadFile* openBdae(io::IFileSystem* fileSystem, io::IReadFile* file) {
    (void)fileSystem;
    // The result carries a reference of its own either way: a plain file is grabbed, an archive
    // member comes newly opened. The caller therefore drops it without asking which case applied.
    // Null means no file was given or the archive lacks the expected member.
    if (!file) return nullptr;
    if (!io::CZipReader::isZipFile(file)) {
        file->grab();
        return file;
    }
    file->seek(0);
    io::CZipReader* archive = new io::CZipReader(file, true, true);
    io::IReadFile* member = archive->openFile(kBdaeZipMember);
    archive->drop();
    return member;
}

boost::intrusive_ptr<video::ITexture> loadTextureForImage(CResFile& file, const core::stringc& folder,
                                                          io::IReadFile* bdaeFile, video::CTextureManager* textures,
                                                          const char* fileName, const char* registrationName) {
    (void)file;
    // Three places are tried in order: the name inside the folder, the bare name, and last the
    // data that the .bdae file itself carries under that name. The first hit wins, so a separate
    // texture file takes precedence over an embedded one.
    if (!textures || !fileName || !*fileName) return nullptr;
    if (!io::isResourceTreePath(fileName)) {
        core::logTextWithHint("Texture name outside the resource folder refused", fileName, ELL_ERROR);
        return nullptr;
    }
    core::stringc path = folder;
    // The separator is added here, so the folder is expected without one: "data" and "a.tga" give
    // "data/a.tga". This differs from folderOf, whose result already ends in a separator.
    path += '/';
    path += fileName;
    if (auto texture = textures->getTexture(path.c_str(), registrationName)) return texture;
    if (auto texture = textures->getTexture(fileName, registrationName)) return texture;
    if (!bdaeFile) return nullptr;
    std::int32_t size = 0;
    const void* buffer = bdaeFile->getExternalBuffer(fileName, &size);
    if (!buffer || size <= 0 || !textures->getFileSystem()) return nullptr;
    io::IReadFile* memoryFile =
        textures->getFileSystem()->createMemoryReadFile(const_cast<void*>(buffer), size, path.c_str(), false);
    if (!memoryFile) return nullptr;
    // Without a registration name the embedded texture goes in under the folder path, the same
    // name that the first lookup above asks for.
    auto texture = textures->getTexture(memoryFile, registrationName ? registrationName : path.c_str(), false);
    memoryFile->drop();
    return texture;
}

// ---- CResFileManager ---------------------------------------------------------

// A file being read: its folder and the companion its container names.
struct CResFileManager::SLoading {
    CResFile* file;
    core::stringc folder;
    bool companionFailed = false;
};

CResFileManager::CResFileManager(IDevice* owner)
    : CResFileManager(owner ? owner->getFileSystem().get() : nullptr,
                      owner && owner->getVideoDriver() ? owner->getVideoDriver()->getTextureManager() : nullptr) {
    m_owner = owner;
}

// A device may have had no video driver yet when the manager was built. In that case the driver is
// asked at each call, so textures become available once it exists.
video::CTextureManager* CResFileManager::getTextureManager() const {
    if (!m_textures && m_owner && m_owner->getVideoDriver()) return m_owner->getVideoDriver()->getTextureManager();
    return m_textures;
}

CResFileManager::CResFileManager(io::IFileSystem* fileSystem, video::CTextureManager* textures)
    : m_fileSystem(fileSystem), m_textures(textures), m_textureLoader(&g_defaultLoader) {
    if (m_fileSystem) m_fileSystem->grab();
    // The newest manager takes over both the instance and the dependency loader. The destructor
    // checks for this, so that destroying an older manager does not unhook a newer one.
    g_instance = this;
    res::setDependencyLoader(&CResFileManager::loadDependency);
}

CResFileManager::~CResFileManager() {
    std::lock_guard<std::recursive_mutex> lock(getLoadingLock());
    // Files may hold others (companions): take them out of the map first.
    std::map<core::stringc, CResFile*> files;
    files.swap(m_files);
    for (auto& [name, file] : files) file->drop();
    if (g_instance == this) {
        g_instance = nullptr;
        res::setDependencyLoader(nullptr);
    }
    if (m_fileSystem) m_fileSystem->drop();
}

CResFileManager* CResFileManager::getInstance() { return g_instance; }

void CResFileManager::setTextureLoader(ITextureLoader* loader) {
    m_textureLoader = loader ? loader : &g_defaultLoader;
}

bool CResFileManager::loadDependency(const char* fileName, int flag) {
    (void)flag;
    CResFileManager* manager = g_instance;
    if (!manager || manager->m_loading.empty()) return false;
    // This runs while createEntry reads or relocates an image, so the innermost load on the stack
    // is the file that names the companion.
    SLoading& loading = *manager->m_loading.back();
    CResFile* companion = nullptr;
    if (io::isResourceTreePath(fileName)) {
        core::stringc path = loading.folder;
        path += fileName;
        companion = manager->get(path.c_str(), true);
    } else {
        core::logTextWithHint("Companion file name outside the resource folder refused", fileName, ELL_ERROR);
    }
    // Pointers into the companion resolve against exactly this image.
    const int slot = companion ? static_cast<int>(companion->getBase() >> 31) : 1;
    res::setBaseSlotImage(slot, companion ? &companion->getImage() : nullptr);
    if (!companion) {
        loading.companionFailed = true;
        return false;
    }
    // Holds a reference, so the companion lives at least as long as this file's resources, and
    // unloadUnused sees a count above 1 and leaves it alone.
    loading.file->m_companion = companion;
    return true;
}

// The returned pointer is borrowed: the entry's reference belongs to the manager. A caller that
// wants the file to survive an unload must take its own reference.
CResFile* CResFileManager::get(const char* fileName, bool loadIfMissing) {
    if (!fileName || !m_fileSystem) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(getLoadingLock());
    AutoUnloadPause pause(*this);
    const core::stringc key = m_fileSystem->getAbsolutePath(core::stringc(fileName));
    auto found = m_files.find(key);
    if (found != m_files.end()) {
        CResFile* file = found->second;
        // Another file may have filled this slot since the entry was loaded. A companion found
        // here must again be the image that the file now being read resolves its pointers against.
        res::setBaseSlotImage(static_cast<int>(file->getBase() >> 31), &file->getImage());
        return file;
    }
    if (!loadIfMissing) return nullptr;
    // An entry enters m_files only after its image has been read, so a companion chain that leads
    // back to its start is not found there. The stack of running loads catches it and ends the
    // recursion.
    if (isLoading(key)) {
        core::logTextWithHint("A .bdae file depends on itself", fileName, ELL_ERROR);
        return nullptr;
    }
    io::IReadFile* file = m_fileSystem->createAndOpenFile(fileName);
    if (!file) {
        std::printf("- Error - File not found   -\n%s\n----------------------------\n", fileName);
        std::fflush(stdout);
        return nullptr;
    }
    CResFile* entry = createEntry(key, file, false);
    file->drop();
    return entry;
}

CResFile* CResFileManager::get(io::IReadFile* file, bool keepInMemory) {
    if (!file || !m_fileSystem) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(getLoadingLock());
    AutoUnloadPause pause(*this);
    const core::stringc key = m_fileSystem->getAbsolutePath(core::stringc(file->getFileName()));
    // A file already held under this name is returned as it is; the passed file and keepInMemory
    // then have no effect.
    auto found = m_files.find(key);
    if (found != m_files.end()) {
        CResFile* entry = found->second;
        res::setBaseSlotImage(static_cast<int>(entry->getBase() >> 31), &entry->getImage());
        return entry;
    }
    if (isLoading(key)) return nullptr;
    return createEntry(key, file, keepInMemory);
}

CResFile* CResFileManager::getRelative(const CResFile* other, const char* fileName, bool loadIfMissing) {
    if (!fileName) return nullptr;
    if (!other) return get(fileName, loadIfMissing);
    if (!io::isResourceTreePath(fileName)) {
        core::logTextWithHint("File name outside the resource folder refused", fileName, ELL_ERROR);
        return nullptr;
    }
    // The name is taken relative to the folder of the other file, not to the working directory.
    // Without another file it goes to get unchanged.
    const core::stringc folder = folderOf(other->getName());
    core::stringc path = folder + fileName;
    if (!folder.empty() && m_fileSystem && !m_fileSystem->existFile(path)) {
        // The folder is searched the way an archive mounted over it would be: by the file's own name,
        // without its path and without regard to case. The entry keeps the folder in its name, so two
        // folders' files of one name stay apart.
        const char* name = fileName;
        // Leaves the last path component: "fx/Glow.bdae" becomes "Glow.bdae". A name that ends in
        // a separator leaves an empty string, and the search is skipped.
        for (const char* p = fileName; *p; ++p)
            if (*p == '/' || *p == '\\') name = p + 1;
        io::CUnZipReader folderArchive(m_fileSystem, folder.c_str(), true, true);
        if (io::IReadFile* found = *name ? folderArchive.openFile(name) : nullptr) {
            path = found->getFullPath();
            // Only the path was needed; get opens the file again under it.
            found->drop();
        }
    }
    return get(path.c_str(), loadIfMissing);
}

bool CResFileManager::isLoading(const core::stringc& key) const {
    for (const SLoading* loading : m_loading)
        if (loading->file->getName() == key) return true;
    return false;
}

CResFile* CResFileManager::createEntry(const core::stringc& key, io::IReadFile* file, bool keepInMemory) {
    // The new object's first reference becomes the one held by m_files on success. On failure the
    // drop below gives it up and destroys the entry.
    CResFile* entry = new CResFile(this, key);
    SLoading loading{entry, folderOf(key)};
    // The stack stores a pointer to this local, so it has to be popped before the function
    // returns.
    m_loading.push_back(&loading);
    bool good = false;
    io::IReadFile* opened = nullptr;
    void* memory = keepInMemory && file->isAllInMemory() ? file->getBuffer() : nullptr;
    if (memory) {
        entry->m_keptFile = file;
        // Two references are taken in this branch: this one for m_keptFile, dropped by the
        // CResFile destructor, and one below for opened. That lets the common end of the function
        // drop opened whichever branch ran.
        file->grab();
        entry->m_image.image = static_cast<std::uint8_t*>(memory);
        entry->m_image.bufferSize = static_cast<std::uint32_t>(file->getSize());
        good = res::relocateResourceImage(entry->m_image) == 0;
        opened = file;
        file->grab();
    } else {
        opened = openBdae(m_fileSystem, file);
        if (opened) {
            CResFileReader reader(opened);
            good = res::readResourceImage(entry->m_image, reader);
        }
    }
    m_loading.pop_back();
    // A file with a non-zero base is a companion that supplies data to another file. It needs no
    // root record and skips postLoad, while an ordinary file without a root is rejected.
    const bool ordinary = good && entry->getBase() == 0;
    if (good && ordinary && !entry->getRoot()) good = false;
    if (!good) {
        core::logTextWithHint(opened ? "Invalid .bdae file" : "No .bdae in archive", key.c_str(), ELL_ERROR);
        if (opened) opened->drop();
        entry->drop();
        return nullptr;
    }
    // Entered before postLoad on purpose. If an effect file loaded there refers back to this one,
    // get finds this entry, its links still incomplete, and does not start loading it again.
    m_files.emplace(key, entry);
    if (ordinary) postLoad(*entry, opened);
    opened->drop();
    return entry;
}

void CResFileManager::loadTextures(CResFile& file, io::IReadFile* bdaeFile, bool all) {
    const core::stringc folder = m_fileSystem ? m_fileSystem->getFileDir(file.getName()) : core::stringc(".");
    for (RecordView<SImage> image : file.getRoot().list(&SCollada::images)) {
        // Images flagged notLoaded are left for later unless all is set.
        if (!image || (!all && image->notLoaded != 0)) continue;
        boost::intrusive_ptr<video::ITexture> texture;
        {
            // Lookups try several names, and misses are expected, so the log level is set to
            // errors while the loader runs.
            LogLevelScope quiet(ELL_ERROR);
            texture = m_textureLoader->loadTexture(file, folder, bdaeFile, getTextureManager(), image);
        }
        file.setTexture(image, texture);
    }
}

void CResFileManager::resolveSamplers(CResFile& file, const ListView<SParameter>& parameters, bool material) {
    const ListView<SImage> images = file.getRoot().list(&SCollada::images);
    for (RecordView<SParameter> parameter : parameters) {
        if (!parameter) continue;
        // Material settings and effect parameters share one record type here but keep the type in
        // different words; the flag says which to read.
        const std::int32_t type = material ? parameter->word08 : parameter->word04;
        if (!isSamplerType(type)) continue;
        // The value data: one pointer per value to a slot holding an image index.
        RecordView<std::int32_t> block = parameter.follow(&SParameter::valueBlock);
        // A parameter without a count block holds a single value.
        const std::int32_t count = block ? *block : 1;
        // Every value's pointer word must lie in the image: count x 4 bytes.
        const ListView<Ptr32<SSamplerSlot>> values(followSlot(parameter.field(&SParameter::values)), count);
        for (std::uint32_t i = 0; i < values.size(); ++i) {
            RecordView<SSamplerSlot> slot(followSlot(values.addressOf(i)));
            if (!slot) continue;
            // A negative index means no image. The empty address passed for it removes any link
            // the slot had.
            const std::int32_t index = slot->imageIndex;
            file.setLink(slot.address(), index >= 0 ? images.addressOf(static_cast<std::uint32_t>(index))
                                                    : SRecordAddress{});
        }
    }
}

void CResFileManager::resolveEffect(CResFile& file, const RecordView<SMaterial>& material) {
    const SRecordAddress word = material.field(&SMaterial::effectIndex);
    const std::int32_t index = material->effectIndex;
    const ListView<SEffect> effects = file.getRoot().list(&SCollada::effects);
    // Three cases: an index of 0 or more names an effect of this file, -1 together with a file
    // name refers to an effect in another file, and any other value leaves the word unlinked.
    if (index >= 0) {
        file.setLink(word, effects.addressOf(static_cast<std::uint32_t>(index)));
        return;
    }
    const char* effectFile = material.text(&SMaterial::effectFile);
    if (index != -1 || !effectFile || !*effectFile) return;
    CResFile* other = getRelative(&file, effectFile, true);
    if (!other) {
        core::logf(ELL_ERROR, "File : [%s] not found", effectFile);
        return;
    }
    // Keeps the other file loaded as long as this one's resources. The file itself is left out,
    // because a reference to itself would stop its count from ever reaching zero.
    if (other != &file) file.m_referenced.emplace_back(other);
    // The url without its first character ('#') is the effect's id.
    const char* url = material.text(&SMaterial::effectUrl);
    RecordView<SEffect> effect =
        findById(other->getRoot().list(&SCollada::effects), url && *url ? url + 1 : url);
    file.setLink(word, effect.address());
}

void CResFileManager::postLoad(CResFile& file, io::IReadFile* bdaeFile) {
    std::lock_guard<std::recursive_mutex> lock(getLoadingLock());
    AutoUnloadPause pause(*this);
    RecordView<SCollada> root = file.getRoot();
    if (!root) return;
    // 1. Fixed up before (an image kept in memory): only the textures again.
    if (root->processed != 0) {
        loadTextures(file, bdaeFile, true);
        return;
    }
    // 2. The version.
    const char* version = root.text(&SCollada::version);
    // A mismatch or a missing version is only reported; the steps below still run.
    if (!version || std::strcmp(version, kBdaeVersion) != 0) {
        core::logText("- Error - Collada binary version check failed -----", ELL_WARNING);
        core::logText("- Expected versions : 0,0,0,779", ELL_WARNING);
        core::logText(file.getName().c_str(), ELL_WARNING);
        core::logText(version ? version : "", ELL_WARNING);
        core::logText("- The file will be loaded\t\t\t\t\t\t\t -", ELL_WARNING);
        core::logText("- see CColladaDatabase::setVersionCheckBehavior(...) -", ELL_WARNING);
        core::logText("------------------------------------------------------", ELL_WARNING);
    }
    // 3. The file the streamed tail is read from later.
    file.m_streamFileName.clear();
    if (file.m_image.trailingSize != 0 && bdaeFile) file.m_streamFileName = bdaeFile->getFullPath();
    // 4. Every animation's track.
    attachAnimationTracks(file);
    // 5. Textures.
    loadTextures(file, bdaeFile, false);
    // 6. Materials: sampler images, then the effect.
    for (RecordView<SMaterial> material : root.list(&SCollada::materials)) {
        if (!material) continue;
        resolveSamplers(file, material.list(&SMaterial::settings), true);
        resolveEffect(file, material);
    }
    // 7. Effect parameters.
    for (RecordView<SEffect> effect : root.list(&SCollada::effects)) {
        if (!effect) continue;
        const SRecordAddress lists[] = {effect.fieldAt(0x10), effect.fieldAt(0x28), effect.fieldAt(0x44),
                                        effect.fieldAt(0x60)};
        for (const SRecordAddress& list : lists) resolveSamplers(file, ListView<SParameter>::at(list), false);
    }
    // 8. Morph targets.
    const ListView<SGeometry> geometries = root.list(&SCollada::geometries);
    for (RecordView<SController> controller : root.list(&SCollada::controllers)) {
        if (!controller || controller->kind != 1) continue;
        RecordView<SMorph> morph(followSlot(controller.field(&SController::data)));
        if (!morph) continue;
        const ListView<std::int32_t> targets = morph.list(&SMorph::targets);
        for (std::uint32_t i = 0; i < targets.size(); ++i) {
            // The link is keyed by the address of the index word itself. The CMorphingMesh
            // constructor looks up its target geometry by that same address.
            const std::int32_t index = *targets[i];
            file.setLink(targets.addressOf(i),
                         index >= 0 ? geometries.addressOf(static_cast<std::uint32_t>(index)) : SRecordAddress{});
        }
    }
    // 9. Mesh shapes of emitters and particle systems: the first instance of
    // the node they name in the first visual scene.
    const ListView<SNode> sceneNodes = root.list(&SCollada::visualScenes)[0].list(&SVisualScene::nodes);
    auto firstInstance = [&](const char* url) -> SRecordAddress {
        if (!url || !*url) return {};
        // An image of 10000 bytes with nodes of, say, 100 bytes could hold at most 100 of them, so
        // 101 visits are enough for any real tree and stop one whose child lists loop.
        std::size_t budget = file.getImage().fileSize / sizeof(SNode) + 1;
        // The leading '#' of the url is skipped: "#rock" searches for "rock".
        RecordView<SNode> node = findNode(sceneNodes, url + 1, budget);
        if (!node) return {};
        RecordView<SInstance> instance = node.list(&SNode::instances)[0];
        return instance ? instance.follow(&SInstance::record).address() : SRecordAddress{};
    };
    for (RecordView<SEmitter> emitter : root.list(&SCollada::emitters)) {
        if (!emitter || emitter->shapeKind != 2) continue;
        if (RecordView<SEmitterShape> shape = emitter.follow(&SEmitter::shape))
            file.setLink(shape.field(&SEmitterShape::runtimeInstance), firstInstance(shape.text(&SEmitterShape::nodeUrl)));
    }
    for (RecordView<SParticleSystem> system : root.list(&SCollada::particleSystems)) {
        if (!system || system->shapeKind != 1) continue;
        if (RecordView<SParticleShape> shape = system.follow(&SParticleSystem::shape))
            file.setLink(shape.field(&SParticleShape::runtimeInstance),
                         firstInstance(shape.text(&SParticleShape::nodeUrl)));
    }
    // 10. Done.
    if (std::uint8_t* processed = file.m_image.resolve(root.field(&SCollada::processed).offset, 4)) {
        // Written last, so an image is marked only after all the steps above have run.
        const std::uint32_t one = 1;
        std::memcpy(processed, &one, 4);
    }
}

// Returns 0 when the manager was the last holder, 1 when the file was removed although others hold
// it, 2 when it was left because it is in use, and 3 when it is not held. After a forced unload
// the other holders keep their copy alive, but the next get loads a separate one.
int CResFileManager::unload(const char* fileName, bool force) {
    if (!fileName || !m_fileSystem) return 3;
    std::lock_guard<std::recursive_mutex> lock(getLoadingLock());
    auto found = m_files.find(m_fileSystem->getAbsolutePath(core::stringc(fileName)));
    if (found == m_files.end()) return 3;
    CResFile* file = found->second;
    if (file->getReferenceCount() > 1 && !force) return 2;
    // Worked out before the drop, since the file may no longer exist afterwards.
    const int code = file->getReferenceCount() > 1 ? 1 : 0;
    m_files.erase(found);
    file->drop();
    return code;
}

int CResFileManager::unload(const SCollada* root, bool force) {
    if (!root) return 3;
    std::lock_guard<std::recursive_mutex> lock(getLoadingLock());
    for (auto& [name, file] : m_files)
        if (file->getRoot().get() == root) {
            const core::stringc key = name; // the entry goes away
            // The call erases the entry the loop stands on, so the loop must not go on; returning
            // at once sees to that.
            return unload(key.c_str(), force);
        }
    return 3;
}

const char* CResFileManager::findEffectFile(const char* effectId) const {
    // Read through the held files directly: a passing database handle could
    // unload a file only the manager holds while the walk is on it.
    std::lock_guard<std::recursive_mutex> lock(getLoadingLock());
    // Files are walked in the order of their paths and the first match wins. The returned text
    // belongs to the file's name and is valid only while that file exists.
    for (const auto& [name, file] : m_files)
        if (findById(file->getRoot().list(&SCollada::effects), effectId)) return file->getName().c_str();
    return nullptr;
}

int CResFileManager::unloadUnused() {
    std::lock_guard<std::recursive_mutex> lock(getLoadingLock());
    int count = 0;
    std::vector<core::stringc> names;
    // Names are copied because the loop below erases entries, and each is looked up again in case
    // it has gone meanwhile. It is a single pass: a companion freed by a file that sorts after it
    // stays until the next call.
    for (const auto& entry : m_files) names.push_back(entry.first);
    for (const core::stringc& name : names) {
        auto found = m_files.find(name);
        if (found == m_files.end() || found->second->getReferenceCount() > 1) continue;
        CResFile* file = found->second;
        m_files.erase(found);
        file->drop();
        ++count;
    }
    return count;
}

void CResFileManager::releaseUploadedData(CResFile* file, std::uint32_t kindMask) {
    if (!file) return;
    std::lock_guard<std::recursive_mutex> lock(getLoadingLock());
    res::SResourceImage& image = file->m_image;
    if (image.chunks.empty()) return;
    // The buffers built from the chosen records stop pointing into the blocks.
    for (auto& [word, built] : file->m_buffers)
        if (built.buffer && (built.kind & kindMask)) detachFromFileMemory(*built.buffer, true);
    if (!image.chunksOwnBuffers) {
        for (std::uint8_t* buffer : image.chunkBuffers) memory::release(buffer);
        image.chunkBuffers.clear();
        image.chunks.clear();
        return;
    }
    std::vector<res::SResourceChunk> kept;
    for (res::SResourceChunk& chunk : image.chunks) {
        // A chunk too short to hold its leading kind word counts as kind 0, which matches no mask,
        // so it is kept. With mask 6, a chunk of kind 4 is released and one of kind 1 stays.
        std::uint32_t kind = 0;
        if (chunk.size >= 4) std::memcpy(&kind, chunk.buffer, 4);
        if ((kind & kindMask) == 0) {
            kept.push_back(chunk);
            continue;
        }
        // The block is found by its address and taken off the ownership list along with its
        // release, so it is not released a second time with the image.
        for (auto it = image.chunkBuffers.begin(); it != image.chunkBuffers.end(); ++it)
            if (*it == chunk.buffer) {
                memory::release(*it);
                image.chunkBuffers.erase(it);
                break;
            }
    }
    image.chunks = std::move(kept);
}

void registerResFileManager() {
    // The hook lets the device create its manager without calling this class directly. The object
    // is returned with its first reference, and its constructor makes it the current instance.
    getDeviceHooks().createResFileManager = [](IDevice* device) -> IReferenceCounted* {
        return new CResFileManager(device);
    };
    registerAnimationStreamingManager();
}

} // namespace zorvex::collada
