// .bdae records written by the shared writer read back field for field
// through the checked views; blocks, companions and the checks that make
// bad references read as absent.
#include <cstring>

#include "ColladaTestSupport.h"
#include "zorvex/collada/RecordView.h"

using namespace zorvex::collada;
using namespace testsupport;
using colladatest::ManagerFixture;

namespace {

// Derives three different texts from one id, so that a reader which mixes up id, name and sid is
// caught.
BdaeNode Node(const std::string& id) {
    BdaeNode n;
    n.id = id;
    n.name = id + "-name";
    n.sid = id + "-sid";
    return n;
}

// One record of every kind, with distinct values.
BdaeFile EveryRecord() {
    BdaeFile f;
    f.upAxis = 2;
    f.animatorFlag = 7;
    f.defaultClip = {"", 100, 2500};

    BdaeAnimation an;
    an.id = "anim";
    // Each sampler is written as key time format, key array index, value class and component
    // count. The two differ in every position, so a wrong element stride or a swapped field shows
    // up.
    an.samplers = {{3, 2, 1, 4}, {4, 5, 6, 3}};
    an.targetId = "node-a";
    an.targetType = 9;
    an.subTargetText = "Param";
    an.componentMask = 4;
    an.componentCount = 3;
    an.keyValueFormat = 1;
    an.keyScale = {0.5f, 2.f, 4.f};
    an.keyOffset = {-1.f, 0.f, 1.f};
    f.animations = {an};

    // Three keys carry one, no and two names. The empty middle key keeps its place, so index 2
    // means the same key in the times and in the names. 65535 is the largest 16-bit time and would
    // come back as -1 if read as signed.
    f.events = BdaeEventTrack{3, {0, 30, 65535}, {{"start"}, {}, {"hit", "spark"}}};
    // The last value of a segment says where its bytes go: false puts them in the image, true in
    // the tail that is streamed from the file.
    f.segments = std::vector<BdaeSegment>{{0, 1000, {1, 2, 3, 4}, false}, {1000, 2000, {9, 8, 7}, true}};
    f.clips = {{"run", 0, 1000}, {"jump", 1000, 1600}};
    f.cameras = {{"cam", 1, 45.f, 1.5f, 0.25f, 900.f, "#node-a"}};
    f.lights = {{"sun", 2, {10, 20, 30, 40}, 2.5f, {1.f, 0.5f, 0.25f, 30.f, 2.f}}};
    f.images = {{"sky", "sky.png", 0, 0}, {"video", "screen.png", 1, 0}};

    BdaeEffect e;
    e.id = "fx";
    BdaePass gles;
    gles.vertexShader = "fx.vsh";
    gles.vertexShaderExtra = "#define A";
    gles.fragmentShader = "fx.fsh";
    gles.fragmentShaderExtra = "#define B";
    gles.renderStates = {0x65, 0xC0001000, 0x00D0A000, 0x11223344, 2.f, 3.f, 0.5f, 1.5f, 0.75f};
    // The two binds differ in kind, which decides what the target field holds: kind 0 has the
    // number 1 there, kind 1 the text "Time".
    gles.binds = {{"u_color", 0, 0, 2, 1, ""}, {"u_time", 0, 1, 1, 0, "Time"}};
    // The same pass is stored twice, so that the strings can be checked on the second one, where a
    // wrong pass size would misplace every field.
    e.gles2Techniques = {{"Default", {gles, gles}}};
    BdaePass nul;
    nul.binds = {{"", 40, 0, 0, 3, ""}};
    e.nullTechniques = {{"NULL", {nul}}};
    e.parameters[0] = {{"n0", 4, 2, 1, 1, {0, 0, 128, 63}, {}, {}}};
    // A texture parameter names its image by index, here 1, while the material's "diffuse" setting
    // below uses 0. Different numbers keep the two links apart.
    e.parameters[1] = {{"tex", 11, 2, 1, 1, {}, {1}, {}}};
    e.parameters[2] = {{"p3", 4, 6, 1, 1, {0, 0, 0, 64}, {}, {}}};
    e.parameters[3] = {{"light", 17, 0, 1, 1, {}, {}, {"#sun"}}};
    f.effects = {e};

    BdaeMaterial m;
    m.id = "paint";
    m.effectUrl = "#fx";
    m.effectIndex = 0;
    m.settings = {{"diffuse", 0x1234, 11, 0, 1, {}, {0}, {}}, {"shine", 0x55, 4, 0, 1, {0, 0, 32, 65}, {}, {}}};
    f.materials = {m};

    // Plain texts stand in for mesh data, which is enough to tell which block a geometry's slot
    // leads to. The last number of each geometry below is the index of its block.
    f.blocks = {{1, {'m', 'e', 's', 'h', 0}}, {2, {'s', 'k', 'i', 'n', 0, 0, 0, 0}}};
    f.geometries = {{"box", 0, 0}, {"box2", 0, 1}};
    // The morph targets are the geometry indices in reverse order, {1, 0}, so that links made by
    // position instead of by the stored index would fail.
    f.controllers = {{1, "morph", {1, 0}, {0.25f, 0.75f}}, {0, "skin", {}, {}}};
    f.emitters = {{"emit", 2, "#node-b"}};
    f.particleSystems = {{"ps", 1, "#node-b"}};
    f.forces = {{"wind", 1, {10, 20, 30}}};
    BdaeCorona c;
    c.id = "glow";
    c.name = "glow-node";
    c.width = 3;
    c.word1c = 8;
    c.flag = 1;
    f.coronas = {c};

    BdaeNode a = Node("node-a");
    a.position = {1, 2, 3};
    a.rotation = {0.f, 0.707f, 0.f, 0.707f};
    a.scale = {2, 2, 2};
    a.visible = 0;
    a.extra = {1, 0, 0, 0, 42, 0, 0, 0};
    a.billboard = BdaeBillboard{2, 2, {1, 0, 0}, {0, 0, 1}};
    BdaeInstance geometry;
    geometry.kind = 3;
    geometry.url = "#box";
    geometry.renderingLayer = 5;
    BdaeMaterialBinding binding;
    binding.url = "#paint";
    binding.index = 0;
    // Just one of the binding's tables is filled, and not the first, so that the check also covers
    // the spacing of the table lists.
    binding.tables[2] = {{"Default", {{{0, 0}, {1, 17}}, {{3, 1}}}}};
    geometry.bindings = {binding};
    a.instances = {geometry};
    BdaeNode b = Node("node-b");
    // This is the first instance of node-b, the node that the emitter and the particle system
    // above name by url. Loading must link both shapes to it, although the node lies one level
    // below the scene's root node.
    b.instances = {{9, "#emit", "", 0, {}}};
    a.children = {b};
    f.visualScenes = {{"scene", "Scene", {a}}};
    f.sceneInstances = {{6, "#scene", "", 0, {}}};
    return f;
}

struct RecordsFixture : ManagerFixture {
    // Each call writes to the same file name. A test that loads twice has to unload in between, or
    // the manager may still hold the earlier file under that name.
    CResFile* load(const BdaeFile& f, const BdaeOptions& options = {}) {
        return manager->get(write("file.bdae", f, options).c_str());
    }
};

} // namespace

