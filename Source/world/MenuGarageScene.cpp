/*
 * Builds the garage backdrop in load steps and animates it on each update. Load preloads the
 * textures, builds one static and two loop sections, hangs them in the scene graph and batches
 * their meshes; cars and effects come later because they find their places by node name in that
 * graph. Updates scroll the loop copies and sway the background cars. A change of selection goes
 * through LoadCar and OnCarLoaded, which swaps the car in the pending slot. The graph holds
 * attached nodes, while cars, effect groups and slot nodes belong to the scene.
 */
#include "menuscreens/FrontEndMenuScreens.h"
#include "world/MenuGarageScene.h"

#include <cmath>

#include "application/Game.h"
#include "application/GameUtils.h"
#include "application/GraphicsQuality.h"
#include "cars/RaceCar.h"
#include "menus/MenuManager.h"
#include "ai/CameraManager.h"
#include "zorvex/core/vector3d.h"
#include "render/RoadGridSceneNode.h"
#include "render/RoadProjectedSceneNode.h"
#include "render/RoadReflectionSceneNode.h"
#include "render/TrackGridSceneNode.h"
#include "render/particles/EffectGroup.h"
#include "data/CarDataFile.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "render/RaceSceneManager.h"
#include "world/AnimationEvents.h"
#include "world/DependencyList.h"
#include "world/GarageCarLoader.h"
#include "world/SceneUtils.h"
#include "zorvex/IDevice.h"
#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/io/IReadFile.h"
#include "zorvex/scene/CBatchMesh.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/scene/CLightSceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/video/CGlobalMaterialParameterManager.h"
#include "zorvex/video/CLight.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/IVideoDriver.h"

using zorvex::scene::ISceneNode;

namespace {

zorvex::scene::ISceneNode* SceneRoot() {
    auto* manager = dynamic_cast<zorvex::scene::CSceneManager*>(Game::GetInstance() ? Game::GetInstance()->GetSceneManager() : nullptr);
    return manager ? manager->getRootSceneNode() : nullptr;
}

// Searches from the graph's root, so a section's nodes are found only after Load step 4 has
// attached the sections.
ISceneNode* FindNode(const char* name) {
    ISceneNode* root = SceneRoot();
    return root ? root->getSceneNodeFromName(name) : nullptr;
}

// The returned root carries one reference that has to be given up later, through AttachToSceneRoot
// or ReleaseSection.
ISceneNode* BuildScene(const char* fileName) {
    return zorvex::collada::CColladaDatabase::constructSceneFromFile(fileName, GetVideoDriver(), false);
}

// Adds a section root under the scene graph's root, which then holds it.
void AttachToSceneRoot(ISceneNode* node) {
    if (!node) return;
    if (ISceneNode* root = SceneRoot()) root->addChild(node);
    node->drop();
}

// Lets go of a section: the graph's root holds an attached one; one built by
// a load left before its attach step is held by the scene alone.
void ReleaseSection(ISceneNode*& node) {
    if (!node) return;
    if (node->getParent())
        node->remove();
    else
        node->drop();
    node = nullptr;
}

int CarCount() {
    Game* game = Game::GetInstance();
    CarDataFile* cars = game ? game->GetCarData() : nullptr;
    return cars ? cars->GetCarCount() : 0;
}

// The garage's profile bytes of a car: its fitted performance level, the
// fitted option of each part category and its paint.
std::uint8_t ProfileCarByte(int carIndex, int recordByte) {
    Game* game = Game::GetInstance();
    SaveManager* saves = game ? game->GetSaveManager() : nullptr;
    // A missing save manager or a car outside the records reads as 0. recordByte is not checked,
    // so callers must pass a valid offset; those used below lie between 11 and 16.
    if (!saves || carIndex < 0 || carIndex >= PlayerProfile::kCarCount) return 0;
    return saves->GetProfile().carUpgrades[carIndex][recordByte];
}

} // namespace

MenuGarageScene::MenuGarageScene(const char* name) : GameScene(name) {}

