// The modular skinned mesh: modules of interchangeable skinned parts,
// grouped into shared buffers where they skin on the CPU, and its node.
#include "zorvex/collada/CModularSkinnedMesh.h"

#include <algorithm>
#include <cstring>

#include "zorvex/collada/CColladaSkinTechniques.h"
#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/core/memory.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/scene/CMeshBuffer.h"
#include "zorvex/video/CDriverBinding.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialVertexAttributeMap.h"
#include "zorvex/video/IShader.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::collada {

namespace {

// The two attributes that skinning writes. Filling a group leaves them out of the vertex copy, and
// skinBuffer supplies them.
constexpr u32 kPositionAndNormal = (1u << video::EVA_POSITION) | (1u << video::EVA_NORMAL);
// 16-bit indices address this many vertices of a shared buffer.
constexpr u32 kMaxGroupVertices = 65536;
// Extra modules a file may ask for; more is taken as a damaged record.
constexpr s32 kMaxExtraModules = 256;
// Listed by serializeAttributes after a category's options, and read back by deserializeAttributes
// as option -1.
constexpr char kNotUsed[] = "not used (-1)";

// The vertex attributes the first pass of the material's current technique reads.
u32 firstPassAttributeMask(const video::CMaterial* material) {
    if (!material || !material->getRenderer()) return 0;
    const video::CMaterialRenderer& renderer = *material->getRenderer();
    const u8 technique = material->getTechnique();
    if (technique >= renderer.getTechniqueCount()) return 0;
    const video::CMaterialRenderer::STechnique& t = renderer.getTechnique(technique);
    return t.PassCount && t.Passes[0].Shader ? t.Passes[0].Shader->getVertexAttributeMask() : 0;
}

// Whether two modules' materials draw alike: equal sort keys and pass
// counts, the same shader and render state in every pass, equal values.
bool interchangeable(video::CMaterial* a, video::CMaterial* b) {
    if (a == b) return true;
    if (!a || !b || !a->getRenderer() || !b->getRenderer()) return false;
    if (!video::CMaterial::isBatchCompatible(*a, *b)) return false;
    const u8 ta = a->getTechnique(), tb = b->getTechnique();
    // Only a supplies the loop bound, so the walk over b's passes relies on the batch check above
    // having matched the pass counts.
    for (u8 p = 0; p < a->getPassCount(ta); ++p)
        if (a->getRenderer()->getPass(ta, p).Shader != b->getRenderer()->getPass(tb, p).Shader) return false;
    return true;
}

// The vertices a module adds to a shared buffer: those of its buffer 0's
// range, when the buffer is a triangle list with 16-bit (or no) indices.
bool mergeableVertices(const scene::CMeshBuffer* buffer, u32& count) {
    if (!buffer || !buffer->getVertexStreams()) return false;
    const video::CPrimitiveStream& p = buffer->getPrimitiveStream();
    // An empty or reversed range is rejected here, before the subtraction below could wrap to a
    // huge count.
    if (p.PrimitiveType != video::EPT_TRIANGLES || p.VertexEnd <= p.VertexStart) return false;
    if (p.IndexBuffer && p.IndexType != video::EIT_16BIT) return false;
    count = p.VertexEnd - p.VertexStart;
    return count <= kMaxGroupVertices;
}

// New zeroed storage of `bytes` bytes, owned by the buffer, when it has none
// or (exact sizes, or too small) its size differs.
void provideStorage(video::IBuffer& buffer, std::uint32_t bytes, std::uint32_t policy) {
    // Under EAP_EXACT a 100-byte buffer asked for 60 is replaced; under another policy it stays,
    // and only a buffer that is too small grows. Replacing does not carry the old contents over.
    const bool missing = !buffer.getData() && bytes != 0;
    const bool resize = bytes != buffer.getSize() &&
                        (policy == CModularSkinnedMesh::EAP_EXACT || buffer.getSize() < bytes);
    if (!missing && !resize) return;
    void* data = bytes ? memory::allocate(bytes) : nullptr;
    if (data) std::memset(data, 0, bytes);
    // A failed allocation is recorded as size 0, so the buffer does not claim bytes it does not
    // have.
    buffer.reset(data ? bytes : 0, data, true);
}

// Lays the masked attributes out one after another in the buffer, each in
// the format of the model's stream (the attribute's default without one);
// the rest get no buffer. Returns the stride.
u16 interleave(video::CVertexStreams& streams, const boost::intrusive_ptr<video::IBuffer>& buffer, u32 mask,
               const video::CVertexStreams* model) {
    // With a three-float position, a three-float normal and two-float texture coordinates, in that
    // order, the offsets are 0, 12 and 24 and the stride is 32.
    u32 offset = 0;
    for (video::CVertexStreams::SStream* s = streams.getStreams(); s != streams.getStreamsEnd(); ++s) {
        if (!(mask & (1u << s->Attribute))) {
            s->clear();
            s->ValueType = video::EVAVT_FLOAT;
            s->ComponentCount = 3;
            continue;
        }
        const video::CVertexStreams::SStream* from = model ? model->findStream(s->Attribute) : nullptr;
        // A lookup that finds nothing may answer with the end of the streams, which must not be
        // read as a format.
        if (from && from != model->getStreamsEnd() && from->ValueType < video::EVAVT_COUNT && from->ComponentCount) {
            s->ValueType = from->ValueType;
            s->ComponentCount = from->ComponentCount;
        } else {
            video::CVertexStreams::getDefaultFormat(s->Attribute, s->ValueType, s->ComponentCount);
        }
        s->Buffer = buffer;
        s->Offset = offset;
        offset += s->ComponentCount * video::getVertexAttributeValueTypeSize(s->ValueType);
    }
    // The stride is the sum of all sizes, known only after the first pass, so it is set in a
    // second one.
    for (video::CVertexStreams::SStream* s = streams.getStreams(); s != streams.getStreamsEnd(); ++s)
        if (mask & (1u << s->Attribute)) s->Stride = u16(offset);
    streams.updateSingleBufferFlag(false);
    return u16(offset);
}

// Copies the module's 16-bit indices (or its vertex sequence) into `to`,
// moved from the module's vertex range to the group's vertices from `offset`.
void copyIndices(const scene::CMeshBuffer& module, std::uint16_t* to, u32 offset) {
    const video::CPrimitiveStream& p = module.getPrimitiveStream();
    const u32 first = p.VertexStart, count = p.VertexEnd - p.VertexStart;
    const std::uint8_t* from = nullptr;
    // If the index range does not fit in the buffer, from stays null and the vertex sequence is
    // used, as for a module without indices. The 64-bit sum cannot wrap.
    if (p.IndexBuffer && std::uint64_t(p.Offset) + std::uint64_t(p.IndexCount) * 2 <= p.IndexBuffer->getSize())
        from = static_cast<const std::uint8_t*>(p.IndexBuffer->mapRead(0));
    for (u32 k = 0; k < p.IndexCount; ++k) {
        // Used when there are no readable indices. Either way the value is rebased below: with a
        // module range starting at 100 and a group offset of 30, index 105 becomes 35.
        u32 index = first + k;
        if (from) {
            std::uint16_t stored;
            std::memcpy(&stored, from + p.Offset + 2 * k, 2);
            index = stored;
        }
        // An index outside the module's range reads its first vertex.
        to[k] = std::uint16_t(offset + (index >= first && index - first < count ? index - first : 0));
    }
    if (from) p.IndexBuffer->unmap();
}

} // namespace