TEST_F(RecordsFixture, EveryRecordKindReadsBackFieldForField) {
    // Both block layouts must give the same records, so the whole set of checks runs once for
    // each.
    for (bool oneByOne : {false, true}) {
        SCOPED_TRACE(oneByOne ? "blocks one by one" : "blocks as one piece");
        BdaeFile written = EveryRecord();
        written.blocksOneByOne = oneByOne;
        CResFile* file = load(written);
        ASSERT_NE(file, nullptr);
        RecordView<SCollada> root = file->getRoot();
        ASSERT_TRUE(root);
        EXPECT_STREQ(root.text(&SCollada::version), "0,0,0,779");
        EXPECT_EQ(root->upAxis, 2);
        EXPECT_EQ(root->animatorFlag, 7u);
        // By the time get returns, the fix-ups have been made and the root is marked as processed.
        // The runtime fields below are still 0, since nothing has yet used the file.
        EXPECT_EQ(root->processed, 1u);
        EXPECT_EQ(root->runtimeFileName, 0u);
        EXPECT_EQ(root->runtimeBindings, 0u);
        EXPECT_EQ(root->defaultClip.start, 100);
        EXPECT_EQ(root->defaultClip.end, 2500);

        // Animations.
        RecordView<SAnimation> an = root.list(&SCollada::animations)[0];
        ASSERT_TRUE(an);
        EXPECT_STREQ(an.text(&SAnimation::id), "anim");
        // Unlike list, which reads a count stored beside the pointer, array takes the count from
        // the caller. The number must come from elsewhere, here from the two samplers written
        // above.
        ListView<SAnimationSampler> samplers = an.array(&SAnimation::samplers, 2);
        ASSERT_EQ(samplers.size(), 2u);
        EXPECT_EQ(samplers[0]->keyTimeFormat, 3);
        EXPECT_EQ(samplers[0]->keyArrayIndex, 2);
        EXPECT_EQ(samplers[0]->valueClass, 1);
        EXPECT_EQ(samplers[1]->componentCount, 3);
        RecordView<SAnimationChannel> channel = an.follow(&SAnimation::channel);
        ASSERT_TRUE(channel);
        EXPECT_STREQ(channel.text(&SAnimationChannel::targetId), "node-a");
        EXPECT_EQ(channel->targetType, 9);
        EXPECT_STREQ(textAt(channel.field(&SAnimationChannel::subTarget)), "Param");
        EXPECT_EQ(an->runtimeTrack, 0u);
        EXPECT_EQ(an.follow(&SAnimation::components)->mask, 4u);
        RecordView<SKeyDescription> keys = an.follow(&SAnimation::keys);
        ASSERT_TRUE(keys);
        EXPECT_EQ(keys->valueFormat, 1);
        ListView<float> scale = keys.array(&SKeyDescription::scale, 3);
        ASSERT_EQ(scale.size(), 3u);
        EXPECT_EQ(*scale[2], 4.f);
        EXPECT_EQ(*keys.array(&SKeyDescription::offset, 3)[0], -1.f);

        // Events.
        RecordView<SEventTrack> events = root.follow(&SCollada::events);
        ASSERT_TRUE(events);
        EXPECT_EQ(events->keyTimeFormat, 3);
        // The view is built by hand because the record leaves the element type open: the slot is
        // followed to the data and the 16-bit type is chosen here, to go with the key time format
        // 3 just checked.
        ListView<std::uint16_t> times(followSlot(events.field(&SEventTrack::keyTimes)), events->keyCount);
        ASSERT_EQ(times.size(), 3u);
        EXPECT_EQ(*times[2], 65535);
        ListView<SKeyEvents> keyEvents = events.array(&SEventTrack::events, events->eventKeyCount);
        ASSERT_EQ(keyEvents.size(), 3u);
        EXPECT_EQ(keyEvents[1]->count, 0);
        ListView<Text32> names = keyEvents[2].array(&SKeyEvents::names, keyEvents[2]->count);
        ASSERT_EQ(names.size(), 2u);
        // The elements are themselves text slots, so the slot's address is passed to textAt, which
        // follows it to the characters.
        EXPECT_STREQ(textAt(names.addressOf(1)), "spark");

        // Segments: one in the image, one in the streamed tail.
        ListView<SAnimationSegment> segments = ListView<SAnimationSegment>::at(
            root.follow(&SCollada::segments).address());
        ASSERT_EQ(segments.size(), 2u);
        EXPECT_EQ(segments[0]->useCount, 1);
        ListView<std::uint8_t> data = segments[0].array(&SAnimationSegment::data, 4);
        ASSERT_EQ(data.size(), 4u);
        EXPECT_EQ(*data[3], 4);
        EXPECT_EQ(segments[1]->useCount, 0);
        // A streamed segment has no data pointer and a use count of 0 after loading; its size and
        // file offset are what is needed to fetch it later.
        EXPECT_EQ(segments[1]->data.value, 0u);
        EXPECT_EQ(segments[1]->size, 3u);
        // The offset is checked against the bytes on disk, since the streamed data is not reached
        // through the image. The written {9, 8, 7} must start exactly there, so offset + 2 holds
        // the 7. The bound is asserted first to keep the indexing inside the file.
        const std::vector<std::uint8_t> bytes = ReadFile(dir.file("file.bdae"));
        ASSERT_LE(segments[1]->fileOffset + 3, bytes.size());
        EXPECT_EQ(bytes[segments[1]->fileOffset], 9);
        EXPECT_EQ(bytes[segments[1]->fileOffset + 2], 7);
        EXPECT_EQ(std::string(file->getStreamFileName().c_str()), dir.file("file.bdae"));

        // Clips, cameras, lights, images.
        ListView<SAnimationClip> clips = root.list(&SCollada::clips);
        ASSERT_EQ(clips.size(), 2u);
        EXPECT_STREQ(clips[1].text(&SAnimationClip::name), "jump");
        EXPECT_EQ(clips[1]->start, 1000);
        EXPECT_EQ(clips[1]->end, 1600);
        RecordView<SCamera> cam = root.list(&SCollada::cameras)[0];
        EXPECT_STREQ(cam.text(&SCamera::id), "cam");
        EXPECT_EQ(cam->projection, 1);
        EXPECT_EQ(cam->value1, 45.f);
        EXPECT_EQ(cam->value2, 1.5f);
        EXPECT_EQ(cam->nearPlane, 0.25f);
        EXPECT_EQ(cam->farPlane, 900.f);
        EXPECT_STREQ(cam.text(&SCamera::target), "#node-a");
        RecordView<SLight> light = root.list(&SCollada::lights)[0];
        EXPECT_EQ(light->kind, 2);
        EXPECT_EQ(light->color[3], 40);
        EXPECT_EQ(light->intensity, 2.5f);
        EXPECT_EQ(*light.array(&SLight::parameters, 5)[3], 30.f);
        ListView<SImage> images = root.list(&SCollada::images);
        ASSERT_EQ(images.size(), 2u);
        EXPECT_STREQ(images[1].text(&SImage::fileName), "screen.png");
        EXPECT_EQ(images[1]->notLoaded, 1);
        EXPECT_EQ(images[0]->runtimeTexture, 0u);

        // Effects: profiles, techniques, passes, render states, binds, parameters.
        RecordView<SEffect> fx = root.list(&SCollada::effects)[0];
        ASSERT_TRUE(fx);
        // The lists of the profiles are reached by their byte offset within the effect: 0x20 for
        // this one and 0x08 for the null profile further down.
        ListView<STechnique<SPassGLES2>> techniques = ListView<STechnique<SPassGLES2>>::at(fx.fieldAt(0x20));
        ASSERT_EQ(techniques.size(), 1u);
        EXPECT_STREQ(techniques[0].text(&STechnique<SPassGLES2>::name), "Default");
        ListView<SPassGLES2> passes = techniques[0].list(&STechnique<SPassGLES2>::passes);
        ASSERT_EQ(passes.size(), 2u);
        EXPECT_STREQ(passes[1].text(&SPassGLES2::vertexShader), "fx.vsh");
        EXPECT_STREQ(passes[1].text(&SPassGLES2::vertexShaderExtra), "#define A");
        EXPECT_STREQ(passes[1].text(&SPassGLES2::fragmentShader), "fx.fsh");
        EXPECT_STREQ(passes[1].text(&SPassGLES2::fragmentShaderExtra), "#define B");
        const SRenderStatesGLES& states = passes[0]->renderStates;
        EXPECT_EQ(states.blendFactors, 0x65u);
        EXPECT_EQ(states.blendWord, 0xC0001000u);
        EXPECT_EQ(states.stateWord, 0x00D0A000u);
        EXPECT_EQ(states.blendColor, 0x11223344u);
        EXPECT_EQ(states.lineWidth, 2.f);
        EXPECT_EQ(states.sampleCoverageValue, 0.75f);
        ListView<SBindGLES2> binds = passes[0].list(&SPassGLES2::binds);
        ASSERT_EQ(binds.size(), 2u);
        EXPECT_STREQ(binds[0].text(&SBindGLES2::symbol), "u_color");
        EXPECT_EQ(binds[0]->target, 1u);
        EXPECT_EQ(binds[0]->stage, 2);
        EXPECT_EQ(binds[1]->kind, 1);
        // The same field that was read as a number in the first bind is a text slot in this one,
        // so its address is taken instead of its value.
        EXPECT_STREQ(textAt(binds[1].field(&SBindGLES2::target)), "Time");
        ListView<STechnique<SPassNull>> nullTechniques = ListView<STechnique<SPassNull>>::at(fx.fieldAt(0x08));
        RecordView<SBindNull> nullBind = nullTechniques[0].list(&STechnique<SPassNull>::passes)[0].list(&SPassNull::binds)[0];
        ASSERT_TRUE(nullBind);
        EXPECT_EQ(nullBind->semantic, 40);
        EXPECT_EQ(nullBind->target, 3u);
        // Offsets of the four parameter lists in the effect, in the order in which the writer's
        // parameters array was filled. Each list has one entry, and its name tells whether the
        // offset led to the right list.
        const std::uint32_t parameterLists[] = {0x10, 0x28, 0x44, 0x60};
        const char* parameterNames[] = {"n0", "tex", "p3", "light"};
        for (int k = 0; k < 4; ++k) {
            RecordView<SParameter> p = ListView<SParameter>::at(fx.fieldAt(parameterLists[k]))[0];
            ASSERT_TRUE(p) << k;
            EXPECT_STREQ(p.text(&SParameter::name), parameterNames[k]);
            EXPECT_EQ(*p.follow(&SParameter::valueBlock), 1);
        }
        RecordView<SParameter> n0 = ListView<SParameter>::at(fx.fieldAt(0x10))[0];
        EXPECT_EQ(n0->word04, 4);
        EXPECT_EQ(n0->word08, 2);
        EXPECT_EQ(*n0.array(&SParameter::values, 4)[3], 63);
        RecordView<SParameter> lightParameter = ListView<SParameter>::at(fx.fieldAt(0x60))[0];
        // A text value lies one step deeper than plain bytes: values points to a slot, and that
        // slot points to the characters.
        EXPECT_STREQ(textAt(followSlot(lightParameter.field(&SParameter::values))), "#sun");
        // The effect's sampler slot was resolved to image 1.
        RecordView<SParameter> tex = ListView<SParameter>::at(fx.fieldAt(0x28))[0];
        // Sampler values take two steps as well: the first reaches an array of pointers, the
        // second the sampler slot that the first pointer names.
        RecordView<SSamplerSlot> slot(followSlot(followSlot(tex.field(&SParameter::values))));
        ASSERT_TRUE(slot);
        EXPECT_EQ(slot->imageIndex, 1);
        // The link is looked up by the address of the slot, and the record keeps its index:
        // imageIndex is still 1 while the link gives the image at that index.
        EXPECT_EQ(file->getLink(slot.address()), images.addressOf(1));

        // Materials: settings, effect reference and its fix-up.
        RecordView<SMaterial> paint = root.list(&SCollada::materials)[0];
        ASSERT_TRUE(paint);
        EXPECT_STREQ(paint.text(&SMaterial::effectUrl), "#fx");
        // A reference that was not written reads as a null pointer, not as an empty string, so
        // callers can tell an effect in this file from one in another.
        EXPECT_EQ(paint.text(&SMaterial::effectFile), nullptr);
        EXPECT_EQ(paint->effectIndex, 0);
        // Here the key of the link is the address of the index field itself, since the material
        // has no separate slot record for its effect.
        EXPECT_EQ(file->getLinked<SEffect>(paint.field(&SMaterial::effectIndex)).address(), fx.address());
        ListView<SParameter> settings = paint.list(&SMaterial::settings);
        ASSERT_EQ(settings.size(), 2u);
        EXPECT_EQ(settings[0]->word04, 0x1234);
        EXPECT_EQ(settings[0]->word08, 11);
        EXPECT_STREQ(settings[1].text(&SParameter::name), "shine");
        RecordView<SSamplerSlot> diffuse(followSlot(followSlot(settings[0].field(&SParameter::values))));
        EXPECT_EQ(file->getLink(diffuse.address()), images.addressOf(0));

        // Geometries with their data in blocks; controllers and the morph fix-up.
        ListView<SGeometry> geometries = root.list(&SCollada::geometries);
        ASSERT_EQ(geometries.size(), 2u);
        // Both texts being right shows that each slot leads into its own block, in either block
        // layout.
        EXPECT_STREQ(textAt(geometries[0].field(&SGeometry::mesh)), "mesh");
        EXPECT_STREQ(textAt(geometries[1].field(&SGeometry::mesh)), "skin");
        RecordView<SController> morphController = root.list(&SCollada::controllers)[0];
        EXPECT_EQ(morphController->kind, 1);
        EXPECT_STREQ(morphController.text(&SController::id), "morph");
        RecordView<SMorph> morph(followSlot(morphController.field(&SController::data)));
        ASSERT_TRUE(morph);
        ListView<std::int32_t> targets = morph.list(&SMorph::targets);
        ASSERT_EQ(targets.size(), 2u);
        EXPECT_EQ(*targets[0], 1);
        // The links cross over: the first target holds index 1 and leads to the second geometry,
        // the second holds 0 and leads to the first.
        EXPECT_EQ(file->getLink(targets.addressOf(0)), geometries.addressOf(1));
        EXPECT_EQ(file->getLink(targets.addressOf(1)), geometries.addressOf(0));
        EXPECT_EQ(*morph.array(&SMorph::weights, 2)[1], 0.75f);

        // Emitters, particle systems, forces, coronas.
        RecordView<SEmitter> emitter = root.list(&SCollada::emitters)[0];
        EXPECT_EQ(emitter->shapeKind, 2);
        RecordView<SEmitterShape> shape = emitter.follow(&SEmitter::shape);
        EXPECT_STREQ(shape.text(&SEmitterShape::nodeUrl), "#node-b");
        RecordView<SParticleSystem> ps = root.list(&SCollada::particleSystems)[0];
        EXPECT_EQ(ps->shapeKind, 1);
        RecordView<SParticleShape> psShape = ps.follow(&SParticleSystem::shape);
        EXPECT_STREQ(psShape.text(&SParticleShape::nodeUrl), "#node-b");
        RecordView<SForce> wind = root.list(&SCollada::forces)[0];
        EXPECT_EQ(wind->kind, 1);
        EXPECT_EQ(*wind.array(&SForce::parameters, 3)[2], 30u);
        RecordView<SCorona> glow = root.list(&SCollada::coronas)[0];
        EXPECT_STREQ(glow.text(&SCorona::id), "glow");
        EXPECT_STREQ(glow.text(&SCorona::name), "glow-node");
        EXPECT_EQ(glow->width, 3.0f);
        EXPECT_EQ(glow->word1c, 8u);
        EXPECT_EQ(glow->flag, 1u);

        // Scenes, nodes, instances, bindings and attribute tables.
        RecordView<SVisualScene> scene = root.list(&SCollada::visualScenes)[0];
        EXPECT_STREQ(scene.text(&SVisualScene::name), "Scene");
        RecordView<SNode> a = scene.list(&SVisualScene::nodes)[0];
        ASSERT_TRUE(a);
        EXPECT_STREQ(a.text(&SNode::id), "node-a");
        EXPECT_STREQ(a.text(&SNode::name), "node-a-name");
        EXPECT_STREQ(a.text(&SNode::sid), "node-a-sid");
        EXPECT_EQ(a->position[2], 3.f);
        EXPECT_EQ(a->rotation[3], 0.707f);
        EXPECT_EQ(a->scale[0], 2.f);
        EXPECT_EQ(a->visible, 0);
        EXPECT_EQ(*a.array(&SNode::extra, 8)[4], 42);
        RecordView<SBillboard> billboard = a.follow(&SNode::billboard);
        ASSERT_TRUE(billboard);
        EXPECT_EQ(billboard->kind, 2);
        EXPECT_EQ(billboard->axis[2], 1.f);
        RecordView<SInstance> instance = a.list(&SNode::instances)[0];
        EXPECT_EQ(instance->kind, EIT_GEOMETRY);
        // The record slot of an instance has no fixed type. The kind has to be checked first, as
        // it decides which record the slot may be read as.
        RecordView<SInstanceGeometry> geometryInstance = instance.followAs<SInstanceGeometry>(&SInstance::record);
        EXPECT_STREQ(geometryInstance.text(&SInstanceGeometry::url), "#box");
        EXPECT_EQ(geometryInstance.text(&SInstanceGeometry::file), nullptr);
        EXPECT_EQ(geometryInstance->renderingLayer, 5);
        RecordView<SMaterialBinding> binding = geometryInstance.list(&SInstanceGeometry::bindings)[0];
        EXPECT_STREQ(binding.text(&SMaterialBinding::url), "#paint");
        EXPECT_EQ(binding->runtimeMap, 0u);
        // A table list that was not filled must read as empty, while the filled one is found at
        // 0x24.
        EXPECT_TRUE(ListView<SAttributeTable>::at(binding.fieldAt(0x14)).empty());
        RecordView<SAttributeTable> table = ListView<SAttributeTable>::at(binding.fieldAt(0x24))[0];
        EXPECT_STREQ(table.text(&SAttributeTable::technique), "Default");
        ListView<SAttributePass> attributePasses = table.list(&SAttributeTable::passes);
        ASSERT_EQ(attributePasses.size(), 2u);
        ListView<SAttributePair> pairs = attributePasses[0].list(&SAttributePass::pairs);
        ASSERT_EQ(pairs.size(), 2u);
        EXPECT_EQ(pairs[1]->shaderSlot, 1);
        EXPECT_EQ(pairs[1]->vertexAttribute, 17);
        RecordView<SNode> b = a.list(&SNode::children)[0];
        EXPECT_STREQ(b.text(&SNode::id), "node-b");
        EXPECT_FALSE(b.follow(&SNode::billboard));
        RecordView<SInstance> sceneInstance = root.list(&SCollada::sceneInstances)[0];
        EXPECT_EQ(sceneInstance->kind, EIT_VISUAL_SCENE);
        EXPECT_STREQ(sceneInstance.follow(&SInstance::record).text(&SInstanceHead::url), "#scene");

        // Mesh shapes found node-b's first instance.
        const SRecordAddress emitInstance = b.list(&SNode::instances)[0].follow(&SInstance::record).address();
        EXPECT_EQ(file->getLink(shape.field(&SEmitterShape::runtimeInstance)), emitInstance);
        EXPECT_EQ(file->getLink(psShape.field(&SParticleShape::runtimeInstance)), emitInstance);
        // A result of 0 means that no reference is left. The second pass needs this, because it
        // writes other bytes under the same name.
        EXPECT_EQ(manager->unload(dir.file("file.bdae").c_str()), 0);
    }
}