MenuGarageScene::~MenuGarageScene() {
    delete m_pDustEffect;
    m_pDustEffect = nullptr;
    delete m_pSmokeEffect;
    m_pSmokeEffect = nullptr;
    for (ISceneNode*& section : m_pLoopSection) ReleaseSection(section);
    // The base removes the static section once it hangs in the graph.
    if (m_pRoot && !m_pRoot->getParent()) ReleaseSection(m_pRoot);
    // The loader is cancelled but not deleted, as the scene keeps only a plain pointer to it.
    // OnCarLoaded clears that pointer when a car arrives.
    if (m_pPendingLoader) {
        m_pPendingLoader->Cancel();
        m_pPendingLoader = nullptr;
    }
    ReleaseCars();
    if (Game* game = Game::GetInstance()) game->DestroyMenuManager();
}

// A remainder of a negative number is negative or zero in C++, so negatives are lifted first. With
// 10 cars, -12 becomes -2 and then 8, while 23 gives 3.
int MenuGarageScene::WrapCarIndex(int i) {
    const int n = CarCount();
    if (n <= 0) return 0;
    while (i < 0) i += n;
    return i < n ? i : i % n;
}

// Starts from the record's default bytes and overwrites those that depend on lite mode and the
// profile. Bytes 5 to 8 take the stored value plus 1, so a stored 2 becomes 3; bytes 9 and 10 take
// it unchanged.
RaceCarSetup MenuGarageScene::SelectedCarSetup(int c) {
    RaceCarSetup setup;
    const bool lite = IsLiteMode();
    setup[0] = 1;
    setup[1] = lite ? 0 : 1;
    if (!lite) setup[2] = 1;
    setup[4] = 255;
    // A car index outside the profile's records reads the defaults.
    if (c >= 0 && c < PlayerProfile::kCarCount) {
        setup[5] = static_cast<std::uint8_t>(ProfileCarByte(c, 12) + 1);
        setup[6] = static_cast<std::uint8_t>(ProfileCarByte(c, 14) + 1);
        setup[7] = setup[8] = static_cast<std::uint8_t>(ProfileCarByte(c, 13) + 1);
        setup[9] = ProfileCarByte(c, 11);
        setup[10] = ProfileCarByte(c, 16);
    }
    return setup;
}

// The profile plays no part here: bytes 5 to 9 keep their default of 1. Byte 3 is cleared
// explicitly because its default is 1 as well.
RaceCarSetup MenuGarageScene::BackgroundCarSetup() {
    RaceCarSetup setup;
    setup[0] = GetHighPresetFlag() == 1 ? 1 : 0;
    setup[1] = static_cast<std::uint8_t>(UseBodyTextureVariant());
    setup[3] = 0;
    setup[4] = 255;
    return setup;
}

