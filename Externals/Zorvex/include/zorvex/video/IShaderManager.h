#pragma once
// The base of the driver's shader managers: every shader of the driver under
// a 16-bit id and a unique name, search paths and a base directory for
// shader description files (.shd), a batch baker per shader, driver resets
// and the removal of shaders nobody else holds. The driver owns its manager
// and deletes it.
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/SIDedCollection.h"
#include "zorvex/core/stringc.h"
#include "zorvex/core/zorvexTypes.h"
#include "zorvex/video/IBatchBaker.h"
#include "zorvex/video/IShader.h"

namespace zorvex::io {
class IFileSystem;
}

namespace zorvex::video {

class IVideoDriver;

namespace detail::shadermanager {

// What the manager keeps per shader: its cached batch baker.
struct SShaderProperties
{
    boost::intrusive_ptr<IBatchBaker> BatchBaker;
};

} // namespace detail::shadermanager

class IShaderManager
{
public:
    using Collection = core::detail::SIDedCollection<boost::intrusive_ptr<IShader>, u16, false,
                                                     detail::shadermanager::SShaderProperties,
                                                     core::detail::sidedcollection::SValueTraits>;

    // The longest description path, terminator included.
    static constexpr u32 MAX_SHADER_PATH = 250;

    IShaderManager() = default;
    virtual ~IShaderManager();

    IShaderManager(const IShaderManager&) = delete;
    IShaderManager& operator=(const IShaderManager&) = delete;

    // Keeps the driver, takes its device's file system and its working
    // directory as base directory (added as a search path when asked).
    virtual void init(IVideoDriver* driver, bool addWorkingDirectory);
    virtual void setRuntimeCompileOptions(char* options);
    virtual const char* getRuntimeCompileOptions() const;
    virtual u16 removeUnusedShaders();
    virtual void onDriverReset();
    // A new shader of the manager's kind, not registered.
    virtual boost::intrusive_ptr<IShader> createEmptyShader(const char* name) = 0;
    virtual boost::intrusive_ptr<IBatchBaker> createBatchBaker(IShader* shader);

    IVideoDriver* getDriver() const { return m_driver; }
    // Replaces the file system of the description files (counted) and takes
    // its working directory as base directory.
    void setFileSystem(io::IFileSystem* fileSystem, bool addWorkingDirectory);
    io::IFileSystem* getFileSystem() const { return m_fileSystem; }

    u16 getShaderId(const char* name) const { return m_shaders.getId(name); }
    const boost::intrusive_ptr<IShader>& getShader(u16 id) const { return m_shaders.get(id); }
    u16 getShaderCount() const { return m_shaders.size(); }
    // The id the next registration hands out.
    u16 getNextFreeId() const { return m_shaders.getNextFreeId(); }
    std::size_t getEntryCount() const { return m_shaders.getEntryCount(); }
    detail::shadermanager::SShaderProperties* getProperties(u16 id) { return m_shaders.getProperties(id); }

    bool addShader(const boost::intrusive_ptr<IShader>& shader);
    bool addShader(const char* name, const boost::intrusive_ptr<IShader>& shader);
    bool renameShader(u16 id, const char* name, bool ownsName);
    bool removeShader(u16 id);
    u16 removeAllShaders(bool force);

    void addShaderSearchPath(const char* path, bool atFront);
    const std::vector<core::stringc>& getShaderSearchPaths() const { return m_searchPaths; }
    const core::stringc& getBaseDirectory() const { return m_baseDirectory; }

    bool saveShader(const boost::intrusive_ptr<IShader>& shader, const char* name);
    bool loadShader(const char* fileName);

protected:
    Collection m_shaders;
    IVideoDriver* m_driver = nullptr;
    std::vector<core::stringc> m_searchPaths;
    core::stringc m_baseDirectory = ".";
    io::IFileSystem* m_fileSystem = nullptr;
};

} // namespace zorvex::video

// The null driver's manager is declared with the base it derives from.
#include "zorvex/video/CNullShaderManager.h"
