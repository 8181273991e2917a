#pragma once
// Vertex-attribute maps: for every pass of every technique of one material
// renderer, which stream of a mesh buffer feeds each vertex attribute.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/zorvexTypes.h"
#include "zorvex/video/CMaterialRenderer.h"
#include "zorvex/video/CVertexStreams.h"

namespace zorvex::video {

// One table: per vertex attribute, the index of the stream feeding it in a
// CVertexStreams list (0xFF: none). Reference counted in its first word.
struct SAttributeStreamTable
{
    static constexpr u32 ENTRY_COUNT = 30;

    // All entries 0xFF, then each stream's attribute points at the stream
    // (a later stream of the same attribute wins). Null streams: all 0xFF.
    explicit SAttributeStreamTable(const boost::intrusive_ptr<CVertexStreams>& streams = nullptr);
    // init, then the redirections.
    SAttributeStreamTable(const boost::intrusive_ptr<CVertexStreams>& streams, u32 count, const u8 (*pairs)[2],
                          bool sorted);
    explicit SAttributeStreamTable(const u8 (&entries)[ENTRY_COUNT]);
    SAttributeStreamTable(const SAttributeStreamTable& other);
    // Copies the entries; the count stays.
    SAttributeStreamTable& operator=(const SAttributeStreamTable& other);

    void init(const boost::intrusive_ptr<CVertexStreams>& streams);
    // For each (target, source) pair: the stream carrying source, when
    // found, feeds target. Sorted pairs come in ascending source order and
    // each search continues from the last stream found.
    void map(const boost::intrusive_ptr<CVertexStreams>& streams, u32 count, const u8 (*pairs)[2], bool sorted);

    mutable s32 ReferenceCount = 0;
    u8 Entries[ENTRY_COUNT];
};

void intrusive_ptr_add_ref(const SAttributeStreamTable* table);
void intrusive_ptr_release(const SAttributeStreamTable* table);

class CMaterialVertexAttributeMap
{
public:
    using TablePtr = boost::intrusive_ptr<SAttributeStreamTable>;

    // Every slot its own table built from the streams.
    static boost::intrusive_ptr<CMaterialVertexAttributeMap>
    create(const boost::intrusive_ptr<CMaterialRenderer>& renderer, const boost::intrusive_ptr<CVertexStreams>& streams);
    // Every slot null.
    static boost::intrusive_ptr<CMaterialVertexAttributeMap> createEmpty(const boost::intrusive_ptr<CMaterialRenderer>& renderer);

    // False (nothing changed) for a technique or pass the renderer lacks.
    bool setPassMap(u8 technique, u8 pass, const TablePtr& table);
    // The slot of the technique's first pass (the others follow); null for a
    // technique the renderer lacks.
    const TablePtr* getPassMaps(u8 technique) const;
    // Shares the tables, or (deep) copies them; null slots stay null.
    boost::intrusive_ptr<CMaterialVertexAttributeMap> clone(bool deep) const;

    const boost::intrusive_ptr<CMaterialRenderer>& getRenderer() const { return m_renderer; }
    u32 getSlotCount() const { return m_slotCount; }
    s32 getReferenceCount() const { return m_referenceCount; }

private:
    CMaterialVertexAttributeMap() = default;
    ~CMaterialVertexAttributeMap() { destroy(); }
    void destroy();
    static CMaterialVertexAttributeMap* make(const boost::intrusive_ptr<CMaterialRenderer>& renderer);
    TablePtr* slots() { return reinterpret_cast<TablePtr*>(this + 1); }
    const TablePtr* slots() const { return reinterpret_cast<const TablePtr*>(this + 1); }
    friend void intrusive_ptr_add_ref(const CMaterialVertexAttributeMap* map);
    friend void intrusive_ptr_release(const CMaterialVertexAttributeMap* map);

    mutable s32 m_referenceCount = 0;
    boost::intrusive_ptr<CMaterialRenderer> m_renderer;
    u32 m_slotCount = 0;
};

} // namespace zorvex::video