TEST_F(RecordsFixture, BadReferencesReadAsAbsent) {
    BdaeFile f;
    f.images = {{"a", "a.png", 1, 0}};
    f.geometries = {{"g", 0, 0}};
    // Without the final zero the text would run past its block, so it must read as absent rather
    // than continue into whatever follows.
    f.blocks = {{1, {'a', 'b', 'c'}}}; // a text without its zero, at the end of its block
    // With one geometry in the file, index 0 is good, 5 is too high and -1 too low, which covers
    // both ends of the range check.
    f.controllers = {{1, "m", {0, 5, -1}, {}}};
    BdaeMaterial m;
    m.id = "m";
    m.effectIndex = 3; // no effects at all
    // One setting mixes a good image index, 0, with a bad one, 7, to show that each is judged on
    // its own.
    m.settings = {{"s", 0, 12, 0, 2, {}, {0, 7}, {}}};
    f.materials = {m};
    f.emitters = {{"e", 2, "#nowhere"}};
    BdaeWritten written = WriteBdae(f);
    // A list whose count runs past the image.
    PatchWord(written.bytes, written.at("root.clips"), 0x10000);
    CResFile* file = manager->get(writeBytes("bad.bdae", written.bytes).c_str());
    // Bad references don't make the load fail. Each one only reads as absent when it is asked for,
    // and the rest of the file stays usable.
    ASSERT_NE(file, nullptr);
    RecordView<SCollada> root = file->getRoot();
    EXPECT_TRUE(root.list(&SCollada::clips).empty());
    EXPECT_EQ(textAt(root.list(&SCollada::geometries)[0].field(&SGeometry::mesh)), nullptr);
    RecordView<SMaterial> material = root.list(&SCollada::materials)[0];
    EXPECT_FALSE(file->getLink(material.field(&SMaterial::effectIndex)));
    RecordView<SParameter> sampler = material.list(&SMaterial::settings)[0];
    const SRecordAddress values = followSlot(sampler.field(&SParameter::values));
    EXPECT_TRUE(file->getLink(followSlot(values)));
    // The second sampler pointer lies four bytes after the first, because pointers in the file are
    // 32 bits wide.
    EXPECT_FALSE(file->getLink(followSlot({values.image, values.offset + 4}))); // index 7 of 1 image
    RecordView<SMorph> morph(followSlot(root.list(&SCollada::controllers)[0].field(&SController::data)));
    ListView<std::int32_t> targets = morph.list(&SMorph::targets);
    // The list keeps all three entries; the two bad indices lack only their links. Code that walks
    // the targets must therefore test each link and can't rely on the list size.
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_TRUE(file->getLink(targets.addressOf(0)));
    EXPECT_FALSE(file->getLink(targets.addressOf(1)));
    EXPECT_FALSE(file->getLink(targets.addressOf(2)));
    RecordView<SEmitterShape> shape = root.list(&SCollada::emitters)[0].follow(&SEmitter::shape);
    EXPECT_FALSE(file->getLink(shape.field(&SEmitterShape::runtimeInstance)));
    // Views out of range or misaligned are empty.
    EXPECT_FALSE(RecordView<SCollada>(&file->getImage(), file->getImage().mainSize - 8));
    // One byte past a valid image record breaks its alignment.
    EXPECT_FALSE(RecordView<SImage>(root.list(&SCollada::images)[0].address().image,
                                    root.list(&SCollada::images)[0].offset() + 1));
    // The list has one image, so index 1 is the first one past the end.
    EXPECT_FALSE(root.list(&SCollada::images)[1]);
}