// ---- the mesh -------------------------------------------------------------------------------

CModularSkinnedMesh::CModularSkinnedMesh(const CColladaDatabase& database, video::IVideoDriver* driver,
                                         const RecordView<SModularSkin>& record, CRootSceneNode* root, s32 sizeHint,
                                         bool dynamic)
    : ISkinnedMesh(database), m_record(record), m_driver(driver), m_root(root) {
    // A size hint of 0 asks for buffers of exactly the needed size; another value leaves the
    // policy at its default.
    if (sizeHint == 0) m_allocationPolicy = EAP_EXACT;
    if (record) m_categories = record.array(&SModularSkin::categories, record->categoryCount);
    // Both ends are clamped: -5 gives no extra modules and 1000 gives 256.
    const u32 extra = record ? u32(std::clamp(record->extraModuleCount, 0, kMaxExtraModules)) : 0;
    // Rebuilding is held back here and in the option calls below, so that the buffers are built
    // once, after the default options are in place.
    setModuleCount(getCategoryCount() + extra, false);
    // Each category starts with its default option (modules past the
    // categories have none).
    for (u32 m = 0; m < getCategoryCount(); ++m)
        selectModuleOption(m, getOptionIndex(m_categories[m].text(&SModularCategory::defaultOption)), false);
    rebuildBuffers(dynamic);
}