// Does one step per call and raises step, so the caller passes the same variable until true comes
// back. Where a step returns false without raising it, as 1 and 11 can, the next call runs it
// again. Steps 9, 12 and 17 only count.
bool MenuGarageScene::Load(int& step) {
    switch (step) {
    case 0:
        m_pLoopGridNode[0] = m_pLoopGridNode[1] = nullptr;
        m_pCars[0] = m_pCars[1] = m_pCars[2] = nullptr;
        m_pPendingLoader = nullptr;
        CollectDependencies();
        break;
    case 1:
        // One texture is loaded per call, so with three names listed the first three calls stop
        // here and the fourth builds the section.
        if (!PreloadNextTexture()) return false;
        m_pRoot = BuildScene(kStaticSection);
        break;
    case 2:
        m_pLoopSection[0] = BuildScene(kLoopSection);
        break;
    case 3:
        m_pLoopSection[1] = BuildScene(kLoopSection);
        break;
    case 4:
        for (ISceneNode* section : {m_pRoot, m_pLoopSection[0], m_pLoopSection[1]}) {
            if (!section) continue;
            zorvex::scene::RemoveLights(section, 0);
            AttachToSceneRoot(section);
        }
        break;
    case 5:
        BuildSectionBatches(m_pRoot, m_pRoadGridNode, m_pRoadProjectedNode, m_pRoadReflectionNode);
        break;
    case 6:
    case 7: {
        const int i = step - 6;
        BuildSectionBatches(m_pLoopSection[i], m_pLoopGridNode[i], m_pLoopProjectedNode[i],
                            m_pLoopReflectionNode[i]);
        break;
    }
    case 8:
        ResetSections();
        SetScrolling(true);
        if (m_pRoot) {
            m_pAnimator = LoadEventAnimator(m_pRoot, kStaticSection);
            m_bAnimatorAttached = m_pAnimator ? 1 : 0;
        }
        break;
    case 10:
        if (MenuManager* menus = Game::GetInstance()->CreateMenuManager()) menus->SetInGame(false);
        break;
    case 11: {
        MenuManager* menus = Game::GetInstance()->GetMenuManager();
        if (menus && !menus->LoadStep(false)) return false;
        if (menus) {
            menus->Start(false);
            if (FrontEndMenuScreens* screens = menus->GetScreenContainer()) screens->AttachSlotsToScene();
        }
        break;
    }
    case 13:
        CreateLight();
        break;
    case 14:
    case 15:
    case 16:
        CreateCar(step - 14);
        break;
    case 18:
        CreateCameraManager();
        break;
    case 19:
        CreateServiceEffects();
        break;
    case 20:
        if (zorvex::video::IVideoDriver* driver = GetVideoDriver()) {
            if (zorvex::video::CGlobalMaterialParameterManager* globals = driver->getGlobalMaterialParameterManager()) {
                globals->setParameterCvt(globals->getParameterID("FogDensity0"), 0, 0.8f);
                globals->setParameterCvt(globals->getParameterID("FogColor0"), 0,
                                         zorvex::video::SColor(255, 16, 19, 39));
                globals->setParameterCvt(globals->getParameterID("FogStartEnd0"), 0,
                                         zorvex::core::vector2d<float>(25.0f, 100.0f));
            }
        }
        // Step ends at 21, past kLastLoadStep, so a further call returns true without repeating
        // any work.
        ++step;
        return true;
    default:
        if (step > kLastLoadStep) return true;
        break;  // the steps without work
    }
    ++step;
    return false;
}

// List and preload position are reset together. A section file that cannot be opened is skipped,
// and without a file system the list stays empty, so step 1 goes straight to building.
void MenuGarageScene::CollectDependencies() {
    m_Textures.clear();
    m_nNextTexture = 0;
    Game* game = Game::GetInstance();
    zorvex::IDevice* device = game ? game->GetDevice() : nullptr;
    if (!device || !device->getFileSystem()) return;
    for (const char* name : {kStaticSection, kLoopSection}) {
        zorvex::io::IReadFile* file = device->getFileSystem()->createAndOpenFile(name);
        if (!file) continue;
        world::ReadDependencyArchive(file, m_Textures);
        file->drop();
    }
}

bool MenuGarageScene::PreloadNextTexture() {
    if (m_nNextTexture >= static_cast<int>(m_Textures.size())) return true;
    PreloadTexture(m_nNextTexture);
    ++m_nNextTexture;
    return false;
}

void MenuGarageScene::PreloadTexture(int index) {
    Game* game = Game::GetInstance();
    zorvex::video::CTextureManager* textures = game ? game->GetTextureManager() : nullptr;
    // The texture manager keeps the texture for the section build, under the
    // name the section's nodes look for.
    PreloadListedTexture(textures, m_Textures[static_cast<std::size_t>(index)].c_str());
}

