#pragma once
// The reader of technique-map files ("ZORVEXTECHNIQUEMAPS" documents): it
// walks the elements, keeps the current map, group and renderer, and hands
// the names, tables and rules it meets to the operations a load state
// provides.
#include "zorvex/core/zorvexTypes.h"
#include "zorvex/io/IXMLReader.h"

namespace zorvex::collada {
class CColladaFactory;
}

namespace zorvex::video {

class CMaterialRendererManager;

class IMaterialTechniqueMapsReader
{
public:
    // A (map, group) pair; keys order by map index, then group index.
    struct SMapGroupKey
    {
        u32 Map;
        u32 Group;
        bool operator<(const SMapGroupKey& other) const
        {
            return Map != other.Map ? Map < other.Map : Group < other.Group;
        }
        bool operator==(const SMapGroupKey& other) const { return Map == other.Map && Group == other.Group; }
    };

    // The factory opens the effect files that renderer urls name (null: the
    // default one).
    IMaterialTechniqueMapsReader(CMaterialRendererManager& manager, collada::CColladaFactory* factory = nullptr);
    virtual ~IMaterialTechniqueMapsReader();
    IMaterialTechniqueMapsReader(const IMaterialTechniqueMapsReader&) = delete;
    IMaterialTechniqueMapsReader& operator=(const IMaterialTechniqueMapsReader&) = delete;

    // Scope 0: maps, 1: groups.
    virtual u32 getNameCount(u8 scope) const = 0;
    // The index of the name, added with the next index when new; -1 is
    // taken as a name that is not declared.
    virtual s32 getOrAddName(u8 scope, const char* name) = 0;
    virtual void clearNames(u8 scope) = 0;
    virtual void resetTables() = 0;
    virtual void ensureTable(const SMapGroupKey& key) = 0;
    virtual void endScope(u8 scope) = 0;
    // A null from name is every technique (from technique 255). With a
    // current renderer the techniques are resolved; under the renderer
    // wildcard the names are, per renderer.
    virtual void applyRule(const char* from, u8 fromTechnique, const char* to, u8 toTechnique) = 0;
    virtual void commit() = 0;
    // Logs at level 3 with the current element kind's name as text and the
    // message (":" and the detail when there is one) as hint.
    virtual void reportError(const char* message, const char* detail);

    // Reads a whole document: false when there is no reader, the document
    // is empty or has no "ZORVEXTECHNIQUEMAPS" element; errors inside it are
    // reported and skipped.
    bool read(io::IReadFile* file);

protected:
    CMaterialRendererManager& Manager;
    s32 CurrentMap = -1;
    s32 CurrentGroup = -1;
    u16 CurrentRenderer = 0xFFFF;
    bool MapWildcard = false;
    bool GroupWildcard = false;
    bool RendererWildcard = false;
    // Unknown technique names under a renderer wildcard are passed over
    // without a message.
    bool SilenceUnknownTechniques = true;
    bool Error = false;
    // The element kind that raised the pending error (one of the kind
    // literals, compared by identity), or null.
    const char* ErrorKind = nullptr;
    // The element kind being read.
    const char* ElementKind = nullptr;

private:
    void error(const char* message, const char* detail = "");
    const char* readName(io::IXMLReaderUTF8& xml, const char* attribute, bool* wildcard);
    void scopeElement(io::IXMLReaderUTF8& xml, u8 scope);
    void defaultGroupElement(io::IXMLReaderUTF8& xml);
    void rendererElement(io::IXMLReaderUTF8& xml);
    void ruleElement(io::IXMLReaderUTF8& xml);

    collada::CColladaFactory* Factory;
    bool DefaultGroupSeen = false;
};

} // namespace zorvex::video