CModularSkinnedMesh::~CModularSkinnedMesh() {
    m_groups.clear();
    m_modules.clear();
}

// A merged group answers with its shared buffer, which is null if filling it failed. An unmerged
// group holds a single module and passes on that module's own buffer 0.
boost::intrusive_ptr<scene::CMeshBuffer> CModularSkinnedMesh::getMeshBuffer(u32 i) const {
    if (i >= m_groups.size()) return nullptr;
    const SModularBuffer& group = m_groups[i];
    if (group.merged) return group.meshBuffer;
    const ISkinnedMesh* mesh = group.moduleIndices.empty() ? nullptr : moduleMesh(group.moduleIndices[0]);
    return mesh ? mesh->getMeshBuffer(0) : nullptr;
}

boost::intrusive_ptr<video::CMaterial> CModularSkinnedMesh::getMaterial(u32 i) const {
    return i < m_groups.size() ? m_groups[i].material : nullptr;
}

boost::intrusive_ptr<video::CMaterialVertexAttributeMap> CModularSkinnedMesh::getMaterialVertexAttributeMap(u32 i) const {
    return i < m_groups.size() ? m_groups[i].attributeMap : nullptr;
}

void CModularSkinnedMesh::setMaterial(u32 i, const boost::intrusive_ptr<video::CMaterial>& material,
                                      const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) {
    if (i >= m_groups.size()) return;
    // Lasts until the next rebuild, which creates the groups anew and takes the material from
    // their first module again.
    m_groups[i].material = material;
    m_groups[i].attributeMap = attributeMap;
}

const core::aabbox3d<f32>& CModularSkinnedMesh::getBoundingBox() const {
    // Computed on demand: onAnimate marks the box dirty, and the first request after it does the
    // work.
    if (!m_boxDirty) return m_box;
    bool first = true;
    for (const SModule& module : m_modules) {
        if (!module.mesh) continue;
        const core::aabbox3d<f32>& box = module.mesh->getBoundingBox();
        if (first) {
            m_box = box;
            first = false;
        } else {
            m_box.addInternalPoint(box.MaxEdge);
            m_box.addInternalPoint(box.MinEdge);
        }
    }
    m_boxDirty = false;
    return m_box;
}

void CModularSkinnedMesh::onAnimate(std::uint32_t timeMs) {
    for (const SModule& module : m_modules)
        if (module.mesh) module.mesh->onAnimate(timeMs);
    m_boxDirty = true;
}

// Finds the module that skins on the CPU but could not join a shared buffer, for example because
// of 32-bit indices. Preparing and finishing such a group is passed on to the module as its buffer
// 0.
ISkinnedMesh* CModularSkinnedMesh::unmergedCpuModule(u32 i) const {
    if (i >= m_groups.size() || m_groups[i].merged || m_groups[i].moduleIndices.empty()) return nullptr;
    ISkinnedMesh* mesh = moduleMesh(m_groups[i].moduleIndices[0]);
    return mesh && mesh->hasCpuSkinning() ? mesh : nullptr;
}

