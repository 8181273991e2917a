// Technique maps: the "ZORVEXTECHNIQUEMAPS" reader and the byte tables that
// send each technique of each renderer to another one of the same renderer,
// per (map, group) pair.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../texshader/DeviceFileSystem.h"
#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/core/SProcessBufferAllocator.h"
#include "zorvex/core/log.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/io/IXMLReader.h"
#include "zorvex/video/IMaterialTechniqueMapsReader.h"
#include "zorvex/collada/CColladaFactory.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::video {

namespace {

// ErrorKind is compared with these pointers by address, so an element's kind has to be one of
// these constants, not another string with the same letters. Names that come from the XML are
// compared with strcmp.
const char* const KindMap = "map";
const char* const KindGroup = "group";
const char* const KindRenderer = "renderer";
const char* const KindRule = "rule";
const char* const KindDefaultGroup = "default_group";
const char* const RootName = "ZORVEXTECHNIQUEMAPS";

} // namespace

// ---- the reader ---------------------------------------------------------------

IMaterialTechniqueMapsReader::IMaterialTechniqueMapsReader(CMaterialRendererManager& manager,
                                                           collada::CColladaFactory* factory)
    : Manager(manager), Factory(factory)
{
}

IMaterialTechniqueMapsReader::~IMaterialTechniqueMapsReader() = default;

// Only logs. It leaves the pending error alone, so reading goes on with the next element;
// applyRule() relies on this when one renderer under a wildcard lacks a technique.
void IMaterialTechniqueMapsReader::reportError(const char* message, const char* detail)
{
    const std::string hint =
        detail && *detail ? std::string(message) + ":" + detail : std::string(message ? message : "");
    core::logTextWithHint(ElementKind ? ElementKind : "", hint.c_str(), ELL_ERROR);
}

// Logs and also makes read() skip opening elements until it meets an end tag of the kind stored
// here. A handler must therefore set ElementKind before its first check.
void IMaterialTechniqueMapsReader::error(const char* message, const char* detail)
{
    Error = true;
    ErrorKind = ElementKind;
    reportError(message, detail);
}

bool IMaterialTechniqueMapsReader::read(io::IReadFile* file)
{
    io::IXMLReaderUTF8* xml = file ? io::createIXMLReaderUTF8(file) : nullptr;
    if (!xml)
        return false;
    struct SDrop
    {
        io::IXMLReaderUTF8* Reader;
        ~SDrop() { Reader->drop(); }
    } dropReader{xml};

    if (!xml->read()) {
        core::logText("empty document", ELL_ERROR);
        return false;
    }
    while (!(xml->getNodeType() == io::EXN_ELEMENT && !std::strcmp(xml->getNodeName(), RootName))) {
        if (!xml->read()) {
            core::logText("not a Zorvex Technique Maps file", ELL_ERROR);
            return false;
        }
    }
    // The old names and tables are dropped only after the root has been found, so a file of
    // another kind leaves the loaded maps in use.
    clearNames(0);
    clearNames(1);
    resetTables();
    // This name gets index 0 in the group scope. A default_group element can later replace it with
    // another name at the same index.
    getOrAddName(1, "default");
    // An element in the empty form ("/>") has no end here: the end node the
    // XML reader makes up for it is passed over, so an error such an element
    // raises stays pending until an end tag of its kind.
    bool emptyElement = xml->isEmptyElement();
    while (xml->read()) {
        const char* name = xml->getNodeName();
        if (xml->getNodeType() == io::EXN_ELEMENT_END && emptyElement) {
            emptyElement = false;
            continue;
        }
        emptyElement = false;
        if (xml->getNodeType() == io::EXN_ELEMENT) {
            emptyElement = xml->isEmptyElement();
            // While an error is pending, opening elements are passed over, but end tags are still
            // handled below so that the scopes get closed.
            if (ErrorKind)
                continue;
            if (!std::strcmp(name, KindMap))
                scopeElement(*xml, 0);
            else if (!std::strcmp(name, KindGroup))
                scopeElement(*xml, 1);
            else if (!std::strcmp(name, KindRenderer))
                rendererElement(*xml);
            else if (!std::strcmp(name, KindRule))
                ruleElement(*xml);
            else if (!std::strcmp(name, KindDefaultGroup))
                defaultGroupElement(*xml);
        } else if (xml->getNodeType() == io::EXN_ELEMENT_END) {
            if (!std::strcmp(name, KindMap)) {
                // Only the end tag of the kind that failed lifts the error; the scope's own fields
                // are reset either way.
                if (ErrorKind == KindMap) {
                    ErrorKind = nullptr;
                    Error = false;
                }
                CurrentMap = -1;
                MapWildcard = false;
                endScope(0);
            } else if (!std::strcmp(name, KindGroup)) {
                if (ErrorKind == KindGroup) {
                    ErrorKind = nullptr;
                    Error = false;
                }
                CurrentGroup = -1;
                GroupWildcard = false;
                endScope(1);
            } else if (!std::strcmp(name, KindRenderer)) {
                if (ErrorKind == KindRenderer) {
                    ErrorKind = nullptr;
                    Error = false;
                }
                CurrentRenderer = 0xFFFF;
                RendererWildcard = false;
            } else if (!std::strcmp(name, KindRule)) {
                if (ErrorKind == KindRule) {
                    ErrorKind = nullptr;
                    Error = false;
                }
            } else if (!std::strcmp(name, RootName)) {
                break;
            }
        }
    }
    // Without a map there is nothing to index, so the group names go too. The load still returns
    // true, with the tables left empty by resetTables().
    if (getNameCount(0) > 0) {
        commit();
    } else {
        clearNames(0);
        clearNames(1);
    }
    return true;
}