// Sorts a section's children by name, compiles the road group and the remaining group into one
// batch node each, and hangs the results under the section so that they move with it. Names are
// tested in order: one with both "_road" and "_node" counts as road. An empty group yields a null
// batch pointer, and a null root leaves all three outputs untouched.
void MenuGarageScene::BuildSectionBatches(ISceneNode* root, ISceneNode*& grid, ISceneNode*& projected,
                                          ISceneNode*& reflection) {
    if (!root) return;
    auto* roadGroup = new zorvex::scene::CEmptySceneNode(-1);
    auto* otherGroup = new zorvex::scene::CEmptySceneNode(-1);
    auto* reflectionNode = new RoadReflectionSceneNode();
    reflection = reflectionNode;

    // This is the live child list, so new nodes join root only after the loop; otherwise they
    // would be sorted as well.
    const auto& children = root->getChildren();
    for (auto it = children.begin(); it != children.end();) {
        ISceneNode* child = *it++;  // advance first: the child may move away
        const std::string name = child->getName() ? child->getName() : "";
        if (name.find("_road") != std::string::npos) {
            zorvex::scene::SetTextureWrapRecursive(child, "ProjTexSampler", 1, 1);
            zorvex::scene::SetTextureWrapRecursive(child, "SpecularMapSampler", 0, 1);
            child->setActive(false);
            roadGroup->addChild(child);
        } else if (name.find("_reflection") != std::string::npos) {
            reflectionNode->addChild(child);
        } else if (name.find("_node") != std::string::npos) {
            // Dummies (car positions, effect anchors) stay where they are.
        } else {
            child->setActive(false);
            otherGroup->addChild(child);
        }
    }

    auto compile = [&](zorvex::scene::ISceneNode* group, bool projectedKind, int id) -> ISceneNode* {
        if (group->getChildren().empty()) return nullptr;
        boost::intrusive_ptr<zorvex::scene::CBatchMesh> mesh(new zorvex::scene::CBatchMesh());
        // A 16 x 16 segment grid in the ground plane (up axis Y).
        RoadGridSceneNode* node = nullptr;
        if (projectedKind)
            node = new RoadProjectedSceneNode(16, 16, 1, -1, mesh);
        else
            node = new TrackGridSceneNode(16, 16, 1, -1, mesh);
        if (RaceSceneManager* scenes = GetRaceSceneManager()) {
            // The group hangs in the scene graph while it compiles: under a
            // group outside it the meshes have no scene manager, register
            // nothing and the batch stays empty.
            if (ISceneNode* sceneRoot = SceneRoot()) sceneRoot->addChild(group);
            scenes->SetBatchesReady(false);
            scenes->compileBatch(group, node, false, nullptr, nullptr, zorvex::core::vector3df(0.0f, 0.0f, 0.0f));
            scenes->SetBatchesReady(true);
            group->remove();
        }
        zorvex::scene::SetIdRecursive(id, node);
        root->addChild(node);
        node->drop();
        return node;
    };
    grid = compile(otherGroup, false, 151000);
    otherGroup->removeAll();
    projected = compile(roadGroup, true, 104000);
    roadGroup->removeAll();

    reflectionNode->BuildTree();
    root->addChild(reflectionNode);
    reflectionNode->drop();
    roadGroup->drop();
    otherGroup->drop();
}

// Puts the copies end to end, copy 0 one length ahead. Offset and node position must start out
// equal, since UpdateContent moves both by the same amount but tests only the offset.
void MenuGarageScene::ResetSections() {
    if (m_pLoopSection[0]) m_pLoopSection[0]->setPosition(0.0f, 0.0f, kSectionLength);
    if (m_pLoopSection[1]) m_pLoopSection[1]->setPosition(0.0f, 0.0f, 0.0f);
    m_fLoopOffset[0] = kSectionLength;
    m_fLoopOffset[1] = 0.0f;
}

// The marker's absolute position is refreshed before it is read. The car takes that world
// position, but the rotation is the marker's own, without its parents'.
void MenuGarageScene::PlaceCar(RaceCar* car, ISceneNode* at, bool withRotation) {
    ISceneNode* node = car ? car->GetSceneNode() : nullptr;
    if (!node || !at) return;
    at->updateAbsolutePosition(false);
    node->setPosition(at->getAbsolutePosition());
    if (withRotation) node->setRotation(at->getRotation());
}