std::uint32_t CModularSkinnedMesh::onPrepareBufferForRendering(std::uint32_t phase, video::IVideoDriver* driver,
                                                               std::uint32_t i) {
    if (!m_skinningEnabled || i >= m_groups.size()) return EBP_DRAW;
    SModularBuffer& group = m_groups[i];
    if (!group.merged) {
        if (ISkinnedMesh* cpu = unmergedCpuModule(i)) return cpu->onPrepareBufferForRendering(phase, driver, 0);
        if (phase == 1) skinBuffer(i);
        return EBP_DRAW;
    }
    if (!group.meshBuffer || !driver) return EBP_DRAW;
    scene::CMeshBuffer& buffer = *group.meshBuffer;
    // The answer of the bind decides whether skinning happens now: with EBP_NOTIFY set, the group
    // is marked as prepared and its modules are skinned. The answer itself goes back to the caller
    // in both cases.
    const std::uint32_t answer = video::bindVertexStreams(
        *driver, phase == 0 ? 1 : 0, buffer.getVertexStart(), buffer.getVertexEnd(),
        detail::positionAndNormalMask(group.material.get()), buffer.getVertexStreams(), buffer.getAttachmentSlot(), false);
    if (answer & EBP_NOTIFY) {
        setBufferPrepared(i, true);
        skinBuffer(i);
    }
    return answer;
}

void CModularSkinnedMesh::onBufferRendered(video::IVideoDriver* driver, std::uint32_t i) {
    if (ISkinnedMesh* cpu = unmergedCpuModule(i)) {
        // The module prepared its own buffer 0, so it has to finish it as well. The base class is
        // not called on this path, so the group's own flag is cleared here.
        cpu->onBufferRendered(driver, 0);
        setBufferPrepared(i, false);
        return;
    }
    ISkinnedMesh::onBufferRendered(driver, i);
}

void CModularSkinnedMesh::refreshBuffer(std::uint32_t i) {
    if (i >= m_groups.size()) return;
    for (u32 m : m_groups[i].moduleIndices)
        if (ISkinnedMesh* mesh = moduleMesh(m)) mesh->refreshBuffer(0);
}

// A merged group is skinned by pointing each module's position and normal streams at the shared
// buffer, letting the module skin as usual, and then putting its streams back. An unmerged group
// just has its module skin buffer 0.
void CModularSkinnedMesh::skinBuffer(std::uint32_t i) {
    if (i >= m_groups.size()) return;
    SModularBuffer& group = m_groups[i];
    if (!group.merged) {
        for (u32 m : group.moduleIndices)
            if (ISkinnedMesh* mesh = moduleMesh(m)) mesh->skinBuffer(0);
        return;
    }
    if (!group.meshBuffer) return;
    video::CVertexStreams& shared = *group.meshBuffer->getVertexStreams();
    const video::CVertexStreams::SStream* position = shared.findStream(video::EVA_POSITION);
    const video::CVertexStreams::SStream* normal = shared.findStream(video::EVA_NORMAL);
    // Without storage for normals in the shared buffer, the modules' normal streams are left alone
    // below.
    if (normal == shared.getStreamsEnd() || !normal->Buffer) normal = nullptr;
    // The shared storage stays mapped while every module writes into it.
    const bool mapped = position->Buffer && position->Buffer->mapWrite(4);

    // A module stream moved onto the shared one, its vertex `first` at the
    // group's vertex `offset` (offsets wrap like driver shifts).
    auto redirect = [](video::CVertexStreams::SStream& s, const video::CVertexStreams::SStream& to, u32 first,
                       u32 offset) {
        s.Buffer = to.Buffer;
        s.ValueType = to.ValueType;
        s.ComponentCount = to.ComponentCount;
        s.Stride = to.Stride;
        // Module vertex numbers start at first, so the offset is shifted back by it. With first
        // 100, offset 30, stride 24 and a shared offset of 0 the shift is -1680, and vertex 100
        // lands at byte 720, which is group vertex 30.
        s.Offset = to.Offset + (offset - first) * u32(to.Stride);
    };
    u32 offset = 0;
    for (u32 m : group.moduleIndices) {
        ISkinnedMesh* mesh = moduleMesh(m);
        if (!mesh) continue;
        mesh->refreshBuffer(0);
        const boost::intrusive_ptr<scene::CMeshBuffer> own = mesh->getMeshBuffer(0);
        if (!mesh->hasCpuSkinning() || !own || !own->getVertexStreams()) {
            mesh->skinBuffer(0);
            // Its vertices keep their place in the shared buffer.
            if (own) offset += own->getVertexEnd() - own->getVertexStart();
            continue;
        }
        video::CVertexStreams& streams = *own->getVertexStreams();
        video::CVertexStreams::SStream* ownPosition = streams.findStream(video::EVA_POSITION);
        video::CVertexStreams::SStream* ownNormal = streams.findStream(video::EVA_NORMAL);
        if (ownNormal == streams.getStreamsEnd()) ownNormal = nullptr;
        const u32 first = own->getVertexStart();
        if (ownPosition != streams.getStreamsEnd()) {
            // Full copies, including the buffer reference, because redirect overwrites the streams
            // that the module otherwise uses for itself.
            const video::CVertexStreams::SStream savedPosition = *ownPosition;
            const video::CVertexStreams::SStream savedNormal = ownNormal ? *ownNormal : video::CVertexStreams::SStream();
            redirect(*ownPosition, *position, first, offset);
            if (ownNormal && normal) redirect(*ownNormal, *normal, first, offset);
            // This must run between the redirection and the restore: only then do the module's
            // results land in the shared buffer.
            mesh->skinBuffer(0);
            *ownPosition = savedPosition;
            if (ownNormal) *ownNormal = savedNormal;
            streams.updateSingleBufferFlag(false);
        }
        // Advances by the whole vertex range, in the same module order as fillGroup, so that
        // positions line up with the indices and other attributes copied there.
        offset += own->getVertexEnd() - first;
    }
    if (mapped) position->Buffer->unmap();
}

