// The shader managers: the base registry with description files, the null
// driver's placeholder manager and the code-collection layer of
// programmable managers.
#include <cstdio>
#include <cstring>

#include "DeviceFileSystem.h"
#include "zorvex/core/log.h"
#include "zorvex/io/CXMLAttributesReader.h"
#include "zorvex/io/CXMLAttributesWriter.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/io/IReadFile.h"
#include "zorvex/io/IXMLReader.h"
#include "zorvex/io/IXMLWriter.h"
#include "zorvex/video/CNullShaderManager.h"
#include "zorvex/video/CProgrammableShaderManager.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::video {

namespace {

// Keeps shaders in a collection reachable by name and by id, and moves their descriptions between
// memory and .shd files. A load runs from the search paths through an XML reader into an attribute
// set, from there into an empty shader supplied by the derived manager, and ends with the shader
// entering the collection under a fresh id. Saving takes the opposite way, but writes to the base
// directory. Both need a file system, which init or setFileSystem must have supplied first. The
// null manager creates placeholder shaders, while the programmable manager adds a second
// collection for shader codes and a configuration text.
bool endsWithShd(const char* name)
{
    const std::size_t n = std::strlen(name);
    return n >= 4 && std::strcmp(name + n - 4, ".shd") == 0;
}

} // namespace

// ---------------------------------------------------------------------------
// IShaderManager

IShaderManager::~IShaderManager()
{
    m_searchPaths.clear();
    m_shaders.clear();
    if (m_fileSystem)
        m_fileSystem->drop();
    m_fileSystem = nullptr;
}

void IShaderManager::init(IVideoDriver* driver, bool addWorkingDirectory)
{
    m_driver = driver;
    // Without a device file system the manager keeps working in memory, but saveShader and
    // loadShader then return false.
    if (io::IFileSystem* fileSystem = getDeviceFileSystem(driver))
        setFileSystem(fileSystem, addWorkingDirectory);
}

void IShaderManager::setFileSystem(io::IFileSystem* fileSystem, bool addWorkingDirectory)
{
    // Grab before drop: if the same file system is set again, dropping first could release its
    // last reference.
    if (fileSystem)
        fileSystem->grab();
    if (m_fileSystem)
        m_fileSystem->drop();
    m_fileSystem = fileSystem;
    if (!fileSystem)
        return;
    const char* working = fileSystem->getWorkingDirectory();
    // saveShader writes below this directory, whether or not it is also added to the search paths.
    m_baseDirectory = working ? working : ".";
    if (addWorkingDirectory)
        addShaderSearchPath(m_baseDirectory.c_str(), false);
}

void IShaderManager::setRuntimeCompileOptions(char*) {}

const char* IShaderManager::getRuntimeCompileOptions() const
{
    return nullptr;
}

u16 IShaderManager::removeUnusedShaders()
{
    return removeAllShaders(false);
}

void IShaderManager::onDriverReset()
{
    for (u16 id : m_shaders.getIdsByName())
        if (const boost::intrusive_ptr<IShader>& shader = m_shaders.get(id))
            shader->onDriverReset();
}

boost::intrusive_ptr<IBatchBaker> IShaderManager::createBatchBaker(IShader* shader)
{
    return new CGenericBaker(shader);
}

bool IShaderManager::addShader(const boost::intrusive_ptr<IShader>& shader)
{
    if (!shader)
        return false;
    // The name passed on belongs to the shader, hence false for ownership. The shader must have
    // its final name before it is added.
    return m_shaders.insert(shader->getName(), shader, false) != Collection::INVALID_ID;
}

bool IShaderManager::addShader(const char* name, const boost::intrusive_ptr<IShader>& shader)
{
    if (!name || !shader)
        return false;
    // The collection takes over this copy only when the insert succeeds; after a refused insert it
    // must be freed here.
    char* copy = Collection::copyName(name);
    if (m_shaders.insert(copy, shader, true) == Collection::INVALID_ID) {
        delete[] copy;
        return false;
    }
    return true;
}

bool IShaderManager::renameShader(u16 id, const char* name, bool ownsName)
{
    return m_shaders.rename(id, name, ownsName);
}

