// The race car's model: the embedded model section of its car data entry and
// the model file of its role, the named parts bound into the part table, the
// body-kit morphers, the driver model and the grouping under the body node.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "application/Application.h"
#include "application/Game.h"
#include "application/services/ServiceLog.h"
#include "cars/GameResFileManager.h"
#include "cars/RaceCar.h"
#include "data/CarDataFile.h"
#include "render/RaceSceneManager.h"
#include "world/SceneUtils.h"
#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/collada/CMorphingMesh.h"
#include "zorvex/collada/CResFileManager.h"
#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/core/log.h"
#include "zorvex/io/CWindowReadFile.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/IVideoDriver.h"

using zorvex::scene::ISceneNode;

// Builds the car's scene graph and fills m_parts, whose slot numbers are the indices of this name
// table. LoadModel constructs one scene from the car's data section and one from the model file of
// its role, joins them under m_sceneNode and lets BindParts look the parts up by name. BindParts
// also removes the named children of the root that no slot claimed. GroupParts and AttachDriver
// work on the filled slots, so they have to come after LoadModel. Names ending in an underscore
// get "hires" or "fullres" appended before the search.
const char* const kCarPartNames[kCarPartCount] = {
    "_#@#_",
    "LowRes",
    "BoxRes",
    "Interior",
    "GlowHeadlightL",
    "GlowHeadlightR",
    "GlowBacklightL",
    "GlowBacklightR",
    "dummy_hud",
    "dummy_ParticleWheelFL",
    "dummy_ParticleWheelFR",
    "dummy_ParticleWheelBL",
    "dummy_ParticleWheelBR",
    "dummy_particle_height",
    "dummy_driver_seat",
    "dummy_jump_damage",
    "dummy_ParticleFireL_1",
    "dummy_ParticleFireL_2",
    "dummy_ParticleFireL_3",
    "dummy_ParticleFireR_1",
    "dummy_ParticleFireR_2",
    "dummy_ParticleFireR_3",
    "dummy_HeadlightL_1",
    "dummy_HeadlightL_2",
    "dummy_HeadlightL_3",
    "dummy_HeadlightR_1",
    "dummy_HeadlightR_2",
    "dummy_HeadlightR_3",
    "dummy_BacklightL_1",
    "dummy_BacklightL_2",
    "dummy_BacklightL_3",
    "dummy_BacklightR_1",
    "dummy_BacklightR_2",
    "dummy_BacklightR_3",
    "windows_",
    "Rim_FL_",
    "Rim_FR_",
    "Rim_BL_",
    "Rim_BR_",
    "Wheel_FL_",
    "Wheel_FR_",
    "Wheel_BL_",
    "Wheel_BR_",
    "front_1_",
    "front_2_",
    "front_3_",
    "right_1_",
    "right_2_",
    "right_3_",
    "back_1_",
    "back_2_",
    "back_3_",
    "left_1_",
    "left_2_",
    "left_3_",
    "front_damage_",
    "right_damage_",
    "back_damage_",
    "left_damage_",
};

// AttachDriver uses the driver index directly as the position here, so reordering the list changes
// which model a stored index loads.
const char* const kDriverModelFiles[kDriverModelCount] = {
    "Objects/driver_ace.bdae",   "Objects/driver_blaze.bdae", "Objects/driver_dusty.bdae",
    "Objects/driver_flint.bdae", "Objects/driver_gale.bdae",  "Objects/driver_jinx.bdae",
    "Objects/driver_knox.bdae",  "Objects/driver_nova.bdae",  "Objects/driver_rook.bdae",
    "Objects/driver_vega.bdae",
};

namespace {

// LoadModel switches this feature flag and the creation flag below off while it builds the two
// scenes, then puts the former values back.
constexpr zorvex::u32 kDriverFlag = 16;
constexpr zorvex::u32 kCreationFlag = 64;

// Every node of the subtree (the node first), depth first.
template <class F>
void ForEachNode(ISceneNode* node, F&& visit) {
    if (!node) return;
    visit(node);
    for (ISceneNode* child : node->getChildren()) ForEachNode(child, visit);
}

// Whether `node` is `top` or lies below it.
bool IsWithin(const ISceneNode* node, const ISceneNode* top) {
    // A null node skips the loop and gives false, so BindParts can pass empty slots without
    // testing them first.
    for (; node; node = node->getParent())
        if (node == top) return true;
    return false;
}

// Moves the node under a new parent (a null node or parent does nothing).
// A parent that is the node itself or lies below it is refused before the
// node leaves its place: a model's names may nest the parts either way.
void Reparent(ISceneNode* node, ISceneNode* parent) {
    if (!node || !parent || node->getParent() == parent || IsWithin(parent, node)) return;
    // Leaving the old parent may give up the last reference, so an extra one keeps the node alive
    // until the new parent holds it.
    node->grab();
    node->remove();
    parent->addChild(node);
    node->drop();
}

} // namespace