void CModularSkinnedMesh::setSkinningEnabled(bool enable) {
    if (!isBufferPrepared(0)) return;
    for (const SModule& module : m_modules)
        if (module.mesh) module.mesh->setSkinningEnabled(enable);
    m_skinningEnabled = enable;
}

// ---- categories and options --------------------------------------------------------------------

u32 CModularSkinnedMesh::getCategoryCount() const { return m_categories.size(); }

const char* CModularSkinnedMesh::getCategoryName(u32 c) const {
    return c < m_categories.size() ? m_categories[c].text(&SModularCategory::name) : nullptr;
}

s32 CModularSkinnedMesh::getCategoryIndex(const char* name) const {
    if (!name) return -1;
    for (u32 c = 0; c < m_categories.size(); ++c) {
        const char* category = getCategoryName(c);
        if (category && std::strcmp(category, name) == 0) return s32(c);
    }
    return -1;
}

ListView<SModularOption> CModularSkinnedMesh::options(u32 c) const {
    // Modules past the categories have no options, so they get an empty list and
    // selectModuleOption can only empty them.
    if (c >= m_categories.size()) return {};
    const RecordView<SModularCategory> category = m_categories[c];
    return category.array(&SModularCategory::options, category->optionCount);
}

u32 CModularSkinnedMesh::getOptionCount(u32 c) const { return options(c).size(); }

const char* CModularSkinnedMesh::getOptionName(u32 c, u32 o) const {
    const RecordView<SModularOption> option = options(c)[o];
    return option ? option.follow(&SModularOption::controller).text(&SInstanceGeometry::url) : nullptr;
}

// Walks the categories in order and stops at the first match. The result is the option's position
// within its category, or -1 if the name is null or unknown.
s32 CModularSkinnedMesh::getOptionIndex(const char* name) const {
    if (!name) return -1;
    for (u32 c = 0; c < m_categories.size(); ++c) {
        const u32 count = getOptionCount(c);
        for (u32 o = 0; o < count; ++o) {
            const char* option = getOptionName(c, o);
            if (option && std::strcmp(option, name) == 0) return s32(o);
        }
    }
    return -1;
}