// The name of an id or ref attribute; null for none (then the error or the
// wildcard is set).
const char* IMaterialTechniqueMapsReader::readName(io::IXMLReaderUTF8& xml, const char* attribute, bool* wildcard)
{
    const bool id = !std::strcmp(attribute, "id");
    const char* value = xml.getAttributeValue(attribute);
    if (!value) {
        error(id ? "missing id attribute" : "missing ref attribute");
        return nullptr;
    }
    if (!*value) {
        error(id ? "empty id attribute" : "empty ref attribute");
        return nullptr;
    }
    // A null result can mean a wildcard or an error, so a caller that must tell them apart tests
    // the flag.
    if (!std::strcmp(value, "*")) {
        *wildcard = true;
        return nullptr;
    }
    // The escaped form gives the literal name "*", which could not be written otherwise.
    if (!std::strcmp(value, "\\*"))
        return "*";
    return value;
}

// Serves both scopes: 0 is a map, 1 a group. With neither the other scope nor a renderer open, the
// element declares a name through "id"; otherwise it refers to one through "ref". Once both
// indices are known, the pair's table is made ready for the rules inside.
void IMaterialTechniqueMapsReader::scopeElement(io::IXMLReaderUTF8& xml, u8 scope)
{
    ElementKind = scope ? KindGroup : KindMap;
    s32& current = scope ? CurrentGroup : CurrentMap;
    bool& scopeWildcard = scope ? GroupWildcard : MapWildcard;
    const s32 other = scope ? CurrentMap : CurrentGroup;
    if (current >= 0) {
        error("presence in wrong scope");
        return;
    }
    if (other < 0 && CurrentRenderer == 0xFFFF) {
        const char* name = readName(xml, "id", &scopeWildcard);
        if (!name)
            return;
        current = getOrAddName(scope, name);
        // A declared map gets its table for group 0 at once. The third map, index 2, gets the key
        // {2, 0}.
        if (scope == 0 && current >= 0)
            ensureTable({u32(current), 0});
        return;
    }
    const char* name = readName(xml, "ref", &scopeWildcard);
    if (!name)
        return;
    current = getOrAddName(scope, name);
    if (current < 0) {
        error(scope ? "undeclared group" : "undeclared map", name);
        return;
    }
    // The nesting order does not matter: a group inside a map and a map inside a group lead to the
    // same key.
    if (CurrentMap >= 0 && CurrentGroup >= 0)
        ensureTable({u32(CurrentMap), u32(CurrentGroup)});
}

void IMaterialTechniqueMapsReader::defaultGroupElement(io::IXMLReaderUTF8& xml)
{
    ElementKind = KindDefaultGroup;
    // Index 0 can only be renamed while nothing refers to it yet. A group count of 1 is the
    // "default" that read() added, so more than 1 means that another group exists.
    if (DefaultGroupSeen || getNameCount(1) > 1 || getNameCount(0) > 0) {
        error("misplaced default_group");
        return;
    }
    // A local flag, so that a star here does not switch on GroupWildcard.
    bool wildcard = false;
    const char* name = readName(xml, "id", &wildcard);
    if (wildcard) {
        error("wildcard not allowed");
        return;
    }
    clearNames(1);
    if (name)
        getOrAddName(1, name);
    DefaultGroupSeen = true;
}

