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
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::video {

namespace {

const char* const KindMap = "map";
const char* const KindGroup = "group";
const char* const KindRenderer = "renderer";
const char* const KindRule = "rule";
const char* const KindDefaultGroup = "default_group";

} // namespace

class CTechniqueMapLoader
{
public:
    CTechniqueMapLoader(CMaterialRendererManager& manager, collada::CColladaFactory* factory)
        : m(manager), m_factory(factory)
    {
    }

    bool read(io::IXMLReaderUTF8& xml)
    {
        if (!xml.read()) {
            core::logText("empty document", ELL_ERROR);
            return false;
        }
        while (!(xml.getNodeType() == io::EXN_ELEMENT && !std::strcmp(xml.getNodeName(), "ZORVEXTECHNIQUEMAPS"))) {
            if (!xml.read()) {
                core::logText("not a Zorvex Technique Maps file", ELL_ERROR);
                return false;
            }
        }
        for (auto& names : m.m_techniqueMapNames)
            names.clear();
        resetTables();
        getOrAddName(1, "default");
        const bool emptyRoot = xml.isEmptyElement();
        while (!emptyRoot && xml.read()) {
            const char* name = xml.getNodeName();
            if (xml.getNodeType() == io::EXN_ELEMENT) {
                if (m_errorKind)
                    continue;
                if (!std::strcmp(name, KindMap))
                    scopeElement(xml, 0);
                else if (!std::strcmp(name, KindGroup))
                    scopeElement(xml, 1);
                else if (!std::strcmp(name, KindRenderer))
                    rendererElement(xml);
                else if (!std::strcmp(name, KindRule))
                    ruleElement(xml);
                else if (!std::strcmp(name, KindDefaultGroup))
                    defaultGroupElement(xml);
            } else if (xml.getNodeType() == io::EXN_ELEMENT_END) {
                if (!std::strcmp(name, KindMap) || !std::strcmp(name, KindGroup)) {
                    const u8 scope = name[0] == 'm' ? 0 : 1;
                    if (m_errorKind == (scope ? KindGroup : KindMap))
                        m_errorKind = nullptr;
                    m_current[scope] = -1;
                    m_wildcard[scope] = false;
                    m_table = nullptr;
                } else if (!std::strcmp(name, KindRenderer)) {
                    if (m_errorKind == KindRenderer)
                        m_errorKind = nullptr;
                    m_renderer = 0xFFFF;
                    m_rendererWildcard = false;
                } else if (!std::strcmp(name, KindRule)) {
                    if (m_errorKind == KindRule)
                        m_errorKind = nullptr;
                } else if (!std::strcmp(name, "ZORVEXTECHNIQUEMAPS")) {
                    break;
                }
            }
        }
        if (!m.m_techniqueMapNames[0].empty())
            commit();
        else
            for (auto& names : m.m_techniqueMapNames)
                names.clear();
        return true;
    }

private:
    typedef std::pair<u32, u32> Key;

    void error(const char* message, const std::string& detail = std::string())
    {
        m_errorKind = m_kind;
        const std::string hint = detail.empty() ? std::string(message) : std::string(message) + ":" + detail;
        core::logTextWithHint(m_kind, hint.c_str(), ELL_ERROR);
    }

    s32 getOrAddName(u8 scope, const char* name)
    {
        auto& names = m.m_techniqueMapNames[scope];
        const core::SSharedString key(name);
        auto found = names.find(key);
        if (found != names.end())
            return s32(found->second);
        const u32 index = u32(names.size());
        names.emplace(key, index);
        return s32(index);
    }

    void resetTables()
    {
        if (IVideoDriver* driver = m.getDriver())
            driver->setActiveTechniqueMap(nullptr);
        m.m_techniqueMapRows.clear();
        m.m_techniqueMapTables.clear();
        for (auto& list : m.m_techniqueMapNameList)
            list.clear();
        u32 total = 0;
        for (u16 id : m.m_renderers.getIdsByName()) {
            m.getProperties(id)->TechniqueMapOffset = total;
            total += m.getMaterialRenderer(id)->getTechniqueCount();
        }
        m.m_techniqueTotal = total;
    }

    void ensureTable(u32 map, u32 group)
    {
        const Key key(map, group);
        auto found = m_tables.find(key);
        if (found == m_tables.end()) {
            std::vector<u8> table(m.m_techniqueTotal);
            for (u16 id : m.m_renderers.getIdsByName()) {
                const u32 offset = m.getProperties(id)->TechniqueMapOffset;
                const u8 count = m.getMaterialRenderer(id)->getTechniqueCount();
                for (u8 t = 0; t < count && offset != 0xFFFFFFFFu && offset + t < table.size(); ++t)
                    table[offset + t] = t;
            }
            found = m_tables.emplace(key, std::move(table)).first;
        }
        if (m_current[0] == s32(map) && m_current[1] == s32(group))
            m_table = &found->second;
    }

    // The name of an id or ref attribute; null for none (then the error or
    // the wildcard is set).
    const char* readName(io::IXMLReaderUTF8& xml, const char* attribute, bool* wildcard)
    {
        const char* value = xml.getAttributeValue(attribute);
        if (!value) {
            error(!std::strcmp(attribute, "id") ? "missing id attribute" : "missing ref attribute");
            return nullptr;
        }
        if (!*value) {
            error(!std::strcmp(attribute, "id") ? "empty id attribute" : "empty ref attribute");
            return nullptr;
        }
        if (!std::strcmp(value, "*")) {
            *wildcard = true;
            return nullptr;
        }
        if (!std::strcmp(value, "\\*"))
            return "*";
        return value;
    }

    void scopeElement(io::IXMLReaderUTF8& xml, u8 scope)
    {
        m_kind = scope ? KindGroup : KindMap;
        const u8 other = scope ^ 1;
        if (m_current[scope] >= 0) {
            error("presence in wrong scope");
            return;
        }
        if (m_current[other] < 0 && m_renderer == 0xFFFF) {
            const char* name = readName(xml, "id", &m_wildcard[scope]);
            if (!name)
                return;
            m_current[scope] = getOrAddName(scope, name);
            if (scope == 0)
                ensureTable(u32(m_current[0]), 0);
            return;
        }
        const char* name = readName(xml, "ref", &m_wildcard[scope]);
        if (!name)
            return;
        m_current[scope] = getOrAddName(scope, name);
        if (m_current[other] >= 0)
            ensureTable(u32(m_current[0]), u32(m_current[1]));
    }

    void defaultGroupElement(io::IXMLReaderUTF8& xml)
    {
        m_kind = KindDefaultGroup;
        if (m_defaultGroupSeen || m.m_techniqueMapNames[1].size() > 1 || !m.m_techniqueMapNames[0].empty()) {
            error("misplaced default_group");
            return;
        }
        bool wildcard = false;
        const char* name = readName(xml, "id", &wildcard);
        if (wildcard) {
            error("wildcard not allowed");
            return;
        }
        m.m_techniqueMapNames[1].clear();
        if (name)
            getOrAddName(1, name);
        m_defaultGroupSeen = true;
    }

    void rendererElement(io::IXMLReaderUTF8& xml)
    {
        m_kind = KindRenderer;
        if (m_renderer != 0xFFFF || m_rendererWildcard) {
            error("presence in wrong scope");
            return;
        }
        std::string given;
        if (const char* url = xml.getAttributeValue("url")) {
            const char* hash = std::strchr(url, '#');
            if (!hash) {
                error("renderer not found", url);
                return;
            }
            given = hash + 1;
            m_renderer = m.getMaterialRendererID(given.c_str());
            if (m_renderer == 0xFFFF && hash != url) {
                const std::string file(url, hash);
                const collada::CColladaDatabase database(file.c_str(), m_factory);
                if (!database) {
                    error("effect file not found", file);
                    return;
                }
                const boost::intrusive_ptr<CMaterialRenderer> renderer =
                    database.constructEffect(m.getDriver(), given.c_str());
                if (renderer && m.getMaterialRenderer(renderer->getID()) == renderer)
                    m_renderer = renderer->getID();
            }
        } else {
            const char* name = readName(xml, "ref", &m_rendererWildcard);
            if (!name && !m_rendererWildcard) {
                error("missing url or ref attribute");
                return;
            }
            if (name) {
                given = name;
                m_renderer = m.getMaterialRendererID(name);
            } else {
                return;
            }
        }
        if (m_renderer == 0xFFFF)
            error("renderer not found", given);
    }

    void ruleElement(io::IXMLReaderUTF8& xml)
    {
        m_kind = KindRule;
        const bool haveRenderer = m_renderer != 0xFFFF || m_rendererWildcard;
        const bool havePair = m_wildcard[0] || m_wildcard[1] || (m_current[0] >= 0 && m_current[1] >= 0);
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
        const bool everyTechnique = !std::strcmp(from, "*");
        if (!std::strcmp(from, "\\*"))
            from = "*";
        if (m_renderer != 0xFFFF) {
            const CMaterialRenderer& r = *m.getMaterialRenderer(m_renderer);
            const u8 f = everyTechnique ? u8(255) : r.getTechniqueID(from);
            const u8 t = r.getTechniqueID(to);
            if ((!everyTechnique && f == 255) || t == 255) {
                error("unknown technique name",
                      std::string(t == 255 && (everyTechnique || f != 255) ? to : from) + " in renderer " + r.getName());
                return;
            }
            applyRule(m_renderer, f, t);
            return;
        }
        for (u16 id : m.m_renderers.getIdsByName()) {
            const CMaterialRenderer& r = *m.getMaterialRenderer(id);
            const u8 f = everyTechnique ? u8(255) : r.getTechniqueID(from);
            const u8 t = r.getTechniqueID(to);
            if ((everyTechnique || f != 255) && t != 255)
                applyRule(id, f, t);
        }
    }

    void applyRule(u16 renderer, u8 from, u8 to)
    {
        const u32 offset = m.getProperties(renderer)->TechniqueMapOffset;
        const u8 count = m.getMaterialRenderer(renderer)->getTechniqueCount();
        if (offset == 0xFFFFFFFFu || u64(offset) + count > m.m_techniqueTotal)
            return; // registered after the tables were laid out
        auto apply = [&](std::vector<u8>& table) {
            if (from == 255)
                std::memset(table.data() + offset, to, count);
            else if (from < count)
                table[offset + from] = to;
        };
        if (m_table) {
            apply(*m_table);
            return;
        }
        for (auto& [key, table] : m_tables) {
            const bool map = m_wildcard[0] || s32(key.first) == m_current[0];
            const bool group = m_wildcard[1] || s32(key.second) == m_current[1];
            if (map && group)
                apply(table);
        }
    }

    void commit()
    {
        const u32 maps = u32(m.m_techniqueMapNames[0].size());
        const u32 groups = u32(m.m_techniqueMapNames[1].size());
        m.m_techniqueMapRows.assign(std::size_t(maps) * groups, nullptr);
        m.m_techniqueMapTables.clear();
        m.m_techniqueMapTables.reserve(m_tables.size() * m.m_techniqueTotal);
        for (const auto& [key, table] : m_tables)
            m.m_techniqueMapTables.insert(m.m_techniqueMapTables.end(), table.begin(), table.end());
        std::size_t at = 0;
        for (const auto& [key, table] : m_tables) {
            if (key.first < maps && key.second < groups)
                m.m_techniqueMapRows[key.first * groups + key.second] = m.m_techniqueMapTables.data() + at;
            at += table.size();
        }
        for (u8 scope = 0; scope < 2; ++scope) {
            auto& list = m.m_techniqueMapNameList[scope];
            list.assign(m.m_techniqueMapNames[scope].size(), nullptr);
            for (const auto& [name, index] : m.m_techniqueMapNames[scope])
                list[index] = name.c_str();
        }
    }

    CMaterialRendererManager& m;
    s32 m_current[2] = {-1, -1};
    bool m_wildcard[2] = {false, false};
    collada::CColladaFactory* m_factory;
    u16 m_renderer = 0xFFFF;
    bool m_rendererWildcard = false;
    bool m_defaultGroupSeen = false;
    const char* m_kind = KindMap;
    const char* m_errorKind = nullptr;
    std::map<Key, std::vector<u8>> m_tables;
    std::vector<u8>* m_table = nullptr;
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
    io::IXMLReaderUTF8* xml = io::createIXMLReaderUTF8(file);
    if (!xml)
        return false;
    const bool previous = core::getProcessBufferHeapFallback();
    core::setProcessBufferHeapFallback(true);
    CTechniqueMapLoader loader(*this, factory);
    const bool result = loader.read(*xml);
    core::setProcessBufferHeapFallback(previous);
    xml->drop();
    return result;
}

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