s32 CModularSkinnedMesh::getSelectedOption(u32 m) const {
    return m < m_modules.size() ? m_modules[m].selectedOption : -1;
}

const char* CModularSkinnedMesh::getSelectedOptionName(u32 m) const {
    const s32 o = getSelectedOption(m);
    // Module m is looked up as category m, because the constructor gives the categories the first
    // module numbers.
    return o < 0 ? nullptr : getOptionName(m, u32(o));
}

void CModularSkinnedMesh::selectModuleOption(u32 m, s32 o, bool rebuild) {
    if (m >= m_modules.size()) return;
    SModule& module = m_modules[m];
    // Choosing the current option again changes nothing and, even with rebuild set, does not
    // rebuild.
    if (o == module.selectedOption) return;
    // The old mesh is let go before the new one is constructed, so if construction fails the
    // module is left empty, with option -1, rather than keeping the old part.
    module.mesh.reset();
    module.selectedOption = -1;
    // An option the category does not have builds nothing: the module stays empty.
    const ListView<SModularOption> list = options(m);
    if (o >= 0 && u32(o) < list.size()) {
        const RecordView<SInstanceGeometry> instance = list[u32(o)].follow(&SModularOption::controller);
        boost::intrusive_ptr<ISkinnedMesh> mesh = boost::dynamic_pointer_cast<ISkinnedMesh>(
            m_database.constructControllerInstance(instance, m_driver, m_root, true));
        if (mesh) {
            module.mesh = mesh;
            module.selectedOption = o;
        }
    }
    if (rebuild) rebuildAsPrepared();
}

void CModularSkinnedMesh::selectModuleOptionByName(const char* categoryName, const char* optionName, bool rebuild) {
    const s32 c = getCategoryIndex(categoryName);
    // An unknown category changes nothing, whereas an unknown option becomes -1 and empties the
    // module.
    if (c < 0) return;
    selectModuleOption(u32(c), getOptionIndex(optionName), rebuild);
}

// ---- modules ----------------------------------------------------------------------------------

void CModularSkinnedMesh::setModuleCount(u32 n, bool rebuild) {
    const std::size_t before = m_modules.size();
    m_modules.resize(n);
    // Shrinking needs a rebuild because groups hold module indices that may no longer exist; added
    // modules are empty and draw nothing. With rebuild false, the caller has to rebuild.
    if (rebuild && n < before) rebuildAsPrepared();
}

void CModularSkinnedMesh::setModuleMesh(u32 m, const boost::intrusive_ptr<ISkinnedMesh>& mesh) {
    if (m >= m_modules.size() || m_modules[m].mesh == mesh) return;
    m_modules[m].mesh = mesh;
    rebuildAsPrepared();
}

void CModularSkinnedMesh::setModuleMeshes(const boost::intrusive_ptr<ISkinnedMesh>* meshes, u32 count) {
    // A count of 0 keeps the current number of modules, so a non-null array must then hold one
    // entry for each of them. A null array empties the modules.
    if (count > 0) {
        setModuleCount(count, false);
    } else if (m_modules.empty()) {
        rebuildAsPrepared();
        return;
    }
    for (u32 m = 0; m < m_modules.size(); ++m) m_modules[m].mesh = meshes ? meshes[m] : nullptr;
    rebuildAsPrepared();
}

// ---- groups -------------------------------------------------------------------------------------