// A url has the form "file#effect". The effect is first looked up among the registered renderers,
// and built from the file only if that fails and a file part is given. For "a.dae#b" the file is
// "a.dae" and the name "b"; for "#b" the lookup is the only attempt.
void IMaterialTechniqueMapsReader::rendererElement(io::IXMLReaderUTF8& xml)
{
    ElementKind = KindRenderer;
    if (CurrentRenderer != 0xFFFF) {
        error("presence in wrong scope");
        return;
    }
    std::string given;
    if (const char* url = xml.getAttributeValue("url")) {
        const char* hash = std::strchr(url, '#');
        if (!hash) {
            // A url names a file and an effect: without '#' it names neither.
            error("renderer not found", url);
            return;
        }
        given = hash + 1;
        CurrentRenderer = Manager.getMaterialRendererID(given.c_str());
        if (CurrentRenderer == 0xFFFF && hash != url) {
            const std::string file(url, hash);
            const collada::CColladaDatabase database(file.c_str(), Factory ? Factory : &collada::getDefaultFactory());
            if (!database) {
                error("effect file not found", file.c_str());
                return;
            }
            const boost::intrusive_ptr<CMaterialRenderer> renderer =
                database.constructEffect(Manager.getDriver(), given.c_str());
            // The id is used only if the manager returns this same object for it. Otherwise
            // CurrentRenderer stays 0xFFFF and the check at the end raises the error.
            if (renderer && Manager.getMaterialRenderer(renderer->getID()) == renderer)
                CurrentRenderer = renderer->getID();
        }
    } else {
        const char* name = readName(xml, "ref", &RendererWildcard);
        if (!name && !RendererWildcard) {
            error("missing url or ref attribute");
            return;
        }
        if (!name)
            return;
        given = name;
        CurrentRenderer = Manager.getMaterialRendererID(name);
    }
    if (CurrentRenderer == 0xFFFF)
        error("renderer not found", given.c_str());
}

// Technique names are resolved here only for a single renderer, because each renderer numbers its
// own techniques. Under a renderer wildcard 255 is passed on and applyRule() resolves the names
// for each renderer in turn.
void IMaterialTechniqueMapsReader::ruleElement(io::IXMLReaderUTF8& xml)
{
    ElementKind = KindRule;
    const bool haveRenderer = CurrentRenderer != 0xFFFF || RendererWildcard;
    // A wildcard in one scope is enough at this point; apply() decides which tables it reaches.
    const bool havePair = MapWildcard || GroupWildcard || (CurrentMap >= 0 && CurrentGroup >= 0);
    if (!haveRenderer || !havePair) {
        error("presence in wrong scope");
        return;
    }
    const char* from = xml.getAttributeValue("from");
    const char* to = xml.getAttributeValue("to");
    if (!from || !to) {
        error("missing rule attribute", from ? "to" : "from");
        return;
    }
    // The star is tested before the escape is undone. In the other order the name "*" would be
    // taken for the wildcard.
    const bool everyTechnique = !std::strcmp(from, "*");
    if (!std::strcmp(from, "\\*"))
        from = "*";
    if (CurrentRenderer != 0xFFFF) {
        const boost::intrusive_ptr<CMaterialRenderer> r = Manager.getMaterialRenderer(CurrentRenderer);
        if (!r)
            return;
        // 255 has two meanings: every technique, when the rule asks for it, and not found, when it
        // comes from getTechniqueID(). That is why the flag is tested along with it.
        const u8 f = everyTechnique ? u8(255) : r->getTechniqueID(from);
        if (!everyTechnique && f == 255) {
            error("unknown technique name", (std::string(from) + " in renderer " + r->getName()).c_str());
            return;
        }
        const u8 t = r->getTechniqueID(to);
        if (t == 255) {
            error("unknown technique name", (std::string(to) + " in renderer " + r->getName()).c_str());
            return;
        }
        applyRule(everyTechnique ? nullptr : from, f, to, t);
        return;
    }
    applyRule(everyTechnique ? nullptr : from, 255, to, 255);
}

// ---- the manager's load state ----------------------------------------------------