// LoadModel has no result of its own: a missing section or file shows only in the log and in the
// root that MakeEmptyRoot leaves.
int RaceCar::SetModelId(int modelIndex) {
    LoadModel(modelIndex);
    return m_modelId;
}

// The order matters: both scenes are built under temporary loader settings, the settings are
// restored, the embedded nodes move under the final root, and only then are parts bound and ids
// given. Without a section the method ends early with an empty root.
void RaceCar::LoadModel(int modelIndex) {
    CarBase::SetModelId(modelIndex);
    SetLightBits(8);

    Game* game = Game::GetInstance();
    CarDataFile* cars = game ? game->GetCarData() : nullptr;
    // A negative index never reaches the data file; it takes the empty-model branch below without
    // a warning.
    zorvex::io::IReadFile* section = cars && modelIndex >= 0 ? cars->OpenModelSection(modelIndex) : nullptr;
    if (!section) {
        // A car entry without its model section builds no model.
        if (modelIndex >= 0) zorvex::core::logText("Car entry without a model section: no model", zorvex::ELL_WARNING);
        MakeEmptyRoot();
        // Binding against the empty root still matters, because it clears the slots and morphers
        // left by a previous model.
        BindParts();
        return;
    }
    const char* sectionName = section->getFileName();
    // A std::string must not be built from a null pointer, so a section without a name gives an
    // empty one.
    const std::string streamName = sectionName ? sectionName : "";
    // The window covers what is left of the section from its current position: a size of 1000 with
    // the position at 200 gives 800 bytes.
    auto* window = new zorvex::io::CWindowReadFile(section, section->getSize() - section->getPos(), streamName.c_str());
    zorvex::collada::CResFileManager* resources = zorvex::collada::CResFileManager::getInstance();
    // SetupPaint gives the car its own body texture only when this is set, and ReleaseBodyTexture
    // removes a texture from the manager under the same condition.
    m_modelResourceLoaded = resources && resources->get(window, false) != nullptr;

    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    zorvex::video::CTextureManager* textures = driver ? driver->getTextureManager() : nullptr;
    // The current values are read before the flags are cleared, so that a flag which was already
    // off stays off after the load.
    const bool driverFlag = driver && driver->getFeatureFlag(kDriverFlag);
    const bool creationFlag = textures && textures->getTextureCreationFlag(kCreationFlag);
    if (driver) driver->setFeatureFlag(kDriverFlag, false);
    if (textures) textures->setTextureCreationFlag(kCreationFlag, false);
    // These settings are static and not tied to one car, so they are saved here and restored once
    // both scenes exist; otherwise this car's paint setup would carry over to the next load.
    const bool plainBody = GameResFileManager::GetPlainBodyTexture();
    const bool body1024 = GameResFileManager::GetBody1024Texture();
    GameResFileManager::SetPlainBodyTexture(m_setup[kShaderPaint] != 0);
    GameResFileManager::SetBody1024Texture(m_setup[kResolverFlag] != 0);

    zorvex::collada::CRootSceneNode* embedded =
        zorvex::collada::CColladaDatabase::constructSceneFromReadFile(window, driver, false);

    // The role picks the ending, and the local player wins over the damage model. A stream named
    // "abc.car" becomes "abc_hires.bdae" for the local player and "abc_fullres_nodamage.bdae" for
    // another car without damage. Without ".car" in it the whole name is kept.
    std::string modelFile = streamName.substr(0, streamName.find(".car"));
    if (m_setup[kIsLocalPlayer])
        modelFile += "_hires.bdae";
    else if (m_setup[kDamageModel])
        modelFile += "_fullres.bdae";
    else
        modelFile += "_fullres_nodamage.bdae";
    m_modelFileName = modelFile;
    zorvex::collada::CRootSceneNode* root =
        zorvex::collada::CColladaDatabase::constructSceneFromFile(modelFile.c_str(), driver, nullptr);

    GameResFileManager::SetPlainBodyTexture(plainBody);
    GameResFileManager::SetBody1024Texture(body1024);
    if (embedded) embedded->setVisible(false);
    if (textures) textures->setTextureCreationFlag(kCreationFlag, creationFlag);
    if (driver) driver->setFeatureFlag(kDriverFlag, driverFlag);

    // A missing file does not end the load: the embedded nodes are still moved under m_sceneNode
    // and bound.
    if (!root) {
        zorvex::core::logTextWithHint("Car model file missing", modelFile.c_str(), zorvex::ELL_WARNING);
        MakeEmptyRoot();
    } else {
        // The car keeps the loader's reference for its life (see MakeEmptyRoot).
        m_modelRoot = root;
        m_sceneNode = root;
        if (ISceneNode* parent = NormalParent()) parent->addChild(root);
    }
    if (embedded) {
        const auto& children = embedded->getChildren();
        // The iterator steps on before the child moves, since Reparent takes the child out of the
        // very list being walked.
        for (auto it = children.begin(); it != children.end();) {
            ISceneNode* child = *it;
            ++it;
            Reparent(child, m_sceneNode);
        }
        embedded->drop();
    }
    // The window reads through the section, so it goes first, and both stay open until the scenes
    // have been constructed.
    window->drop();
    section->drop();

    // Lights go before the parts are bound, so no slot can end up pointing at a node this call
    // takes out.
    zorvex::scene::RemoveLights(m_sceneNode, 0);
    BindParts();
    // Ids are given after BindParts has dropped the unclaimed nodes; the car with id 3 marks its
    // whole tree with kNodeIdBase + 3.
    zorvex::scene::SetIdRecursive(kNodeIdBase + GetId(), m_sceneNode);
    if (GetRenderMode() == 0) zorvex::scene::SetMaterialTechniques(m_sceneNode, false, true);
}