void CModularSkinnedMesh::rebuildBuffers(bool dynamic) {
    // Sorts the modules into groups and only then fills them, since a group's buffer sizes depend
    // on all its modules. A module that cannot merge gets a group to itself.
    m_groups.clear();
    // Runs parallel to m_groups. Sums for unmerged groups are kept but not consulted.
    std::vector<u32> groupVertices;
    for (u32 m = 0; m < m_modules.size(); ++m) {
        ISkinnedMesh* mesh = m_modules[m].mesh.get();
        const boost::intrusive_ptr<scene::CMeshBuffer> own = mesh ? mesh->getMeshBuffer(0) : nullptr;
        if (!own) continue; // nothing to draw
        const boost::intrusive_ptr<video::CMaterial> material = mesh->getMaterial(0);
        u32 vertices = 0;
        const bool merge = mesh->hasCpuSkinning() && mergeableVertices(own.get(), vertices);
        std::size_t g = m_groups.size();
        // First fit: the earliest merged group with a matching material and enough room is taken.
        // With equal materials, modules of 40000, 30000 and 20000 vertices form two groups, since
        // 70000 exceeds 65536 but 40000 + 20000 fits.
        if (merge)
            for (g = 0; g < m_groups.size(); ++g)
                if (m_groups[g].merged && groupVertices[g] + vertices <= kMaxGroupVertices &&
                    interchangeable(m_groups[g].material.get(), material.get()))
                    break;
        if (g == m_groups.size()) {
            SModularBuffer group;
            group.material = material;
            group.merged = merge;
            m_groups.push_back(std::move(group));
            groupVertices.push_back(0);
        }
        m_groups[g].moduleIndices.push_back(m);
        groupVertices[g] += vertices;
    }
    m_hasMergedGroups = false;
    // fillGroup stands before the || so that it runs for each merged group; the other way round,
    // one success would skip the rest.
    for (SModularBuffer& group : m_groups)
        if (group.merged) m_hasMergedGroups = fillGroup(group, dynamic) || m_hasMergedGroups;
}

bool CModularSkinnedMesh::fillGroup(SModularBuffer& group, bool dynamic) {
    video::CMaterial* material = group.material.get();
    // The material's own driver comes first; the mesh's driver is the fallback.
    video::IVideoDriver* driver = material && material->getDriver() ? material->getDriver() : m_driver;
    if (!driver) return false;
    const u32 mask = firstPassAttributeMask(material);
    const boost::intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocateForMask(mask);
    group.vertexBuffer = driver->createBuffer(video::EBT_VERTEX, video::E_BUFFER_USAGE(4), 0, nullptr, true);
    const boost::intrusive_ptr<video::IBuffer> indexBuffer =
        driver->createBuffer(video::EBT_INDEX, video::E_BUFFER_USAGE(4), 0, nullptr, true);
    // Returning here leaves group.meshBuffer null, which getMeshBuffer passes on and the prepare
    // and skinning calls check for.
    if (!streams || !group.vertexBuffer || !indexBuffer) return false;

    // The first module sets the vertex formats for the whole group. Its mesh is not null, because
    // rebuildBuffers adds only modules that have a buffer.
    const scene::CMeshBuffer* model = m_modules[group.moduleIndices[0]].mesh->getMeshBuffer(0).get();
    const video::CVertexStreams* modelStreams = model->getVertexStreams().get();
    // Positions and normals of dynamic groups come from the driver's storage at draw time.
    const u16 stride = interleave(*streams, group.vertexBuffer, dynamic ? mask & ~kPositionAndNormal : 0xffffffffu,
                                  modelStreams);
    // Texture coordinates are copied as stored: their dequantisation goes along.
    u16 flags = streams->getFlags();
    // The smaller of the two counts limits the loop, so only coordinates that both sides have are
    // carried over.
    for (u32 r = 1; r <= std::min(streams->getTexCoordDequantCount(), modelStreams->getTexCoordDequantCount()); ++r)
        if (modelStreams->getFlags() & video::CVertexStreams::dequantFlag(r)) {
            streams->getDequantParams()[r] = modelStreams->getDequantParams()[r];
            flags |= video::CVertexStreams::dequantFlag(r);
        }
    streams->setFlags(flags);

    // The totals are needed first, to size the streams, the primitive range and both storages.
    u32 vertices = 0, indices = 0;
    for (u32 m : group.moduleIndices) {
        const video::CPrimitiveStream& p = m_modules[m].mesh->getMeshBuffer(0)->getPrimitiveStream();
        vertices += p.VertexEnd - p.VertexStart;
        indices += p.IndexCount;
    }
    streams->setVertexCount(vertices);
    group.meshBuffer = new scene::CMeshBuffer(
        streams, video::CPrimitiveStream(video::EPT_TRIANGLES, indexBuffer, 0, video::EIT_16BIT, indices, 0, vertices),
        scene::CMeshBuffer::FLAG_DYNAMIC);
    // Storage has to exist before the copies below write into it. For a dynamic group the stride
    // covers no positions or normals, so none are stored here.
    provideStorage(*group.vertexBuffer, u32(std::min<std::uint64_t>(std::uint64_t(stride) * vertices, 0xffffffffu)),
                   m_allocationPolicy);
    provideStorage(*indexBuffer, indices * 2, m_allocationPolicy);

    // Without indices nothing is mapped, and a null pointer skips the index copy while the
    // vertices are still copied.
    auto* to = static_cast<std::uint16_t*>(indices ? indexBuffer->mapWrite(4) : nullptr);
    u32 offset = 0, at = 0;
    for (u32 m : group.moduleIndices) {
        const boost::intrusive_ptr<scene::CMeshBuffer> own = m_modules[m].mesh->getMeshBuffer(0);
        const video::CPrimitiveStream& p = own->getPrimitiveStream();
        // Positions and normals are masked out, as skinBuffer writes them later.
        streams->copyVertices(own->getVertexStreams(), p.VertexStart, p.VertexEnd, offset, ~kPositionAndNormal);
        if (to) copyIndices(*own, to + at, offset);
        // offset counts vertices and at counts indices: after a first module with 30 vertices and
        // 60 indices, the next starts at 30 and 60.
        offset += p.VertexEnd - p.VertexStart;
        at += p.IndexCount;
    }
    if (to) indexBuffer->unmap();
    return true;
}