class CMaterialRendererManager::CMaterialTechniqueMapLoadState : public IMaterialTechniqueMapsReader
{
public:
    using IMaterialTechniqueMapsReader::IMaterialTechniqueMapsReader;
    ~CMaterialTechniqueMapLoadState() override
    {
        CurrentTable = nullptr;
        Tables.clear();
    }

    u32 getNameCount(u8 scope) const override { return u32(Manager.m_techniqueMapNames[scope & 1].size()); }

    // Indices follow the order of insertion from 0 without gaps, and commit() uses them as
    // positions in a list. A known name gives back its old index.
    s32 getOrAddName(u8 scope, const char* name) override
    {
        auto& names = Manager.m_techniqueMapNames[scope & 1];
        const core::SSharedString key(name);
        auto found = names.find(key);
        if (found != names.end())
            return s32(found->second);
        const u32 index = u32(names.size());
        names.emplace(key, index);
        return s32(index);
    }

    void clearNames(u8 scope) override { Manager.m_techniqueMapNames[scope & 1].clear(); }

    void resetTables() override
    {
        // The driver lets go of its active map first, because the rows and tables it may point
        // into are cleared next.
        if (IVideoDriver* driver = Manager.getDriver())
            driver->setActiveTechniqueMap(nullptr);
        Manager.m_techniqueMapRows.clear();
        Manager.m_techniqueMapTables.clear();
        for (auto& list : Manager.m_techniqueMapNameList)
            list.clear();
        // Gives each renderer a block of bytes, one per technique. Technique counts of 2, 3 and 1
        // give the offsets 0, 2 and 5 and a total of 6, which is the size of every table.
        u32 total = 0;
        for (u16 id : Manager.m_renderers.getIdsByName()) {
            Manager.getProperties(id)->TechniqueMapOffset = total;
            total += Manager.getMaterialRenderer(id)->getTechniqueCount();
        }
        Manager.m_techniqueTotal = total;
    }

    // A new table starts as the identity within each block, so a technique that no rule names maps
    // to itself. A table that exists already keeps the rules written to it.
    void ensureTable(const SMapGroupKey& key) override
    {
        auto found = Tables.find(key);
        if (found == Tables.end()) {
            Table table(Manager.m_techniqueTotal);
            for (u16 id : Manager.m_renderers.getIdsByName()) {
                const u32 offset = Manager.getProperties(id)->TechniqueMapOffset;
                const u8 count = Manager.getMaterialRenderer(id)->getTechniqueCount();
                // Renderers registered since the layout have no block.
                for (u8 t = 0; t < count && offset != 0xFFFFFFFFu && u64(offset) + t < table.size(); ++t)
                    table[offset + t] = t;
            }
            found = Tables.emplace(key, std::move(table)).first;
        }
        // Rules go straight to this table only if its pair is the open one. The group 0 table of a
        // newly declared map is not, since no group is open then.
        if (CurrentMap == s32(key.Map) && CurrentGroup == s32(key.Group))
            CurrentTable = &found->second;
    }

    void endScope(u8) override { CurrentTable = nullptr; }

    void applyRule(const char* from, u8 fromTechnique, const char* to, u8 toTechnique) override
    {
        if (CurrentRenderer != 0xFFFF) {
            apply(CurrentRenderer, fromTechnique, toTechnique);
            return;
        }
        for (u16 id : Manager.m_renderers.getIdsByName()) {
            const boost::intrusive_ptr<CMaterialRenderer> r = Manager.getMaterialRenderer(id);
            const u8 f = from ? r->getTechniqueID(from) : u8(255);
            const u8 t = to ? r->getTechniqueID(to) : u8(255);
            // Under a wildcard, a renderer without the named technique is skipped and the others
            // still get the rule.
            if ((from && f == 255) || t == 255) {
                if (!SilenceUnknownTechniques)
                    reportError("unknown technique name",
                                (std::string(f == 255 && from ? from : to ? to : "") + " in renderer " + r->getName())
                                    .c_str());
                continue;
            }
            apply(id, f, t);
        }
    }