TEST_F(RecordsFixture, CompanionLengthsZeroAndOneMeanNoCompanion) {
    for (std::uint32_t length : {0u, 1u}) {
        BdaeWritten written = WriteBdae(BdaeFile{});
        // Sets the length field directly to 0 or 1, values that must both count as having no
        // companion instead of leading to a lookup by name.
        PatchWord(written.bytes, written.at("companion"), length);
        CResFile* file = manager->get(writeBytes("plain" + std::to_string(length) + ".bdae", written.bytes).c_str());
        ASSERT_NE(file, nullptr) << length;
        EXPECT_EQ(file->getCompanion(), nullptr);
        // Each pass leaves its file loaded under its own name, so the count is 1 after the first
        // and 2 after the second. A companion loaded by mistake would raise it further.
        EXPECT_EQ(manager->getFileCount(), 1u + length);
    }
}

TEST_F(RecordsFixture, FilesWithDifferentCompanionsReadTheirOwn) {
    // Both companions put their text at the same file offset.
    BdaeWritten alpha = WriteBdaeCompanion({"alpha.png"});
    // Both names have nine characters, which keeps the offsets equal. If the files were mixed up,
    // the image name would then be a readable but wrong text, and the comparisons below would
    // catch it.
    BdaeWritten beta = WriteBdaeCompanion({"beta_.png"});
    ASSERT_EQ(alpha.at("text:alpha.png"), beta.at("text:beta_.png"));
    writeBytes("ca.bdae", alpha.bytes);
    writeBytes("cb.bdae", beta.bytes);
    // Makes a file whose image name lives in the companion: the name is left empty and the offset
    // of the companion's text is given instead. The offset from alpha serves for both companions
    // because the two were just asserted to be equal.
    auto user = [&](const std::string& companion) {
        BdaeFile f;
        f.companion = companion;
        f.images = {{"i", "", 1, alpha.at("text:alpha.png")}};
        return f;
    };
    auto imageName = [](CResFile* file) {
        return std::string(file->getRoot().list(&SCollada::images)[0].text(&SImage::fileName));
    };
    CResFile* a = manager->get(write("a.bdae", user("ca.bdae")).c_str());
    CResFile* b = manager->get(write("b.bdae", user("cb.bdae")).c_str());
    // The third takes its companion from the map after the other was loaded.
    CResFile* c = manager->get(write("c.bdae", user("ca.bdae")).c_str());
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(imageName(a), "alpha.png");
    EXPECT_EQ(imageName(b), "beta_.png");
    EXPECT_EQ(imageName(c), "alpha.png");
    // Files that name the same companion share one object, so it is loaded once and must outlive
    // each of its users.
    EXPECT_EQ(a->getCompanion(), c->getCompanion());
    EXPECT_EQ(a->getCompanion()->getBase(), 0x80000000u);
    // A companion only supplies data to other files and has no root record, so getRoot gives an
    // empty view that has to be tested before use.
    EXPECT_FALSE(a->getCompanion()->getRoot());
    // A file holds its companion: unloading the companion only takes it out of the map.
    EXPECT_EQ(manager->unload(dir.file("cb.bdae").c_str()), 2);
    EXPECT_EQ(manager->unload(dir.file("cb.bdae").c_str(), true), 1);
    // The name still reads correctly because b's own reference keeps the companion's bytes alive.
    EXPECT_EQ(imageName(b), "beta_.png");
    EXPECT_EQ(manager->unload(dir.file("b.bdae").c_str()), 0);
}