// Starts from empty slots, so it can run again for another model. The root's direct children are
// the candidates for removal; each successful BindPart strikes its node from that list, and the
// named ones left over at the end are taken out of the scene.
bool RaceCar::BindParts() {
    for (ISceneNode*& part : m_parts) part = nullptr;
    for (auto*& morpher : m_morphers) morpher = nullptr;
    std::vector<ISceneNode*> candidates;
    // The children are copied because the clean-up at the end changes the root's own list.
    if (m_sceneNode)
        for (ISceneNode* child : m_sceneNode->getChildren()) candidates.push_back(child);

    const bool local = m_setup[kIsLocalPlayer] != 0;
    const char* suffix = local ? "hires" : "fullres";
    // With 255 every kit variant gets its own slot. With other values one variant per side is
    // bound, in the first of that side's three slots.
    const bool allVariants = m_setup[kKitMode] == 255;
    const bool morphers = local || m_setup[kDamageModel] != 0;
    char name[96];

    BindPart(local ? "HiRes" : "FullRes", kPartBody, candidates);
    // The local player's loop starts at 3, which leaves slots 1 and 2, LowRes and BoxRes, empty.
    for (int i = local ? 3 : 1; i <= 15; ++i) BindPart(kCarPartNames[i], i, candidates);

    if (allVariants) {
        for (int i = 16; i <= 33; ++i) BindPart(kCarPartNames[i], i, candidates);
        for (int i = 34; i <= 54; ++i) {
            std::snprintf(name, sizeof name, "%s%s", kCarPartNames[i], suffix);
            BindPart(name, i, candidates);
        }
    } else {
        // Clamping keeps the kit number within the three variants in the name table: 0 becomes 1
        // and 7 becomes 3.
        const auto variant = [this](int byte) { return std::clamp<int>(m_setup[byte], 1, 3); };
        const int front = variant(kFrontKit), back = variant(kBackKit), left = variant(kLeftKit),
                  right = variant(kRightKit);
        const struct {
            const char* format;
            int slot;
            int kit;
        } dummies[] = {{"dummy_ParticleFireL_%d", 16, back}, {"dummy_ParticleFireR_%d", 19, back},
                       {"dummy_HeadlightL_%d", 22, front},   {"dummy_HeadlightR_%d", 25, front},
                       {"dummy_BacklightL_%d", 28, back},    {"dummy_BacklightR_%d", 31, back}};
        // Back kit 2 looks for "dummy_ParticleFireL_2" but stores it in slot 16; slots 17 and 18
        // stay null.
        for (const auto& d : dummies) {
            std::snprintf(name, sizeof name, d.format, d.kit);
            BindPart(name, d.slot, candidates);
        }
        for (int i = 34; i <= 42; ++i) {
            std::snprintf(name, sizeof name, "%s%s", kCarPartNames[i], suffix);
            BindPart(name, i, candidates);
        }
        const struct {
            int slot;
            int kit;
            int morpher;
        } kits[] = {{43, front, 0}, {46, right, 1}, {49, back, 2}, {52, left, 3}};
        for (const auto& k : kits) {
            // The name comes from the variant's own table entry, the slot from the side. Front kit
            // 2 reads entry 43 - 1 + 2 = 44, giving "front_2_fullres", which is stored in slot 43;
            // its morpher is "front_2_fullres-mesh-morpher" in morpher slot 0.
            std::snprintf(name, sizeof name, "%s%s", kCarPartNames[k.slot - 1 + k.kit], suffix);
            BindPart(name, k.slot, candidates);
            if (morphers) {
                std::string morpherName = name;
                morpherName += "-mesh-morpher";
                BindMorpher(morpherName.c_str(), k.morpher);
            }
        }
    }

    // Unchosen variants and dummies directly under the root disappear; a
    // part bound below one of them goes with it.
    for (ISceneNode* node : candidates) {
        const char* nodeName = node->getName();
        // Nodes without a name stay in the scene, since nothing identifies them as an unchosen
        // variant.
        if (!nodeName || !*nodeName) continue;
        // The slots are cleared before the node is removed, while the parent links IsWithin climbs
        // are still in place; afterwards the pointers could dangle.
        for (ISceneNode*& part : m_parts)
            if (IsWithin(part, node)) part = nullptr;
        node->remove();
    }
    // Comes last, when no slot will be cleared any more.
    SetupWheelRecords();
    return true;
}