// Slot 0 is the selected car at the front, 1 and 2 are the cars on the road. Slot 0 must come
// first, as it finds the markers and creates the nodes the others are placed at.
void MenuGarageScene::CreateCar(int slot) {
    if (slot == 0) {
        if (RaceSceneManager* scenes = GetRaceSceneManager()) scenes->SetPostEffectActive(false);
        // The whole graph is updated first, because the marker positions copied below are absolute
        // and could otherwise be stale.
        if (ISceneNode* root = SceneRoot()) root->updateAbsolutePosition(true);
        ISceneNode* second = FindNode("Car_PositionGarage02_node");
        ISceneNode* third = FindNode("Car_PositionGarage03_node");
        m_pFrontPosNode = FindNode("Car_PositionGarage01_node");
        ISceneNode* places[2] = {second, third};
        for (int i = 0; i < 2; ++i) {
            if (m_pSlotNode[i]) m_pSlotNode[i]->drop();
            // The slot node stays outside the graph and is owned by the scene. It copies only the
            // marker's position, made absolute at once because UpdateCars reads it in that form
            // without refreshing it.
            m_pSlotNode[i] = new zorvex::scene::CEmptySceneNode(-1);
            if (places[i]) m_pSlotNode[i]->setPosition(places[i]->getAbsolutePosition());
            m_pSlotNode[i]->updateAbsolutePosition(false);
        }
        Game* game = Game::GetInstance();
        SaveManager* saves = game ? game->GetSaveManager() : nullptr;
        m_nSelectedCar = saves ? saves->GetProfile().selectedCar : 0;
        if (CarCount() > 0) {
            const int c = WrapCarIndex(m_nSelectedCar);
            RaceCar* car = new RaceCar(c, SelectedCarSetup(c), 0, nullptr, -1, Car::kNobody);
            m_pCars[0] = car;
            PlaceCar(car, m_pFrontPosNode, true);
            car->SetDriverVisible(false);
            car->SelectLod();
            car->UpdateLights();
            car->UpdatePose(0);
            car->UpdateBodyTint();
            car->UpdateWheelCentre();
        }
    } else if (CarCount() > 0 && (slot == 1 || IsLiteMode())) {
        // Slots 1 and 2 ask for table entries 4 and 5, wrapped: with five cars they become 4 and
        // 0. Outside lite mode slot 2 builds nothing here, and later loops skip its null pointer.
        const int c = WrapCarIndex(slot == 1 ? 4 : 5);
        RaceCar* car = new RaceCar(c, BackgroundCarSetup(), slot == 2 ? 5 : 0, nullptr, -1, Car::kNobody);
        delete m_pCars[slot];
        m_pCars[slot] = car;
        car->SetDriverVisible(true);
        PlaceCar(car, m_pSlotNode[slot - 1], true);
        car->SelectLod();
        car->UpdateLights();
        car->UpdatePose(0);
        car->UpdateBodyTint();
        car->UpdateWheelCentre();
    }
    // This part runs for every slot, even one that built no car, so each step leaves the sway at
    // rest and no car pending.
    for (int i = 0; i < 3; ++i) m_fSwayPos[i] = m_fSwayVel[i] = 0.0f;
    StoreSelectedCar();
    m_bCarPending = 0;
    UpdateWheelSpeeds(-1);
}

void MenuGarageScene::CreateLight() {
    auto* light = new zorvex::scene::CLightSceneNode(-1, zorvex::core::vector3df(800.0f, 300.0f, 0.0f),
                                                     zorvex::video::SColorf(1.0f, 1.0f, 1.0f, 1.0f), 100000.0f);
    if (const boost::intrusive_ptr<zorvex::video::CLight>& record = light->getLight()) {
        record->Type = 0;
        record->AmbientColor = zorvex::video::SColorf(1.0f, 1.0f, 1.0f, 1.0f);
        record->SpecularColor = zorvex::video::SColorf(1.0f, 1.0f, 1.0f, 1.0f);
        // With 1, 0, 0 the usual divisor a0 + a1 * d + a2 * d * d stays 1, so the light does not
        // weaken with distance.
        record->Attenuation[0] = 1.0f;
        record->Attenuation[1] = 0.0f;
        record->Attenuation[2] = 0.0f;
    }
    light->updateAbsolutePosition(false);
    m_pSunLight = light;
    if (ISceneNode* root = SceneRoot()) root->addChild(light);
    light->drop();
}

// A missing anchor node leaves its effect null, and the start and stop methods pass over it. Old
// groups are deleted first, so a repeated call does not leak them.
void MenuGarageScene::CreateServiceEffects() {
    m_pDustNode = FindNode("service_dust_node");
    m_pSmokeNode = FindNode("service_smoke_node");
    // The dust node carries the smoke effect and the smoke node the dust.
    auto make = [](ISceneNode* node, const char* effect) -> EffectGroup* {
        if (!node) return nullptr;
        node->setVisible(true);
        auto* group = new EffectGroup();
        group->SetParent(node);
        group->Load(effect, false);
        return group;
    };
    delete m_pDustEffect;
    m_pDustEffect = make(m_pDustNode, "service_smoke");
    delete m_pSmokeEffect;
    m_pSmokeEffect = make(m_pSmokeNode, "service_dust");
}