TEST_F(RecordsFixture, ChildListsLeadingBackUpEndTheShapeSearch) {
    BdaeFile f;
    BdaeNode parent = Node("parent");
    parent.children = {Node("child")};
    f.visualScenes = {{"scene", "scene", {parent}}};
    // The url matches no node, so the search can't end early on a hit and has to go through all
    // the children.
    f.emitters = {{"e", 2, "#missing"}};
    BdaeWritten written = WriteBdae(f);
    // The parent's child list points at the parent itself.
    PatchWord(written.bytes, written.at("node:parent") + 0x3c, written.at("node:parent"));
    CResFile* file = manager->get(writeBytes("cycle.bdae", written.bytes).c_str());
    // Getting here is the main result: a search that followed the children without a limit would
    // never return from get.
    ASSERT_NE(file, nullptr);
    RecordView<SNode> node = file->getRoot().list(&SCollada::visualScenes)[0].list(&SVisualScene::nodes)[0];
    // Confirms that the changed pointer really makes a loop; otherwise the test could pass without
    // meeting one.
    EXPECT_EQ(node.list(&SNode::children)[0].address(), node.address());
    RecordView<SEmitterShape> shape = file->getRoot().list(&SCollada::emitters)[0].follow(&SEmitter::shape);
    EXPECT_FALSE(file->getLink(shape.field(&SEmitterShape::runtimeInstance)));
}