bool IShaderManager::removeShader(u16 id)
{
    return m_shaders.remove(id, false);
}

u16 IShaderManager::removeAllShaders(bool force)
{
    // Counts only the entries the collection reports as removed, so the result can be lower than
    // the number of shaders visited.
    u16 removed = 0;
    for (u16 id : m_shaders.getIdsByName())
        if (m_shaders.remove(id, force))
            ++removed;
    return removed;
}

void IShaderManager::addShaderSearchPath(const char* path, bool atFront)
{
    if (!path)
        return;
    // A path already listed keeps its place, even if atFront asks for the front. The comparison is
    // by text, so "data" and "data/" count as two paths.
    for (const core::stringc& existing : m_searchPaths)
        if (existing == path)
            return;
    if (atFront)
        m_searchPaths.insert(m_searchPaths.begin(), core::stringc(path));
    else
        m_searchPaths.push_back(core::stringc(path));
}

bool IShaderManager::saveShader(const boost::intrusive_ptr<IShader>& shader, const char* name)
{
    if (!shader || !name || !m_fileSystem)
        return false;
    char path[MAX_SHADER_PATH];
    // The suffix is added only when it is missing: both "water" and "water.shd" end up as
    // water.shd in the base directory.
    const int length = std::snprintf(path, sizeof(path), endsWithShd(name) ? "%s/%s" : "%s/%s.shd",
                                     m_baseDirectory.c_str(), name);
    // A path the buffer cannot hold names no file of ours: refused.
    if (length < 0 || u32(length) >= sizeof(path))
        return false;
    io::IXMLWriter* xml = m_fileSystem->createXMLWriter(path);
    if (!xml)
        return false;
    io::IAttributes* attributes = m_fileSystem->createEmptyAttributes(m_driver);
    if (!attributes) {
        xml->drop();
        return false;
    }
    bool written;
    {
        // The inner scope destroys the writer before the XML object it works on is dropped.
        io::CXMLAttributesWriter writer(xml, true);
        shader->serializeAttributes(attributes);
        written = writer.write(attributes);
    }
    attributes->drop();
    xml->drop();
    return written;
}

bool IShaderManager::loadShader(const char* fileName)
{
    if (!fileName || !m_fileSystem)
        return false;
    char path[MAX_SHADER_PATH];
    char found[MAX_SHADER_PATH];
    bool exists = false;
    // The loop does not stop at the first hit. Each later path that also holds the file replaces
    // the earlier one, so the last match in the list is opened.
    for (const core::stringc& searchPath : m_searchPaths) {
        const int length = std::snprintf(path, sizeof(path), "%s/%s", searchPath.c_str(), fileName);
        if (length < 0 || u32(length) >= sizeof(path))
            continue;
        if (m_fileSystem->existFile(path)) {
            // path is overwritten in the next round, so a hit is saved in found. The extra byte
            // copies the terminating zero.
            std::memcpy(found, path, std::size_t(length) + 1);
            exists = true;
        }
    }
    // Unlike saveShader, loading does not add the suffix: "water" is refused even if the search
    // found a file of that name.
    if (!exists || !endsWithShd(fileName))
        return false;
    io::IReadFile* file = m_fileSystem->createAndOpenFile(found);
    if (!file)
        return false;
    boost::intrusive_ptr<IShader> shader = createEmptyShader(fileName);
    // A null shader also leaves xml null, so the single check below covers both failures, and the
    // file is dropped on either path.
    io::IXMLReader* xml = shader ? m_fileSystem->createXMLReader(file) : nullptr;
    file->drop();
    if (!xml)
        return false;
    io::IAttributes* attributes = m_fileSystem->createEmptyAttributes(m_driver);
    if (!attributes) {
        xml->drop();
        return false;
    }
    {
        io::CXMLAttributesReader reader(xml, false);
        reader.read(attributes);
    }
    // Replaces the empty shader's name with the one in the description. That name, not the file
    // name, is checked and registered below.
    shader->deserializeAttributes(attributes);
    attributes->drop();
    xml->drop();
    // The shader's own id follows the entry it lands in, so that lookups by
    // id (the batch baker) find it. A name taken already is refused.
    if (m_shaders.getId(shader->getName()) != Collection::INVALID_ID)
        return false;
    // The id is set before the insert, so that it equals the slot the collection hands out next.
    // Nothing may be added between these two steps.
    shader->setId(m_shaders.getNextFreeId());
    return addShader(shader);
}