    // Joins the tables into one array and gives each pair a row pointer at map * groups + group.
    // With 3 groups, map 1 and group 2 use row 5. A pair without a table keeps a null row.
    void commit() override
    {
        const u32 maps = getNameCount(0);
        const u32 groups = getNameCount(1);
        Manager.m_techniqueMapRows.assign(std::size_t(maps) * groups, nullptr);
        Manager.m_techniqueMapTables.clear();
        Manager.m_techniqueMapTables.reserve(Tables.size() * std::size_t(Manager.m_techniqueTotal));
        for (const auto& [key, table] : Tables)
            Manager.m_techniqueMapTables.insert(Manager.m_techniqueMapTables.end(), table.begin(), table.end());
        // The pointers are taken in a second pass, when the array has its final size; a
        // reallocation during the first pass would leave them dangling.
        std::size_t at = 0;
        for (const auto& [key, table] : Tables) {
            if (key.Map < maps && key.Group < groups)
                Manager.m_techniqueMapRows[std::size_t(key.Map) * groups + key.Group] =
                    Manager.m_techniqueMapTables.data() + at;
            at += table.size();
        }
        for (u8 scope = 0; scope < 2; ++scope) {
            auto& list = Manager.m_techniqueMapNameList[scope];
            // Turns an index back into a name. The list borrows the strings of the name keys, so
            // it must not outlive them.
            list.assign(Manager.m_techniqueMapNames[scope].size(), nullptr);
            for (const auto& [name, index] : Manager.m_techniqueMapNames[scope])
                list[index] = name.c_str();
        }
    }

private:
    using Table = std::vector<u8, core::SProcessBufferAllocator<u8>>;

    // One rule in the chosen tables: the renderer's block, every byte or one.
    void apply(u16 renderer, u8 from, u8 to)
    {
        const u32 offset = Manager.getProperties(renderer)->TechniqueMapOffset;
        const u8 count = Manager.getMaterialRenderer(renderer)->getTechniqueCount();
        // A renderer registered during this load (a url's effect) has no
        // block in the tables: writing at its offset would run past them.
        if (offset == 0xFFFFFFFFu || u64(offset) + count > Manager.m_techniqueTotal)
            return;
        auto write = [&](Table& table) {
            // With offset 2 and count 3, from 255 fills bytes 2 to 4, while from 1 changes byte 3
            // alone.
            if (from == 255)
                std::memset(table.data() + offset, to, count);
            else if (from < count)
                table[offset + from] = to;
        };
        if (CurrentTable) {
            write(*CurrentTable);
            return;
        }
        // No pair is open, so the wildcards choose: an open map wildcard with group 1 reaches the
        // group 1 table of each map. Only tables that exist already are written, so the order of
        // elements in the file matters.
        for (auto& [key, table] : Tables) {
            const bool map = MapWildcard || s32(key.Map) == CurrentMap;
            const bool group = GroupWildcard || s32(key.Group) == CurrentGroup;
            if (map && group)
                write(table);
        }
    }

    std::map<SMapGroupKey, Table> Tables;
    // Points into Tables. A std::map does not move its elements on insertion, so the pointer
    // survives new tables.
    Table* CurrentTable = nullptr;
};

bool CMaterialRendererManager::loadTechniqueMaps(const char* fileName, collada::CColladaFactory* factory)
{
    io::IFileSystem* fileSystem = getDeviceFileSystem(getDriver());
    io::IReadFile* file = fileSystem && fileName ? fileSystem->createAndOpenFile(fileName) : nullptr;
    if (!file)
        return false;
    const bool result = loadTechniqueMaps(file, factory);
    file->drop();
    return result;
}

bool CMaterialRendererManager::loadTechniqueMaps(io::IReadFile* file, collada::CColladaFactory* factory)
{
    // The tables use the process buffer allocator, whose heap fallback is switched on for the
    // load. The former setting is put back afterwards, whatever it was.
    const bool previous = core::getProcessBufferHeapFallback();
    core::setProcessBufferHeapFallback(true);
    bool result;
    {
        // The state lives in an inner block so that its tables are freed before the setting is put
        // back.
        CMaterialTechniqueMapLoadState state(*this, factory);
        result = state.read(file);
    }
    core::setProcessBufferHeapFallback(previous);
    return result;
}

// Only looks up and adds no name, unlike getOrAddName(). 0xFFFFFFFF means not found.
u32 CMaterialRendererManager::getTechniqueMapNameIndex(u8 scope, const char* name) const
{
    const core::SSharedString key(name, false);
    if (key.isNull())
        return 0xFFFFFFFFu;
    const auto& names = m_techniqueMapNames[scope & 1];
    auto found = names.find(key);
    return found == names.end() ? 0xFFFFFFFFu : found->second;
}

} // namespace zorvex::video