TEST_F(RecordsFixture, MeshRecordsReadBackFieldForField) {
    BdaeMesh interleaved;
    interleaved.vertexCount = 3;
    interleaved.stride = 20;
    // The first attribute has three floats in bytes 0 to 11, and the second starts at 12. Its two
    // 16-bit values end at 16, so the stride of 20 leaves four unused bytes in each vertex, and a
    // reader can't work out the stride by adding up the sizes.
    interleaved.offsets = {0, 12};
    interleaved.valueTypes = {6, 3};
    interleaved.componentCounts = {3, 2};
    // The first attribute has a scale and an offset for each component; the second has none, which
    // is stored as a null pointer.
    interleaved.dequantisation = {std::array<float, 6>{2, 2, 2, -1, -1, -1}, std::nullopt};
    interleaved.vertexData.assign(60, 7);
    interleaved.box = {-1, -2, -3, 4, 5, 6};
    BdaePrimitiveGroup group;
    group.primitive = 1;
    // The index picks one of the group's stream fields: 4 reads back as texCoord[0] and 17 as
    // skinIndices. Position and normal are left at their defaults, 0 and -1.
    group.streams[4] = 1; // TexCoord0
    group.streams[17] = -2;
    group.firstVertex = 0;
    // One more than 16 bits can hold, so a field read too narrow would give 0. It is also far
    // beyond the three vertices of the mesh, and the file still loads.
    group.lastVertex = 65536;
    group.indexCount = 3;
    // Three 16-bit indices, 0, 1 and 2, given as six bytes with the low byte first. The check
    // below reads single bytes, so element 4 is the low byte of the third index.
    group.indices = {0, 0, 1, 0, 2, 0};
    interleaved.groups = {group, BdaePrimitiveGroup{}};
    BdaeMesh separate;
    separate.interleaved = false;
    // Each stream carries its own type, component count, value count and data. The value count
    // covers all components: 9 values of type 6 take 36 bytes, 12 of type 1 take 12.
    separate.streams = {{6, 3, 9, std::vector<std::uint8_t>(36, 1)}, {1, 4, 12, std::vector<std::uint8_t>(12, 2)}};
    BdaeFile f;
    // A block index of -1 goes with a mesh given in place, unlike the geometries above whose data
    // comes from a block.
    f.geometries = {{"a", 0, -1, interleaved}, {"b", 0, -1, separate}};
    CResFile* file = load(f);
    ASSERT_NE(file, nullptr);
    ListView<SGeometry> geometries = file->getRoot().list(&SCollada::geometries);

    RecordView<SMesh> mesh = geometries[0].follow(&SGeometry::mesh);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->interleaved, 1u);
    EXPECT_EQ(mesh->vertexCount, 3u);
    EXPECT_EQ(mesh->box[2], -3.f);
    EXPECT_EQ(mesh->box[5], 6.f);
    // The streams slot leads to different records depending on the interleaved flag: a single
    // SVertexData when it is 1, an array of SSourceStream when it is 0. The flag must be read
    // before the slot is followed.
    RecordView<SVertexData> vertices = mesh.followAs<SVertexData>(&SMesh::streams);
    ASSERT_TRUE(vertices);
    EXPECT_EQ(vertices->stride, 20u);
    EXPECT_EQ(*vertices.array(&SVertexData::offsets, 2)[1], 12u);
    EXPECT_EQ(*vertices.array(&SVertexData::valueTypes, 2)[1], 3u);
    EXPECT_EQ(*vertices.array(&SVertexData::componentCounts, 2)[0], 3u);
    ListView<Ptr32<SDequantisation>> dequantisation = vertices.array(&SVertexData::dequantisation, 2);
    // The array holds 32-bit pointers, so each entry takes one more step to reach its record. The
    // entry written without values gives an empty view, which marks an attribute that is not
    // scaled.
    RecordView<SDequantisation> positions(followSlot(dequantisation.addressOf(0)));
    ASSERT_TRUE(positions);
    EXPECT_EQ(positions->scale[0], 2.f);
    EXPECT_EQ(positions->offset[2], -1.f);
    EXPECT_FALSE(RecordView<SDequantisation>(followSlot(dequantisation.addressOf(1))));
    // The three vertices of 20 bytes make up the 60.
    EXPECT_EQ(vertices.array(&SVertexData::data, 60).size(), 60u);
    EXPECT_EQ(vertices->runtimeBuffer, 0u);
    ListView<SPrimitiveGroup> groups = mesh.list(&SMesh::groups);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->primitive, 1u);
    EXPECT_EQ(groups[0]->position, 0);
    EXPECT_EQ(groups[0]->normal, -1);
    EXPECT_EQ(groups[0]->texCoord[0], 1);
    EXPECT_EQ(groups[0]->skinIndices, -2);
    EXPECT_EQ(groups[0]->lastVertex, 65536u);
    EXPECT_EQ(groups[0]->indexCount, 3u);
    EXPECT_EQ(*groups[0].array(&SPrimitiveGroup::indices, 6)[4], 2);
    // A group without indices has a null pointer, not a pointer to an empty array.
    EXPECT_EQ(groups[1]->indices.value, 0u);

    RecordView<SMesh> other = geometries[1].follow(&SGeometry::mesh);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->interleaved, 0u);
    // The slot of a separate mesh stores no count, so the 2 is supplied here from the two streams
    // written above.
    ListView<SSourceStream> streams(followSlot(other.field(&SMesh::streams)), 2);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[1]->valueType, 1u);
    EXPECT_EQ(streams[1]->componentCount, 4u);
    EXPECT_EQ(streams[1]->valueCount, 12u);
    EXPECT_EQ(*streams[1].array(&SSourceStream::data, 12)[11], 2);
    // A mesh written without groups is still valid, and its list reads as empty.
    EXPECT_TRUE(other.list(&SMesh::groups).empty());
}
