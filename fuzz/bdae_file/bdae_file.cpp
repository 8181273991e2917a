// .bdae files from arbitrary bytes, plain or zipped: loaded through the
// resource-file manager (container reading, relocation, the load-time
// fix-ups), then every root list walked through the checked views, every
// animation that got a track evaluated across its keys into scratch values,
// and every effect and material built through a database against a driver
// of the desktop GLSL type (16) over table shader doubles; then the file's
// scene constructed and drawn once (registration and drawing) through a
// scene manager over the same driver. Every clip is played through a
// timeline with the file's events going to a recording callback, and the key
// data of the block of each time (the streamed tail included: the input is
// read from a file) evaluated by every animation. Then the scene is built
// again with its animator bound and every clip played on it, events
// recorded, and every track's value taken at a few times. Last every
// controller's mesh is built, bound to a skeleton root, animated one step
// and skinned on the CPU.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "CTableShaderManager.h"
#include "zorvex/collada/CAnimationStreamingManager.h"
#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/collada/CEventsManager.h"
#include "zorvex/collada/CTimelineController.h"
#include "zorvex/collada/CColladaFactory.h"
#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/collada/CResFileManager.h"
#include "zorvex/collada/CSceneNodeAnimator.h"
#include "zorvex/collada/ISkinnedMesh.h"
#include "zorvex/collada/IAnimationTrackEx.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/scene/ITimelineController.h"

using namespace zorvex;
using namespace zorvex::collada;