void MenuGarageScene::Update(int dtMs) {
    GameScene::Update(dtMs);
    UpdateContent(dtMs);
}

void MenuGarageScene::UpdateContent(int dtMs) {
    if (m_bScrolling) {
        // The road moves 20 units a second towards negative Z, so a 50 ms frame gives -1.
        const float d = static_cast<float>(dtMs) * -20.0f / 1000.0f;
        for (int i = 0; i < 2; ++i) {
            float stepZ = d;
            m_fLoopOffset[i] += d;
            // A copy more than one length behind jumps two lengths ahead. From -340 with a step of
            // -1 the offset becomes -341 and then about 339.79, and the node moves by 679.79 at
            // once. The other copy is then at about -0.6, still one length away.
            if (m_fLoopOffset[i] < -kSectionLength) {
                m_fLoopOffset[i] += kWrapDistance;
                stepZ += kWrapDistance;
            }
            if (ISceneNode* section = m_pLoopSection[i])
                section->setPosition(section->getPosition() + zorvex::core::vector3df(0.0f, 0.0f, stepZ));
        }
    }
    UpdateCars(dtMs);
}

void MenuGarageScene::UpdateCars(int dtMs) {
    // Selecting a car asks for this clean-up, which waits for the next update, when a replaced car
    // is already deleted. The flag starts set, so the first update does it too.
    if (m_bReleaseResources) {
        if (zorvex::video::IVideoDriver* driver = GetVideoDriver()) driver->releaseUnusedResources();
        m_bReleaseResources = 0;
    }
    for (int slot = 0; slot < 3; ++slot) {
        RaceCar* car = m_pCars[slot];
        if (!car) continue;
        if (slot > 0) {
            // Random values from 0 to 65535 map to a kick between -0.05 and 0.05, added once per
            // call whatever dtMs is.
            const float r = 0.1f * static_cast<float>(Random()) / 65535.0f - 0.05f;
            float v = m_fSwayVel[slot];
            // A kick against the current motion counts for only 95%: v = 0.4 and r = -0.04 give
            // 0.362.
            v += r * ((r >= 0.0f) == (v >= 0.0f) ? 1.0f : 0.95f);
            float p = m_fSwayPos[slot] + v * static_cast<float>(dtMs) / 1000.0f;
            // Beyond 0.8 and still moving outwards, the speed loses a tenth per update; past 1.0
            // the car is held at the limit. With p = 0.99 and v = 0.5 after the kick, 50 ms lead
            // to 1.015, which is cut to 1 with v = 0.
            if (std::fabs(p) > 0.8f && (p >= 0.0f) == (v >= 0.0f)) v *= 0.9f;
            if (std::fabs(p) > 1.0f) {
                p = p < 0.0f ? -1.0f : 1.0f;
                v = 0.0f;
            }
            m_fSwayVel[slot] = v;
            m_fSwayPos[slot] = p;
            // The sway is added to the fixed slot position, not to the car's last one, so the car
            // stays within 1 unit of its slot.
            ISceneNode* at = m_pSlotNode[slot - 1];
            if (ISceneNode* node = car->GetSceneNode(); node && at)
                node->setPosition(at->getAbsolutePosition() + zorvex::core::vector3df(0.0f, 0.0f, p));
        }
        car->UpdateWheelSpin(dtMs);
        car->UpdatePose(dtMs);
        car->UpdateBodyTint();
    }
}

// -1 means the two background slots, not all three, as the front car stands still. 20 matches the
// scroll speed in UpdateContent, so the two figures must change together.
void MenuGarageScene::UpdateWheelSpeeds(int slot) {
    const float speed = m_bScrolling ? 20.0f : 0.0f;
    for (int i = 0; i < 3; ++i) {
        const bool chosen = slot == -1 ? i > 0 : i == slot;
        if (chosen && m_pCars[i]) m_pCars[i]->SetWheelSpinRates(speed, speed);
    }
}

void MenuGarageScene::SetScrolling(bool scrolling) {
    m_bScrolling = scrolling ? 1 : 0;
    UpdateWheelSpeeds(-1);
}

