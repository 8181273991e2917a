// Attribute tables and the per-pass maps of a renderer.
#include "zorvex/video/CMaterialVertexAttributeMap.h"

#include <cstring>
#include <new>

#include "zorvex/core/memory.h"

namespace zorvex::video {

// Maps vertex attributes to the streams that supply them, with one byte table per render pass. A
// table starts with 0xFF in each entry, then takes the index of the stream that carries each
// attribute, and can be redirected afterwards by target and source pairs. The per-pass map is one
// memory block with a trailing array of counted table pointers, laid out technique by technique as
// the renderer numbers its passes. Tables and maps are shared through intrusive counts and end
// with their last holder.
SAttributeStreamTable::SAttributeStreamTable(const boost::intrusive_ptr<CVertexStreams>& streams)
{
    init(streams);
}

SAttributeStreamTable::SAttributeStreamTable(const boost::intrusive_ptr<CVertexStreams>& streams, u32 count,
                                             const u8 (*pairs)[2], bool sorted)
{
    init(streams);
    map(streams, count, pairs, sorted);
}

SAttributeStreamTable::SAttributeStreamTable(const u8 (&entries)[ENTRY_COUNT])
{
    std::memcpy(Entries, entries, ENTRY_COUNT);
}

SAttributeStreamTable::SAttributeStreamTable(const SAttributeStreamTable& other)
{
    std::memcpy(Entries, other.Entries, ENTRY_COUNT);
}

SAttributeStreamTable& SAttributeStreamTable::operator=(const SAttributeStreamTable& other)
{
    std::memcpy(Entries, other.Entries, ENTRY_COUNT);
    return *this;
}

// 0xFF marks an attribute without a stream, and null streams leave the whole table that way. If
// two streams carry the same attribute, the later one wins; attributes at or above ENTRY_COUNT are
// left out.
void SAttributeStreamTable::init(const boost::intrusive_ptr<CVertexStreams>& streams)
{
    std::memset(Entries, 0xFF, ENTRY_COUNT);
    if (!streams)
        return;
    for (u8 k = 0; k < streams->getStreamCount(); ++k) {
        const u16 attribute = streams->getStream(k).Attribute;
        if (attribute < ENTRY_COUNT)
            Entries[attribute] = k;
    }
}

// Each pair is target, then source: if the source is found in stream 2, Entries[target] becomes 2,
// whatever init put there. A source without a stream leaves the target's entry as it was.
void SAttributeStreamTable::map(const boost::intrusive_ptr<CVertexStreams>& streams, u32 count,
                                const u8 (*pairs)[2], bool sorted)
{
    if (!streams)
        return;
    const CVertexStreams::SStream* begin = streams->getStreams();
    const CVertexStreams::SStream* end = streams->getStreamsEnd();
    const CVertexStreams::SStream* start = begin;
    for (u32 i = 0; i < count; ++i) {
        const u8 target = pairs[i][0], source = pairs[i][1];
        const CVertexStreams::SStream* found = CVertexStreams::findStream(source, start, end);
        if (found == end)
            continue;
        if (target < ENTRY_COUNT)
            Entries[target] = u8(found - begin);
        // The next search resumes at the last hit, not after it, so several targets may share one
        // source. Pairs passed as sorted must follow the stream order, or streams before this
        // point are missed.
        if (sorted)
            start = found;
    }
}

void intrusive_ptr_add_ref(const SAttributeStreamTable* table)
{
    ++table->ReferenceCount;
}

void intrusive_ptr_release(const SAttributeStreamTable* table)
{
    if (--table->ReferenceCount == 0)
        delete table;
}

// Header and slots share one allocation, so the pointers are constructed in place here and
// destroyed by hand in destroy(). The renderer must not be null; create and createEmpty check that
// first.
CMaterialVertexAttributeMap* CMaterialVertexAttributeMap::make(const boost::intrusive_ptr<CMaterialRenderer>& renderer)
{
    const u32 slotCount = renderer->getTotalPassCount();
    void* block = memory::allocate(sizeof(CMaterialVertexAttributeMap) + slotCount * sizeof(TablePtr));
    auto* map = new (block) CMaterialVertexAttributeMap();
    map->m_renderer = renderer;
    map->m_slotCount = slotCount;
    for (u32 i = 0; i < slotCount; ++i)
        new (&map->slots()[i]) TablePtr();
    return map;
}

boost::intrusive_ptr<CMaterialVertexAttributeMap>
CMaterialVertexAttributeMap::create(const boost::intrusive_ptr<CMaterialRenderer>& renderer,
                                    const boost::intrusive_ptr<CVertexStreams>& streams)
{
    if (!renderer)
        return nullptr;
    CMaterialVertexAttributeMap* map = make(renderer);
    for (u32 i = 0; i < map->m_slotCount; ++i)
        map->slots()[i] = new (memory::EMH_DEFAULT) SAttributeStreamTable(streams);
    return boost::intrusive_ptr<CMaterialVertexAttributeMap>(map);
}

boost::intrusive_ptr<CMaterialVertexAttributeMap>
CMaterialVertexAttributeMap::createEmpty(const boost::intrusive_ptr<CMaterialRenderer>& renderer)
{
    if (!renderer)
        return nullptr;
    return boost::intrusive_ptr<CMaterialVertexAttributeMap>(make(renderer));
}

bool CMaterialVertexAttributeMap::setPassMap(u8 technique, u8 pass, const TablePtr& table)
{
    if (technique >= m_renderer->getTechniqueCount() || pass >= m_renderer->getTechnique(technique).PassCount)
        return false;
    // The new table gains its reference before the old one loses its own.
    slots()[m_renderer->getFirstPassIndex(technique) + pass] = table;
    return true;
}

const CMaterialVertexAttributeMap::TablePtr* CMaterialVertexAttributeMap::getPassMaps(u8 technique) const
{
    if (technique >= m_renderer->getTechniqueCount())
        return nullptr;
    return slots() + m_renderer->getFirstPassIndex(technique);
}

// A deep copy duplicates each table, so edits to one map stay there; a shallow copy shares the
// tables and only adds references. Empty slots stay empty either way.
boost::intrusive_ptr<CMaterialVertexAttributeMap> CMaterialVertexAttributeMap::clone(bool deep) const
{
    CMaterialVertexAttributeMap* map = make(m_renderer);
    for (u32 i = 0; i < m_slotCount; ++i) {
        const TablePtr& source = slots()[i];
        if (deep && source)
            map->slots()[i] = new (memory::EMH_DEFAULT) SAttributeStreamTable(*source);
        else
            map->slots()[i] = source;
    }
    return boost::intrusive_ptr<CMaterialVertexAttributeMap>(map);
}

void CMaterialVertexAttributeMap::destroy()
{
    for (u32 i = 0; i < m_slotCount; ++i)
        slots()[i].~TablePtr();
    // With the count at zero, a second call finds no slots and does not destroy the pointers
    // twice.
    m_slotCount = 0;
    m_renderer = nullptr;
}

void intrusive_ptr_add_ref(const CMaterialVertexAttributeMap* map)
{
    ++map->m_referenceCount;
}

void intrusive_ptr_release(const CMaterialVertexAttributeMap* map)
{
    if (--map->m_referenceCount == 0) {
        auto* m = const_cast<CMaterialVertexAttributeMap*>(map);
        // The object was placed into a block from memory::allocate, so it needs an explicit
        // destructor call and the matching release instead of delete.
        m->~CMaterialVertexAttributeMap();
        memory::release(m);
    }
}

} // namespace zorvex::video