namespace {

volatile std::uint32_t g_sink;
// The bytes of the input: what the walks may read of it is bounded by them,
// whatever size its header claims.
std::size_t g_inputBytes = 0;

void touch(const char* text) {
    if (text) g_sink = static_cast<std::uint8_t>(text[0]);
}

template <class T, class F>
void walk(const ListView<T>& list, F visit) {
    for (RecordView<T> record : list)
        if (record) visit(record);
}

void walkParameters(const CResFile& file, const ListView<SParameter>& parameters) {
    walk(parameters, [&](RecordView<SParameter> p) {
        touch(p.text(&SParameter::name));
        const SRecordAddress values = followSlot(p.field(&SParameter::values));
        if (values) g_sink = file.getLink(followSlot(values)).offset;
    });
}

void walkModularSkin(const RecordView<SModularSkin>& modular) {
    if (!modular) return;
    walk(modular.array(&SModularSkin::categories, modular->categoryCount), [&](RecordView<SModularCategory> category) {
        touch(category.text(&SModularCategory::name));
        touch(category.text(&SModularCategory::defaultOption));
        walk(category.array(&SModularCategory::options, category->optionCount), [&](RecordView<SModularOption> option) {
            RecordView<SInstanceGeometry> controller = option.follow(&SModularOption::controller);
            touch(controller.text(&SInstanceGeometry::url));
            g_sink = controller.list(&SInstanceGeometry::bindings).size();
        });
    });
}

void walkSkin(const RecordView<SCollada>& root, const RecordView<SSkin>& skin) {
    if (!skin) return;
    touch(skin.text(&SSkin::source));
    g_sink = skin.array(&SSkin::inverseBindMatrices, skin->jointCount).size();
    const ListView<Text32> sids = skin.array(&SSkin::jointSids, skin->jointCount);
    for (std::uint32_t i = 0; i < sids.size(); ++i) touch(textAt(sids.addressOf(i)));
    if (skin->hasJointBoxes) g_sink = skin.array(&SSkin::jointBoxes, skin->jointCount).size();
    // One influence entry per vertex of the source geometry.
    RecordView<SGeometry> source = findById(root.list(&SCollada::geometries), skin.text(&SSkin::source));
    if (RecordView<SMesh> mesh = source.follow(&SGeometry::mesh)) g_sink = skinInfluences(skin, mesh->vertexCount).size();
}

// Child lists may lead back up and lists may share records: the walk visits
// a bounded number of records.
void walkNodes(const CResFile& file, const ListView<SNode>& nodes, std::size_t& budget, int depth = 0) {
    if (depth > 1024) return;
    walk(nodes, [&](RecordView<SNode> node) {
        if (budget == 0) return;
        --budget;
        touch(node.text(&SNode::id));
        touch(node.text(&SNode::name));
        if (RecordView<SBillboard> billboard = node.follow(&SNode::billboard)) g_sink = billboard->kind;
        walk(node.list(&SNode::instances), [&](RecordView<SInstance> instance) {
            // Lists of one file may share their records: every record the
            // walk reads counts against the budget, not only the nodes.
            if (budget == 0) return;
            --budget;
            if (instance->kind == EIT_MODULAR_SKIN) {
                walkModularSkin(instance.followAs<SModularSkin>(&SInstance::record));
                return;
            }
            RecordView<SInstanceGeometry> record = instance.followAs<SInstanceGeometry>(&SInstance::record);
            touch(record.text(&SInstanceGeometry::url));
            walk(record.list(&SInstanceGeometry::bindings), [&](RecordView<SMaterialBinding> binding) {
                if (budget == 0) return;
                --budget;
                touch(binding.text(&SMaterialBinding::url));
                for (std::uint32_t family = 0; family < 4; ++family)
                    walk(ListView<SAttributeTable>::at(binding.fieldAt(0x14 + 8 * family)),
                         [&](RecordView<SAttributeTable> table) {
                             if (budget == 0) return;
                             --budget;
                             walk(table.list(&SAttributeTable::passes), [&](RecordView<SAttributePass> pass) {
                                 g_sink = pass.list(&SAttributePass::pairs).size();
                             });
                         });
            });
        });
        walkNodes(file, node.list(&SNode::children), budget, depth + 1);
    });
}

void walkFile(const CResFile& file) {
    RecordView<SCollada> root = file.getRoot();
    if (!root) return;
    touch(root.text(&SCollada::version));
    walk(root.list(&SCollada::animations), [&](RecordView<SAnimation> a) {
        touch(a.text(&SAnimation::id));
        touch(a.follow(&SAnimation::channel).text(&SAnimationChannel::targetId));
        if (RecordView<SKeyDescription> keys = a.follow(&SAnimation::keys)) g_sink = keys->valueFormat;
    });
    if (RecordView<SEventTrack> events = root.follow(&SCollada::events))
        walk(events.array(&SEventTrack::events, events->eventKeyCount), [&](RecordView<SKeyEvents> key) {
            ListView<Text32> names = key.array(&SKeyEvents::names, key->count);
            for (std::uint32_t i = 0; i < names.size(); ++i) touch(textAt(names.addressOf(i)));
        });
    walk(ListView<SAnimationSegment>::at(root.follow(&SCollada::segments).address()),
         [&](RecordView<SAnimationSegment> s) { g_sink = s.array(&SAnimationSegment::data, s->useCount).size(); });
    walk(root.list(&SCollada::clips), [&](RecordView<SAnimationClip> c) { touch(c.text(&SAnimationClip::name)); });
    walk(root.list(&SCollada::cameras), [&](RecordView<SCamera> c) { touch(c.text(&SCamera::target)); });
    walk(root.list(&SCollada::lights), [&](RecordView<SLight> l) { g_sink = l.array(&SLight::parameters, 5).size(); });
    walk(root.list(&SCollada::images), [&](RecordView<SImage> i) { touch(i.text(&SImage::fileName)); });
    walk(root.list(&SCollada::effects), [&](RecordView<SEffect> e) {
        walk(ListView<STechnique<SPassGLES2>>::at(e.fieldAt(0x20)), [&](RecordView<STechnique<SPassGLES2>> t) {
            walk(t.list(&STechnique<SPassGLES2>::passes), [&](RecordView<SPassGLES2> pass) {
                touch(pass.text(&SPassGLES2::vertexShader));
                walk(pass.list(&SPassGLES2::binds), [&](RecordView<SBindGLES2> b) { touch(b.text(&SBindGLES2::symbol)); });
            });
        });
        walk(ListView<STechnique<SPassNull>>::at(e.fieldAt(0x08)), [&](RecordView<STechnique<SPassNull>> t) {
            walk(t.list(&STechnique<SPassNull>::passes),
                 [&](RecordView<SPassNull> pass) { g_sink = pass.list(&SPassNull::binds).size(); });
        });
        for (std::uint32_t list : {0x10u, 0x28u, 0x44u, 0x60u}) walkParameters(file, ListView<SParameter>::at(e.fieldAt(list)));
    });
    walk(root.list(&SCollada::materials), [&](RecordView<SMaterial> m) {
        walkParameters(file, m.list(&SMaterial::settings));
        touch(file.getLinked<SEffect>(m.field(&SMaterial::effectIndex)).text(&SEffect::id));
    });
    walk(root.list(&SCollada::geometries), [&](RecordView<SGeometry> g) {
        touch(g.text(&SGeometry::id));
        RecordView<SMesh> mesh = g.follow(&SGeometry::mesh);
        if (!mesh) return;
        walk(mesh.list(&SMesh::groups), [&](RecordView<SPrimitiveGroup> group) {
            g_sink = group.array(&SPrimitiveGroup::indices, static_cast<std::int32_t>(group->indexCount)).size();
        });
        if (RecordView<SVertexData> vertices = mesh.followAs<SVertexData>(&SMesh::streams))
            g_sink = vertices.array(&SVertexData::data, static_cast<std::int32_t>(vertices->stride)).size();
    });
    walk(root.list(&SCollada::controllers), [&](RecordView<SController> c) {
        if (c->kind == 0) {
            walkSkin(root, RecordView<SSkin>(followSlot(c.field(&SController::data))));
            return;
        }
        RecordView<SMorph> morph(followSlot(c.field(&SController::data)));
        touch(morph.text(&SMorph::base));
        g_sink = morph.list(&SMorph::targets).size();
    });
    walk(root.list(&SCollada::emitters), [&](RecordView<SEmitter> e) { touch(e.follow(&SEmitter::shape).text(&SEmitterShape::nodeUrl)); });
    walk(root.list(&SCollada::particleSystems),
         [&](RecordView<SParticleSystem> p) { touch(p.follow(&SParticleSystem::shape).text(&SParticleShape::nodeUrl)); });
    walk(root.list(&SCollada::forces), [&](RecordView<SForce> f) { g_sink = f.array(&SForce::parameters, 1).size(); });
    walk(root.list(&SCollada::coronas), [&](RecordView<SCorona> c) { touch(c.text(&SCorona::id)); });
    walk(root.list(&SCollada::visualScenes),
         [&](RecordView<SVisualScene> v) {
             std::size_t budget = 4 * (g_inputBytes / sizeof(SNode) + 1);
             walkNodes(file, v.list(&SVisualScene::nodes), budget);
         });
    walk(root.list(&SCollada::sceneInstances),
         [&](RecordView<SInstance> i) { touch(i.follow(&SInstance::record).text(&SInstanceHead::url)); });
}

// Operations 24, 26 and 29 at times from before the first key to after the
// last, over the key data of every in-image segment.
void evaluateAnimations(const CResFile& file) {
    RecordView<SCollada> root = file.getRoot();
    const ListView<SAnimationSegment> segments =
        ListView<SAnimationSegment>::at(root.follow(&SCollada::segments).address());
    for (RecordView<SAnimation> record : root.list(&SCollada::animations)) {
        const SResolvedAnimation* animation = getResolvedAnimation(file, record);
        if (!animation || !animation->track) continue;
        for (RecordView<SAnimationSegment> segment : segments) {
            const SKeyDataSpan data = inImageKeyData(segment);
            if (!data.data) continue;
            SAnimationKeyCache cache;
            const SAnimationAccessor acc{animation, data.data, &cache};
            const std::int64_t first = acc.getFirstKeyTime(0), last = acc.getLastKeyTime(0);
            const std::int64_t step = (last - first) / 8 + 1;
            alignas(16) std::uint8_t scratch[64] = {};
            int hint = 0;
            for (int i = -1; i <= 9; ++i) {
                const std::int64_t t64 = first + step * i;
                const int t = static_cast<int>(t64 < INT32_MIN ? INT32_MIN : t64 > INT32_MAX ? INT32_MAX : t64);
                cache.enabled = (i & 1) != 0;
                animation->track->getValue(acc, t, scratch, i != 3);
                animation->track->getValue(acc, t, scratch, hint, i != 5);
                animation->track->getValue(acc, static_cast<int>(first), t, scratch, hint, true);
            }
            g_sink = scratch[0];
        }
    }
}

// Every effect and material of the file, built as a scene would build them.
void buildEffects(CResFile& file) {
    boost::intrusive_ptr<testsupport::CTableShaderDriver> driver(new testsupport::CTableShaderDriver(16), false);
    testsupport::STableShaderInputs inputs;
    inputs.Stage0 = {{"Texture0", video::ESPT_TEXTURE, video::ESPVT_SAMPLER2D, 0, 1},
                     {"Color", video::ESPT_CONSTANT, video::ESPVT_FLOAT4},
                     {"Light", video::ESPT_LIGHT, video::ESPVT_LIGHT}};
    inputs.Stage1 = {{"Matrix", video::ESPT_CONSTANT, video::ESPVT_FLOAT4X4}};
    driver->getTableShaders().setDefaultInputs(inputs);
    CRootSceneNode root;
    {
        const CColladaDatabase database(&file, nullptr);
        const RecordView<SCollada> top = file.getRoot();
        for (std::uint32_t i = 0; i < top.list(&SCollada::effects).size() && i < 64; ++i)
            database.constructEffect(driver.get(), std::int32_t(i), &root);
        for (std::uint32_t i = 0; i < top.list(&SCollada::materials).size() && i < 64; ++i)
            if (boost::intrusive_ptr<video::CMaterial> material =
                    getDefaultFactory().createMaterial(database, driver.get(), database.getMaterial(std::int32_t(i)), &root))
                root.addMaterial(material);
    }
}

// The file's scene, registered and drawn once with its first camera. The
// driver outlives the file, which keeps vertex-attribute maps of its renderers.
void drawScene(CResFile& file, video::IVideoDriver* driver, const boost::intrusive_ptr<io::IFileSystem>& fileSystem) {
    boost::intrusive_ptr<scene::CSceneManager> smgr(new scene::CSceneManager(driver, fileSystem), false);
    CRootSceneNode* root = CColladaDatabase(&file, nullptr).constructScene(driver);
    if (!root) return;
    smgr->getRootSceneNode()->addChild(root);
    if (!root->getCameras().empty()) smgr->setActiveCamera(root->getCameras()[0]);
    root->drop();
    smgr->drawAll();
    smgr->clear();
}

// Records the events fired: their number and the last name.
struct SFiredEvents {
    std::uint32_t count = 0;
    std::string last;
    static void record(const SAnimationEvent* event, void* data) {
        auto* fired = static_cast<SFiredEvents*>(data);
        ++fired->count;
        fired->last = event->name;
        g_sink = static_cast<std::uint32_t>(event->delay);
    }
};

int clampTime(std::int64_t t) { return static_cast<int>(std::clamp<std::int64_t>(t, INT32_MIN, INT32_MAX)); }

// Every clip (or the default range) played forwards, backwards and without
// looping; at each step the events are fired and the animations evaluated on
// the block that covers the time.
void playClips(CResFile& file, CAnimationStreamingManager& streaming) {
    const CColladaDatabase database(&file, nullptr);
    const RecordView<SCollada> root = database.getRoot();
    if (!root) return;
    SFiredEvents fired;
    boost::intrusive_ptr<CEventsManager> events(
        new CEventsManager(root.follow(&SCollada::events), &SFiredEvents::record, &fired), false);
    boost::intrusive_ptr<CTimelineController> timeline(new CTimelineController(), false);
    const ListView<SAnimationClip> clips = database.getAnimationClips();
    const RecordView<SAnimationClip> defaultRange(root.field(&SCollada::defaultClip));
    if (!clips.empty()) timeline->setClipTable(clips);
    else if (defaultRange) timeline->setRange(defaultRange->start, defaultRange->end, true);
    CAnimationBlock* block = nullptr;
    const std::int32_t clipCount = std::min<std::int32_t>(clips.empty() ? 1 : std::int32_t(clips.size()), 16);
    for (std::int32_t c = 0; c < clipCount; ++c) {
        const RecordView<SAnimationClip> clip = clips.empty() ? defaultRange : clips[std::uint32_t(c)];
        if (!clips.empty()) timeline->setCurrentClip(c);
        const int start = timeline->getRangeStart(), end = timeline->getRangeEnd();
        const std::int64_t step = (std::int64_t(end) - start) / 6 + 1;
        int previous = timeline->getCurrentTime();
        for (int i = 0; i < 24; ++i) {
            timeline->setScale(i < 12 ? 1.f : -0.5f);
            timeline->setLoop(i < 18);
            const int now = timeline->update(clampTime(step * i));
            events->onUpdate(previous, now, start, end);
            events->onUpdate(previous, now);
            previous = now;
            const int keyTime = std::clamp(now, std::min(start, end), std::max(start, end));
            streaming.getAnimationBlock({&database, clip, keyTime}, block);
            if (!block || !block->getKeyData()) continue;
            for (RecordView<SAnimation> record : root.list(&SCollada::animations)) {
                const SResolvedAnimation* animation = getResolvedAnimation(file, record);
                if (!animation || !animation->track) continue;
                SAnimationKeyCache cache;
                const SAnimationAccessor acc{animation, block->getKeyData(), &cache};
                alignas(16) std::uint8_t scratch[64] = {};
                int hint = 0;
                animation->track->getValue(acc, now, scratch, hint, true);
                g_sink = scratch[0];
            }
        }
    }
    if (!fired.last.empty()) g_sink = static_cast<std::uint32_t>(events->getEventTimeFromEventName(fired.last.c_str()));
    g_sink = fired.count;
    if (block) block->drop();
}

// The scene with its animator bound; each clip (or the default range) played
// at scene times that step, jump back and wrap; single track values.
void playAnimations(CResFile& file, video::IVideoDriver* driver) {
    CRootSceneNode* root = CColladaDatabase(&file, nullptr).constructScene(driver, true);
    if (!root) return;
    SFiredEvents fired;
    for (scene::ISceneNodeAnimator* base : root->getAnimators()) {
        auto* animator = dynamic_cast<CSceneNodeAnimator*>(base);
        if (!animator) continue;
        animator->setEventsCallback(&SFiredEvents::record, &fired);
        scene::ITimelineController* timeline = animator->getTimeController();
        const s32 clips = timeline ? std::min(timeline->getClipCount(), 8) : 0;
        for (s32 clip = 0; clip < std::max(clips, 1); ++clip) {
            if (clips > 0) timeline->setCurrentClip(clip);
            for (u32 t : {0u, 40u, 700u, 350u, 5000u, 5000u, 90000u}) {
                animator->updateTimeController(t);
                root->onAnimate(t);
            }
        }
        float scratch[64] = {};
        for (s32 i = 0; i < animator->getTrackCount() && i < 256; ++i) {
            if (animator->getTrackValueSize(i) > static_cast<s32>(sizeof scratch)) continue;
            for (s32 t : {-100, 0, 1000, 1 << 30}) animator->getTrackValue(i, t, scratch);
            g_sink = scratch[0] > 0.f; // a float past the u32 range cannot be converted
        }
    }
    g_sink = fired.count;
    root->drop();
}

// Every controller's mesh with its vertices prepared for the driver, bound
// to a root, animated one step; skins deform every buffer on the CPU (the
// meshes have no materials, so no shader takes the work).
void skinControllers(CResFile& file, video::IVideoDriver* driver) {
    CRootSceneNode root;
    const CColladaDatabase database(&file, nullptr);
    std::vector<boost::intrusive_ptr<IMesh>> meshes;
    const std::uint32_t count = file.getRoot().list(&SCollada::controllers).size();
    for (std::uint32_t i = 0; i < count && i < 16; ++i)
        if (boost::intrusive_ptr<IMesh> mesh = database.constructController(std::int32_t(i), driver, &root))
            meshes.push_back(mesh);
    root.bindSkinnedMeshes();
    for (const boost::intrusive_ptr<IMesh>& mesh : meshes) {
        mesh->initBuffers(driver, false);
        mesh->onAnimate(16);
        if (auto* skinned = dynamic_cast<ISkinnedMesh*>(mesh.get()))
            for (std::uint32_t b = 0; b < skinned->getMeshBufferCount() && b < 64; ++b) skinned->skinBuffer(b);
        g_sink = mesh->getBoundingBox().MaxEdge.X > 0.f;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    g_inputBytes = size;
    static const boost::intrusive_ptr<io::IFileSystem> fileSystem(new io::CFileSystem());
    boost::intrusive_ptr<testsupport::CTableShaderDriver> sceneDriver(new testsupport::CTableShaderDriver(16), false);
    // The input as a file of its own, from which its streamed tail is read.
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("drivon-bdae-fuzz-" + std::to_string(getpid()) + ".bdae")).string();
    if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
        const bool written = std::fwrite(data, 1, size, out) == size;
        if (std::fclose(out) != 0 || !written) return 0;
    } else {
        return 0;
    }
    CAnimationStreamingManager* streaming = new CAnimationStreamingManager();
    CResFileManager* manager = new CResFileManager(fileSystem.get(), nullptr);
    manager->setAutoUnload(false); // the handles of buildEffects leave the file loaded
    io::IReadFile* file = fileSystem->createAndOpenFile(path.c_str());
    if (CResFile* loaded = file ? manager->get(file, false) : nullptr) {
        walkFile(*loaded);
        evaluateAnimations(*loaded);
        playClips(*loaded, *streaming);
        buildEffects(*loaded);
        drawScene(*loaded, sceneDriver.get(), fileSystem);
        playAnimations(*loaded, sceneDriver.get());
        skinControllers(*loaded, sceneDriver.get());
        manager->postLoad(*loaded, file); // a second time: textures only
    }
    if (file) file->drop();
    delete streaming;
    manager->drop();
    std::remove(path.c_str());
    return 0;
}