// Going back by 1 from car 0 of 10 gives -1, which wraps to 9. While a car is pending the
// selection stays as it is and only the resource release is requested.
void MenuGarageScene::SelectPreviousCar(int step) {
    if (!m_bCarPending) {
        m_nSelectedCar = WrapCarIndex(m_nSelectedCar - step);
        StoreSelectedCar();
        LoadCar(0, m_nSelectedCar);
    }
    m_bReleaseResources = 1;
}

void MenuGarageScene::SelectNextCar(int step) {
    if (!m_bCarPending) {
        m_nSelectedCar = WrapCarIndex(m_nSelectedCar + step);
        StoreSelectedCar();
        LoadCar(0, m_nSelectedCar);
    }
    m_bReleaseResources = 1;
}

void MenuGarageScene::StoreSelectedCar() {
    if (Game* game = Game::GetInstance()) game->SetRaceSetupValue(0, m_nSelectedCar);
}

// Only visibility changes: scrolling and sway go on while hidden. The static section and the front
// car stay in view.
void MenuGarageScene::HideBackground() {
    for (ISceneNode* section : m_pLoopSection)
        if (section) section->setVisible(false);
    for (int slot = 1; slot < 3; ++slot)
        if (m_pCars[slot] && m_pCars[slot]->GetSceneNode()) m_pCars[slot]->GetSceneNode()->setVisible(false);
}

void MenuGarageScene::ShowBackground() {
    for (ISceneNode* section : m_pLoopSection)
        if (section) section->setVisible(true);
    for (int slot = 1; slot < 3; ++slot)
        if (m_pCars[slot] && m_pCars[slot]->GetSceneNode()) m_pCars[slot]->GetSceneNode()->setVisible(true);
}

void MenuGarageScene::StopServiceEffects() {
    for (EffectGroup* effect : {m_pDustEffect, m_pSmokeEffect}) {
        if (!effect) continue;
        effect->StopEmitters(true);
        effect->SetVisible(false);
    }
}

void MenuGarageScene::StartServiceEffects() {
    for (EffectGroup* effect : {m_pDustEffect, m_pSmokeEffect}) {
        if (!effect) continue;
        effect->ResetEmitters(false);
        effect->SetVisible(true);
    }
}

// The car is built right here, so the pending flag is set and cleared within this one call. The
// slot is noted first because OnCarLoaded reads it. The old car stays until the new one is
// complete, so both exist for a moment.
void MenuGarageScene::LoadCar(int slot, int carIndex) {
    m_bCarPending = 1;
    m_nPendingSlot = slot;
    // Without cars there is nothing to build; the wait still ends.
    RaceCar* car = CarCount() > 0 ? new RaceCar(carIndex, SelectedCarSetup(carIndex), 0, nullptr, -1, Car::kNobody) : nullptr;
    OnCarLoaded(car);
}

// Takes ownership on both paths. The range check covers a slot set from outside through
// SetCarPending. The flag is cleared for a null car too, since selection would otherwise stay
// blocked.
void MenuGarageScene::OnCarLoaded(RaceCar* car) {
    if (car && m_nPendingSlot >= 0 && m_nPendingSlot < 3) {
        delete m_pCars[m_nPendingSlot];
        m_pCars[m_nPendingSlot] = car;
        car->SetDriverVisible(true);
        if (m_nPendingSlot == 0) {
            PlaceCar(car, m_pFrontPosNode, true);
            car->SetDriverVisible(false);
        } else {
            PlaceCar(car, m_pSlotNode[m_nPendingSlot - 1], false);
        }
        UpdateWheelSpeeds(-1);
        car->UpdateLights();
        car->UpdatePose(0);
        car->UpdateBodyTint();
        car->UpdateWheelCentre();
    } else {
        delete car;  // no slot to take it
    }
    m_pPendingLoader = nullptr;
    m_bCarPending = 0;
}

// The slot nodes are dropped because the scene holds a reference to each; m_pFrontPosNode is left
// alone, as it was only looked up in the graph.
void MenuGarageScene::ReleaseCars() {
    for (RaceCar*& car : m_pCars) {
        delete car;
        car = nullptr;
    }
    for (ISceneNode*& node : m_pSlotNode) {
        if (node) node->drop();
        node = nullptr;
    }
}