// ---- the scene node -------------------------------------------------------------------------------

CModularSkinnedMeshSceneNode::CModularSkinnedMeshSceneNode(const boost::intrusive_ptr<CModularSkinnedMesh>& mesh,
                                                           const void* sourceId, s32 id,
                                                           const core::vector3df& position,
                                                           const core::quaternion& rotation,
                                                           const core::vector3df& scale)
    : CSkinnedMeshSceneNode(mesh, sourceId, id, position, rotation, scale) {}

void CModularSkinnedMeshSceneNode::serializeAttributes(io::IAttributes* out,
                                                       io::SAttributeReadWriteOptions* options) const {
    CSkinnedMeshSceneNode::serializeAttributes(out, options);
    const CModularSkinnedMesh* mesh = getModularMesh();
    if (!out || !mesh) return;
    // The list holds bare pointers to the names, and its order is the option order, so the
    // selected index picks the right literal.
    std::vector<const char*> literals;
    for (u32 c = 0; c < mesh->getCategoryCount(); ++c) {
        literals.clear();
        for (u32 o = 0; o < mesh->getOptionCount(c); ++o) {
            const char* name = mesh->getOptionName(c, o);
            literals.push_back(name ? name : "");
        }
        literals.push_back(kNotUsed);
        literals.push_back(nullptr);
        const char* category = mesh->getCategoryName(c);
        out->addEnum(category ? category : "", mesh->getSelectedOption(c), literals.data());
    }
}

void CModularSkinnedMeshSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
    CSkinnedMeshSceneNode::deserializeAttributes(in, options);
    CModularSkinnedMesh* mesh = getModularMesh();
    if (!in || !mesh) return;
    for (u32 c = 0; c < mesh->getCategoryCount(); ++c) {
        const char* category = mesh->getCategoryName(c);
        const char* text = category ? in->getEnum(category) : nullptr;
        // A missing attribute, the unused literal and an unknown name all give -1, which empties
        // the module.
        const s32 o = text && std::strcmp(text, kNotUsed) != 0 ? mesh->getOptionIndex(text) : -1;
        // Each category that really changes causes its own rebuild; an unchanged one returns
        // early.
        mesh->selectModuleOption(c, o, true);
    }
}

} // namespace zorvex::collada