// ---------------------------------------------------------------------------
// Placeholder shaders of the null driver

CNullShader::CNullShader(u16 id, const char* name, IVideoDriver* driver)
    : IShader(id, name, driver), m_idCopy(id)
{
}

// The copy is brought up to date only on demand, when the stale flag is set; both getters call
// this before they return.
void CNullShader::refreshIdCopy()
{
    if (m_idCopyStale) {
        m_idCopy = m_id;
        m_idCopyStale = false;
    }
}

void CNullShader::deserializeAttributes(io::IAttributes* in)
{
    IShader::deserializeAttributes(in);
    m_idCopy = m_id;
    m_idCopyStale = false;
}

u32 CNullShader::getIdCopy()
{
    refreshIdCopy();
    return m_idCopy;
}

u32 CNullShader::getValue()
{
    refreshIdCopy();
    return m_value;
}

boost::intrusive_ptr<IShader> CNullShaderManager::createShader(const char* name)
{
    if (!name)
        return nullptr;
    // Asking for a known name returns the existing shader, so repeated calls do not create
    // duplicates.
    const u16 id = m_shaders.getId(name);
    if (id != Collection::INVALID_ID)
        return m_shaders.get(id);
    boost::intrusive_ptr<CNullShader> shader(new CNullShader(m_shaders.getNextFreeId(), name, m_driver));
    shader->setVertexAttributeMask(0x1);
    if (!addShader(shader))
        return nullptr;
    return shader;
}

// Id 0 and the empty name are only provisional: loadShader fills in both before it adds the
// shader.
boost::intrusive_ptr<IShader> CNullShaderManager::createEmptyShader(const char*)
{
    return new CNullShader(0, "", m_driver);
}

// ---------------------------------------------------------------------------
// CProgrammableShaderManager

CProgrammableShaderManager::~CProgrammableShaderManager()
{
    delete[] m_configuration;
    m_configuration = nullptr;
    m_codes.clear();
}

boost::intrusive_ptr<IShaderCode> CProgrammableShaderManager::getShaderCode(const char* name) const
{
    const u16 id = m_codes.getId(name);
    // An unknown name gives a null pointer; the collection is not asked for the invalid id.
    return id == CodeCollection::INVALID_ID ? nullptr : m_codes.get(id);
}

u16 CProgrammableShaderManager::addShaderCode(const boost::intrusive_ptr<IShaderCode>& code)
{
    if (!code)
        return CodeCollection::INVALID_ID;
    return m_codes.insert(code->getName(), code, false);
}

bool CProgrammableShaderManager::renameShaderCode(u16 id, const char* name, bool ownsName)
{
    return m_codes.rename(id, name, ownsName);
}

u16 CProgrammableShaderManager::removeAllShaderCodes(bool force)
{
    u16 removed = 0;
    for (u16 id : m_codes.getIdsByName())
        if (m_codes.remove(id, force))
            ++removed;
    return removed;
}

// Shaders go first, so any reference a removed shader held to a code is gone before the codes are
// examined. The returned count covers shaders alone.
u16 CProgrammableShaderManager::removeUnusedShaders()
{
    const u16 removed = IShaderManager::removeUnusedShaders();
    removeAllShaderCodes(false);
    return removed;
}

void CProgrammableShaderManager::setConfiguration(const char* text, s32 length)
{
    delete[] m_configuration;
    m_configuration = nullptr;
    // A length of -1 marks that no configuration is set, which differs from an empty text of
    // length 0. A null text or a negative length therefore clears the configuration.
    m_configurationLength = -1;
    if (!text || length < 0)
        return;
    // The length excludes the terminator, so one more byte is allocated: a text of 5 characters
    // takes 6 bytes. Zeros inside the text are copied as they are.
    m_configuration = new char[std::size_t(length) + 1];
    std::memcpy(m_configuration, text, std::size_t(length));
    m_configuration[length] = 0;
    m_configurationLength = length;
}

} // namespace zorvex::video