// The slot is always written, with null when the name is not found. Only direct children of the
// root are in the candidate list, so for a part nested deeper the erase changes nothing.
void RaceCar::BindPart(const char* name, int index, std::vector<ISceneNode*>& candidates) {
    ISceneNode* node = m_sceneNode ? m_sceneNode->getSceneNodeFromName(name) : nullptr;
    m_parts[index] = node;
    if (!node) {
        // Formatted for the debug log only, which prints nothing: a missing
        // part leaves its slot empty and the car loads on.
        char text[160];
        std::snprintf(text, sizeof text, "Error - Submesh: %s Not Found In Car!", name ? name : "");
        return;
    }
    candidates.erase(std::remove(candidates.begin(), candidates.end(), node), candidates.end());
}

// A name that is not found, or a mesh of another type, leaves the slot null. Target 1 starts at
// weight 0, so it does not affect the shape yet.
void RaceCar::BindMorpher(const char* name, int slot) {
    zorvex::collada::IRootMorphingMesh* found = m_modelRoot ? m_modelRoot->getMorphingMesh(name) : nullptr;
    auto* morpher = dynamic_cast<zorvex::collada::CMorphingMesh*>(found);
    m_morphers[slot] = morpher;
    if (morpher) morpher->setTargetWeight(1, 0.0f);
}

// The index is stored even when it is out of range, in which case no model is loaded.
void RaceCar::AttachDriver(int driverIndex) {
    m_driverIndex = driverIndex;
    if (driverIndex < 0 || driverIndex >= kDriverModelCount) return;
    RaceSceneManager* scenes = GetRaceSceneManager();
    if (!scenes) return;
    // A model without a seat dummy puts the driver directly under the scene root.
    ISceneNode* parent = m_parts[kPartDriverSeat] ? m_parts[kPartDriverSeat] : scenes->getRootSceneNode();
    ISceneNode* driver = scenes->AddColladaScene(parent, kDriverModelFiles[driverIndex], false, nullptr, nullptr, nullptr);
    // A missing driver model leaves the car without a driver.
    if (!driver) return;
    m_driver = driver;
    m_driver->setVisible(true);
    // The reference from AddColladaScene is given back here, so m_driver relies on the parent to
    // keep the node alive.
    m_driver->drop();
}

// Needs a scene node and slots already filled by BindParts. Empty slots are harmless because
// Reparent ignores null. Rims and wheels, slots 35 to 42, are not moved, so they do not become
// children of the body node.
void RaceCar::GroupParts() {
    auto* body = new zorvex::scene::CEmptySceneNode(-1);
    m_sceneNode->addChild(body);
    m_bodyNode = body;
    body->drop();
    const bool local = m_setup[kIsLocalPlayer] != 0;
    Reparent(m_parts[kPartBody], m_bodyNode);
    if (!local) {
        Reparent(m_parts[kPartBoxRes], m_bodyNode);
        Reparent(m_parts[kPartLowRes], m_bodyNode);
    }
    // Slots 13, 14, 16 and 19 come round again in the next loop, where Reparent finds the parent
    // already right and does nothing.
    for (int slot : {3, 34, 16, 19, 13, 14}) Reparent(m_parts[slot], m_bodyNode);
    for (int slot = 8; slot <= 33; ++slot) Reparent(m_parts[slot], m_bodyNode);
    if (m_setup[kKitMode] == 255) {
        for (int slot = 43; slot <= 58; ++slot) Reparent(m_parts[slot], m_bodyNode);
    } else {
        for (int slot : {43, 49, 52, 46, 55, 57, 58, 56}) Reparent(m_parts[slot], m_bodyNode);
    }
    // The glows go under their light dummies; a model without a dummy keeps
    // the glow where it is.
    const int glows[4][2] = {{4, kPartHeadlightL}, {5, kPartHeadlightR}, {6, kPartBacklightL}, {7, kPartBacklightR}};
    for (const auto& g : glows)
        if (m_parts[g[1]]) Reparent(m_parts[g[0]], m_parts[g[1]]);
    m_bodyRestHeight = m_bodyNode->getPosition().Y;
}
