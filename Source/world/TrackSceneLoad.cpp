// The track scene's step-wise load: the track's archive, its scenes and
// decoration nodes, the start and finish dummies, collision, splines, level
// objects, the race objects, the menus, the racers and the traffic.
#include "world/TrackScene.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "Network/MpManager.h"
#include "Physics/CollisionManager.h"
#include "ai/SplineManager.h"
#include "application/Game.h"
#include "application/GameUtils.h"
#include "application/GraphicsQuality.h"
#include "cars/RaceCar.h"
#include "Network/MpRaceManager.h"
#include "menus/MenuManager.h"
#include "ai/TrafficManager.h"
#include "ai/CameraManager.h"
#include "objects/LevelObjectContainer.h"
#include "objects/LevelObjectTypes.h"
#include "zorvex/core/vector3d.h"
#include "cars/TrafficCar.h"
#include "ui/hud/Hud.h"
#include "data/CarDataFile.h"
#include "data/TrackList.h"
#include "objects/RaceMarkers.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "render/BillboardSceneNode.h"
#include "render/CustomEffectsBatch.h"
#include "render/LowResGridSceneNode.h"
#include "render/OverlaySceneNode.h"
#include "render/RainbowSceneNode.h"
#include "render/RaceSceneManager.h"
#include "render/RoadGridSceneNode.h"
#include "render/RoadProjectedSceneNode.h"
#include "render/RoadReflectionSceneNode.h"
#include "render/SkyboxSceneNode.h"
#include "render/TrackGridSceneNode.h"
#include "states/AchievementPopup.h"
#include "states/ScreenTable.h"
#include "world/AnimationEvents.h"
#include "world/CarCrashingObjectSlot.h"
#include "world/DependencyList.h"
#include "world/RaceInterpolator.h"
#include "world/RaceWorld.h"
#include "world/SceneUtils.h"
#include "world/TrackFiles.h"
#include "zorvex/IDevice.h"
#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/collada/ISceneNodeAnimator.h"
#include "zorvex/io/CWindowReadFile.h"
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

constexpr int kLightCode = 0x6c676874; // 'lght'
constexpr const char* kFailedDriftFile = "failed_drift.bdae";
constexpr const char* kArrowFile = "Objects/arrow_obj.bdae";

Game* TheGame() { return Game::GetInstance(); }

// Yields null when there is no game, device or file system, so callers test the result. The
// pointer is borrowed and must not be dropped.
zorvex::io::IFileSystem* FileSystem() {
    Game* game = TheGame();
    zorvex::IDevice* device = game ? game->GetDevice() : nullptr;
    return device ? device->getFileSystem().get() : nullptr;
}

// The cast of a null pointer gives null, so a missing game and a manager of another type both end
// as "no root".
ISceneNode* SceneRoot() {
    Game* game = TheGame();
    auto* manager = dynamic_cast<zorvex::scene::CSceneManager*>(game ? game->GetSceneManager() : nullptr);
    return manager ? manager->getRootSceneNode() : nullptr;
}

// Adds the node under the scene graph's root, which then holds it.
void AttachToSceneRoot(ISceneNode* node) {
    if (!node) return;
    if (ISceneNode* root = SceneRoot()) root->addChild(node);
    // The creating reference is given up here. Members that keep the pointer after this call
    // borrow it from the graph and must not drop it again.
    node->drop();
}

bool IsMultiplayerGame() {
    MpManager* mp = MpManager::GetInstance();
    return mp && mp->IsMultiplayer();
}

// Case-sensitive match anywhere in the name. A null name matches nothing, which lets unnamed nodes
// fall through a chain of these tests.
bool Contains(const char* name, const char* part) { return name && std::strstr(name, part) != nullptr; }

// Returns 0 when there is no save manager or the row is outside the profile's cars. The record
// byte itself is not range-checked, so callers must pass a valid one: byte 5, for instance, reads
// entry 16 of the group.
std::uint8_t ProfileCarByte(int carRow, int recordByte) {
    Game* game = TheGame();
    SaveManager* saves = game ? game->GetSaveManager() : nullptr;
    if (!saves || carRow < 0 || carRow >= PlayerProfile::kCarCount) return 0;
    // The race's per-car record starts at byte 11 of the car's upgrade group.
    return saves->GetProfile().carUpgrades[carRow][11 + recordByte];
}

} // namespace

int TrackScene::TrackRow() const {
    TrackList* tracks = TrackList::GetInstance();
    if (!tracks) return -1;
    // The game's selected track is a row of the list, like every other
    // reader of it takes it.
    const bool listed = g_nLoadedTrack >= 0 && g_nLoadedTrack < tracks->GetTrackCount() &&
                        !tracks->GetFileName(g_nLoadedTrack).empty();
    // A row is accepted when it lies inside the list and has a file name; -1 stands for "no
    // track", and callers test for row >= 0 before using it.
    const int row = listed ? g_nLoadedTrack : -1;
    // A tutorial whose track is missing from the list drives the first row.
    Game* game = TheGame();
    return row < 0 && game && game->IsTutorialActive() ? 0 : row;
}

// Runs one load step per call and returns true once kLastLoadStep has run. A case that breaks
// falls through to the increment at the end, so the next call runs the next step. A case that
// returns false itself leaves the step unchanged and is entered again, which is how long work is
// spread over several calls. The caller keeps the step between calls.
bool TrackScene::Load(int& step) {
    Game* game = TheGame();
    TrackList* tracks = TrackList::GetInstance();
    const int row = TrackRow();
    const world::TrackFileNames names =
        world::MakeTrackFileNames(row >= 0 && tracks ? tracks->GetFileName(row).c_str() : "");
    switch (step) {
    case 0:
        if (RewindManager* rewind = RewindManager::GetInstance()) rewind->Reset();
        if (RaceInterpolator* bodies = RaceInterpolator::Peek()) bodies->Clear();
        if (RewindManager* rewind = RewindManager::GetInstance()) rewind->RefillRewinds();
        break;
    case 1:
        // The name is remembered only if mounting succeeded, so UnmountArchive removes just what
        // this step added. Steps that open the track's files by name must come after this one.
        if (zorvex::io::IFileSystem* fs = FileSystem(); fs && row >= 0) {
            if (fs->addZipFileArchive(names.archive.c_str(), true, true, 1)) m_sMountedArchive = names.archive;
        }
        LoadDependencyList();
        break;
    case 2:
        // Loads one texture per call and stays on this step until the list is used up. With three
        // dependencies, three calls return false and the fourth builds the scene, which then finds
        // its textures already loaded.
        if (!LoadNextDependencyTexture()) return false;
        BuildMainScene();
        break;
    case 3:
        // The grid dummies are looked up by name in the extra scene, so it has to be built, with
        // its direction suffixes removed, before they are collected.
        BuildExtraScene();
        CollectGridDummies();
        break;
    case 4:
        CollectFinishDummies();
        m_pFailedDrift = zorvex::collada::CColladaDatabase::constructSceneFromFile(kFailedDriftFile, GetVideoDriver(),
                                                                                  false);
        if (m_pFailedDrift) {
            m_pFailedDrift->setFlag(1024, false);
            m_pFailedDrift->setActive(false);
        }
        // The main scene joins the graph here and the creating reference is dropped. Later steps
        // still use m_pRoot, but as a node held by the graph.
        if (m_pRoot) {
            if (ISceneNode* root = SceneRoot()) root->addChild(m_pRoot);
            m_pRoot->drop();
        }
        break;
    case 5:
        // Loaded apart from the visible scenes and not attached here; step 7 hands it to the
        // collision manager.
        m_pCollisionScene =
            zorvex::collada::CColladaDatabase::constructSceneFromFile(names.collisionScene.c_str(), GetVideoDriver(), false);
        break;
    case 6:
        if (SplineManager* splines = SplineManager::GetInstance()) splines->LoadSplines(m_pExtraScene, m_bReverse != 0);
        break;
    case 7:
        CreateCollisionManager(m_pCollisionScene);
        break;
    case 8:
        if (CollisionManager* collision = CollisionManager::GetInstance()) {
            // Repeats this step until the collision manager reports that it is done. The spline
            // cursor is therefore set back to -1 once, on the final pass, just before step 9
            // starts advancing it.
            if (!collision->Load(SceneRoot())) return false;
        }
        if (SplineManager* splines = SplineManager::GetInstance()) splines->SetPrepareCursor(-1);
        break;
    case 9:
        // Repeated until the last spline is prepared; with no spline manager the step passes at
        // once.
        if (SplineManager* splines = SplineManager::GetInstance(); splines && !splines->PrepareStep()) return false;
        break;
    case 10:
        // Fills the three groups that steps 11 to 13 compile and finds the sun position that steps
        // 15 and 20 use, so it must run before them.
        SortRootChildren();
        break;
    case 11:
        // CompileGroup takes the group by reference, destroys it and clears the member, so each
        // group can be compiled once per sorting. The three calls differ in node kind, cell size
        // and the id given to the resulting subtree.
        m_pRoadProjectedNode = CompileGroup(m_pRoadGroup, 0, 80.0f, 104000);
        break;
    case 12:
        m_pRoadGridNode = CompileGroup(m_pOtherGroup, 1, 80.0f, 105000);
        break;
    case 13:
        m_pLowRoad = CompileGroup(m_pLowGroup, 2, 300.0f, 106000);
        break;
    case 14: {
        auto* sky = new SkyboxSceneNode(names.skybox.c_str());
        m_pSkybox = sky;
        zorvex::scene::SetIdRecursive(109000, sky);
        AttachToSceneRoot(sky);
        break;
    }
    case 15: {
        auto* glare = new RainbowSceneNode(GetVideoDriver(), m_vSunPosition);
        m_pSunGlare = glare;
        zorvex::scene::SetIdRecursive(108000, glare);
        AttachToSceneRoot(glare);
        // Shown for now; FinishScene decides the final visibility from the track's settings.
        glare->setVisible(true);
        break;
    }
    case 17:
        CreateTrails();
        break;
    case 18:
        if (tracks && row >= 0) {
            // Section 2 holds the level objects for the reverse direction and section 1 those for
            // the normal one. The stream belongs to this step and is dropped after reading.
            zorvex::io::IReadFile* section = tracks->OpenTrackSection(row, m_bReverse ? 2 : 1);
            if (section) {
                LevelObjectContainer::GetInstance()->LoadLevelObjects(section);
                section->drop();
            }
        }
        break;
    case 19:
        FinishScene();
        break;
    case 20:
        CreateSunLight();
        break;
    case 21:
        if (game) {
            if (MenuManager* menus = game->CreateMenuManager()) menus->SetInGame(true);
        }
        break;
    case 22:
        if (MenuManager* menus = game ? game->GetMenuManager() : nullptr) {
            // Stays on this step until the menus are fully loaded, so Start runs once, after the
            // last part.
            if (!menus->LoadStep(true)) return false;
            menus->Start(false);
        }
        break;
    case 23: {
        CarDataFile* cars = game ? game->GetCarData() : nullptr;
        const int carCount = cars ? cars->GetCarCount() : 0;
        // A player car outside the table, such as -1 or a row equal to the car count, is replaced
        // by the default car. This has to happen before step 24, because CreateNextCar looks up
        // the player's car class by row.
        if (game && (game->GetSelectedCar(0) < 0 || game->GetSelectedCar(0) >= carCount) && cars)
            game->SetRaceSetupValue(0, cars->FindCar(Game::kDefaultCarId));
        m_nCarsCreated = 0;
        // The player is counted besides the opponents: three opponents give four racers. A
        // tutorial has the player alone.
        m_nCarsToCreate = game && game->IsTutorialActive() ? 1 : g_opponentCount + 1;
        if (IsMultiplayerGame())
            if (MpRaceManager* mp = GetRaceManager()) mp->lowestPlayerValue = std::numeric_limits<int>::max();
        break;
    }
    case 24:
        // No racer to create (a negative opponent count) ends the step too.
        if (m_nCarsCreated < m_nCarsToCreate && !CreateNextCar()) return false;
        break;
    case 26:
        if (TrafficManager* traffic = TrafficManager::GetInstance()) {
            // Runs after the racers are created, so traffic cars follow them in m_vAllCars. In a
            // multiplayer game they are left out of that list.
            traffic->Init(this);
            if (!IsMultiplayerGame())
                for (int i = 0; i < GetTrafficCarCount(); ++i)
                    if (TrafficCar* car = GetTrafficCar(i)) m_vAllCars.push_back(car);
        }
        break;
    case 27:
        LoadEngineSoundSets();
        m_nOverRevFlag = 0;
        break;
    case 28:
        if (MpManager* mp = MpManager::GetInstance(); mp && mp->IsMultiplayer()) {
            for (const MpPlayerDetails& player : mp->m_players) {
                // Skips unused slots, players without a valid index and the local player, who gets
                // no name tag. The player index doubles as the car index, so all racers must exist
                // by now.
                if (player.status == 0 || player.playerId < 0 || player.playerId == mp->m_nPlayerIdx) continue;
                if (RaceCar* car = GetCar(player.playerId)) {
                    car->SetNameTagText(player.name);
                    car->SetNameTagVisible(true);
                }
            }
        }
        break;
    case 29: {
        const int level = GetGraphicsQualityLevel();
        if (game && level != 7 && level != 12 && !IsMenuOverrideSet()) game->SetOrientationLockFlag(true);
        TrackScene::CreateCameraManager();
        break;
    }
    case 30:
        ApplyFog();
        // Slots that already exist are kept, so running this step again allocates only the empty
        // ones.
        for (CarCrashingObjectSlot*& slot : m_apCrashSlots)
            if (!slot) slot = new CarCrashingObjectSlot();
        break;
    case kLastLoadStep:
        // Last, because earlier steps read files while the archive is mounted. The step is not
        // advanced, so a further call returns true again and finds nothing left to unmount.
        UnmountArchive();
        return true;
    default:
        // A step past the end is pulled back to the last one, in the caller's variable too, so the
        // load still unmounts the archive and reports completion. A negative step does nothing but
        // count up towards 0.
        if (step > kLastLoadStep) {
            step = kLastLoadStep;
            return Load(step);
        }
        break; // 16 and 25: nothing
    }
    ++step;
    return false;
}

// ---- files --------------------------------------------------------------------------------

void TrackScene::UnmountArchive() {
    // May be called repeatedly: the name is cleared after the first call, even if no file system
    // was there to remove the archive from.
    if (m_sMountedArchive.empty()) return;
    if (zorvex::io::IFileSystem* fs = FileSystem()) fs->removeArchive(m_sMountedArchive.c_str());
    m_sMountedArchive.clear();
}

void TrackScene::LoadDependencyList() {
    // List and cursor are reset before anything can fail. Without a section the list stays empty,
    // and LoadNextDependencyTexture then reports completion on its first call.
    m_vDependencies.clear();
    m_nNextDependency = 0;
    TrackList* tracks = TrackList::GetInstance();
    const int row = TrackRow();
    zorvex::io::IReadFile* section = tracks && row >= 0 ? tracks->OpenTrackSection(row, 3) : nullptr;
    if (!section) return;
    // The archive is read inside the section: everything from its start to the file's end.
    auto* window = new zorvex::io::CWindowReadFile(section, section->getSize() - section->getPos(), section->getFileName());
    // Opened with a reader pool of one, as the track archive is mounted.
    world::ReadDependencyArchive(window, m_vDependencies, 1);
    // The window reads through the section, so it is released first.
    window->drop();
    section->drop();
}

// Returns true when the cursor was already at the end, not on the call that loads the last
// texture. The cursor moves on even if a texture could not be loaded, so a bad entry cannot hold
// up the load.
bool TrackScene::LoadNextDependencyTexture() {
    if (m_nNextDependency >= static_cast<int>(m_vDependencies.size())) return true;
    LoadDependencyTexture(m_nNextDependency);
    ++m_nNextDependency;
    return false;
}

void TrackScene::LoadDependencyTexture(int index) {
    Game* game = TheGame();
    zorvex::video::CTextureManager* textures = game ? game->GetTextureManager() : nullptr;
    if (!textures || index < 0 || index >= static_cast<int>(m_vDependencies.size())) return;
    // Loaded under the name the scene's nodes look for, so that they find it.
    PreloadListedTexture(textures, m_vDependencies[static_cast<std::size_t>(index)].c_str());
}

// ---- scenes -------------------------------------------------------------------------------

void TrackScene::BuildMainScene() {
    TrackList* tracks = TrackList::GetInstance();
    const int row = TrackRow();
    // Opens section 3 afresh, the same one LoadDependencyList read, since that function released
    // its stream. Here the window is used to construct the scene instead of listing its
    // dependencies.
    zorvex::io::IReadFile* section = tracks && row >= 0 ? tracks->OpenTrackSection(row, 3) : nullptr;
    if (!section) return;
    auto* window = new zorvex::io::CWindowReadFile(section, section->getSize() - section->getPos(), section->getFileName());
    m_pRoot = zorvex::collada::CColladaDatabase::constructSceneFromReadFile(window, GetVideoDriver(), false);
    window->drop();
    section->drop();
    // The scene's own lights are taken out; CreateSunLight adds the track's light later.
    if (m_pRoot) zorvex::scene::RemoveLights(m_pRoot, kLightCode);
}

void TrackScene::BuildExtraScene() {
    TrackList* tracks = TrackList::GetInstance();
    const int row = TrackRow();
    if (!tracks || row < 0) return;
    const world::TrackFileNames names = world::MakeTrackFileNames(tracks->GetFileName(row).c_str());
    m_pExtraScene = zorvex::collada::CColladaDatabase::constructSceneFromFile(names.extraScene.c_str(), GetVideoDriver(),
                                                                             true);
    if (!m_pExtraScene) return;
    zorvex::scene::RemoveLights(m_pExtraScene, kLightCode);
    // Nodes for the other direction go first, then the suffix is cut from those that stay. In a
    // reverse race "ramp_ModeNormal" is removed and "ramp_ModeReverse" becomes "ramp", so code
    // that searches by name needs no direction.
    zorvex::scene::RemoveNodesByName(m_pExtraScene, m_bReverse ? "_ModeNormal" : "_ModeReverse");
    zorvex::scene::RemoveNamePart(m_pExtraScene, m_bReverse ? "_ModeReverse" : "_ModeNormal");
}

// Builds one entry per grid place. A dummy that isn't found is stored as null rather than skipped,
// so the entry's index keeps matching the place. With three opponents the loop makes four entries,
// for k from 0 to 3.
void TrackScene::CollectGridDummies() {
    m_vGridDummies.clear();
    Game* game = TheGame();
    const int raceType = game ? game->GetRaceType() : 0;
    for (int k = 0; k <= g_opponentCount; ++k) {
        char name[64];
        if (raceType == ERACETYPE_DRAG) {
            // Drag races use four places at most, "CarDummy_01_Drag" to "CarDummy_04_Drag";
            // further opponents get no entry.
            if (k > 3) break;
            std::snprintf(name, sizeof name, "%s0%d%s", "CarDummy_", k + 1, "_Drag");
        } else if (raceType == ERACETYPE_TIMEATTACK || raceType == ERACETYPE_DRIFT) {
            // Time attack and drift start from one fixed dummy, so every entry of the list points
            // to the same node.
            std::snprintf(name, sizeof name, "%s", "CarDummy_10");
        } else if (k + 1 < 10) {
            // Numbers are padded to two digits: k = 8 gives "CarDummy_09", while k = 9 takes the
            // next branch and gives "CarDummy_10".
            std::snprintf(name, sizeof name, "%s0%d", "CarDummy_", k + 1);
        } else {
            std::snprintf(name, sizeof name, "%s%d", "CarDummy_", k + 1);
        }
        // The limit is the free space less one for the terminator. "CarDummy_01_Drag" has 16
        // characters, which leaves 64 - 16 - 1 = 47 for the suffix.
        if (m_bReverse) std::strncat(name, "_Reverse", sizeof name - std::strlen(name) - 1);
        m_vGridDummies.push_back(m_pExtraScene ? m_pExtraScene->getSceneNodeFromName(name) : nullptr);
    }
    // The shop's bonus 2 puts the player further back on the grid; only an
    // existing entry is swapped.
    SaveManager* saves = game ? game->GetSaveManager() : nullptr;
    if (game && saves && game->IsCareerRace() && saves->GetProfile().IsBonusActiveForRaceType(raceType) &&
        saves->GetProfile().GetActiveBonus() == 2) {
        // With four entries neither index 4 nor 5 exists and the grid stays as it was; with six
        // entries both do. It is a swap, so the place taken from the back gets the front dummy in
        // return and no dummy is used twice.
        const auto other = static_cast<std::size_t>(RandomInt(4, 5));
        if (other < m_vGridDummies.size()) std::swap(m_vGridDummies[0], m_vGridDummies[other]);
    }
}

void TrackScene::CollectFinishDummies() {
    Game* game = TheGame();
    m_vTutorialDummies.clear();
    m_vEndDummies.clear();
    if (game && game->IsTutorialActive() && m_pExtraScene) {
        // Names run from "CarDummy01_Tutorial" without an underscore before the number. The search
        // ends at the first gap: if 01 to 03 exist and 04 doesn't, a later 05 is never looked up.
        for (int n = 1; n < 100; ++n) {
            char name[64];
            std::snprintf(name, sizeof name, "%s%.2d%s", "CarDummy", n, "_Tutorial");
            ISceneNode* node = m_pExtraScene->getSceneNodeFromName(name);
            if (!node) break;
            m_vTutorialDummies.push_back(node);
        }
    }
    // Cleared on every load, so a result from an earlier track does not linger.
    if (game) game->SetMissingFinishFlag(false);
    const int raceType = game ? game->GetRaceType() : 0;
    for (int l = 1; l <= 4; ++l) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%d", "CarDummyEnd_0", l);
        if (m_bReverse) std::strncat(name, "_Reverse", sizeof name - std::strlen(name) - 1);
        // Missing end dummies are left out here, unlike on the grid, so an index into this list
        // need not match the number in the name: with only 01 and 03 present, 03 is entry 1. In a
        // lite-mode career race of the two listed types, a single missing dummy is enough to set
        // the flag.
        if (ISceneNode* node = m_pExtraScene ? m_pExtraScene->getSceneNodeFromName(name) : nullptr)
            m_vEndDummies.push_back(node);
        else if (game && (raceType == ERACETYPE_NORMAL || raceType == ERACETYPE_BEATEMALL) && game->IsCareerRace() && IsLiteMode())
            game->SetMissingFinishFlag(true);
    }
}

// Distributes the main scene's children by name into the reflection node, the billboards and the
// three groups that CompileGroup consumes. The tests run in order and the first match wins, so a
// name holding both "_road" and "_low" goes to the road group.
void TrackScene::SortRootChildren() {
    // Groups left from a load that stopped before they were compiled are released first, as their
    // pointers are overwritten below.
    DestroyLoadGroups();
    m_pOtherGroup = new zorvex::scene::CEmptySceneNode(-1);
    m_pRoadGroup = new zorvex::scene::CEmptySceneNode(-1);
    m_pLowGroup = new zorvex::scene::CEmptySceneNode(-1);
    // Used when no child carries "_sun" in its name.
    m_vSunPosition = {kDefaultSunX, kDefaultSunY, kDefaultSunZ};
    auto* reflection = new RoadReflectionSceneNode();
    m_pRoadReflectionNode = reflection;
    auto* billboards = new BillboardSceneNode();
    m_pBillboards = billboards;
    // Both nodes are attached before the check for a main scene, so they exist in the graph even
    // when that scene is missing; they are then left empty and their trees unbuilt.
    AttachToSceneRoot(reflection);
    AttachToSceneRoot(billboards);
    if (!m_pRoot) return;

    const auto& children = m_pRoot->getChildren();
    for (auto it = children.begin(); it != children.end();) {
        ISceneNode* child = *it++; // advance first: the child may move away
        const char* name = child->getName();
        // Every child is switched off first; of the branches below, only the one for car dummies
        // switches it on again. Skybox and sun nodes stay under m_pRoot, inactive.
        child->setActive(false);
        if (Contains(name, "_reflection")) {
            reflection->addChild(child);
        } else if (Contains(name, "_road")) {
            zorvex::scene::SetTextureWrapRecursive(child, "ProjTexSampler", 1, 1);
            zorvex::scene::SetTextureWrapRecursive(child, "SpecularMapSampler", 0, 1);
            m_pRoadGroup->addChild(child);
        } else if (Contains(name, "_skybox")) {
        } else if (Contains(name, "_sun")) {
            // The absolute position is computed from the node's transform on request, so it is
            // refreshed before being read. If several nodes match, the last one sets the sun.
            child->updateAbsolutePosition(false);
            m_vSunPosition = child->getAbsolutePosition();
        } else if (Contains(name, "_low")) {
            m_pLowGroup->addChild(child);
        } else if (Contains(name, "_node")) {
            billboards->addChild(child);
        } else if (Contains(name, "CarDummy_")) {
            child->setActive(true);
        } else {
            // Everything unmatched ends here, including nodes without a name.
            m_pOtherGroup->addChild(child);
        }
    }
    // The trees are built after the loop, once all children have been moved in.
    reflection->BuildTree();
    billboards->BuildTree();
}

// Batches the group's children into one grid node and returns it, or null if the group is empty,
// the scene manager is missing or the driver has no shading language. The group is destroyed in
// either case and the caller's pointer set to null. The returned node is held by the scene graph.
ISceneNode* TrackScene::CompileGroup(ISceneNode*& group, int kind, float cell, int id) {
    ISceneNode* result = nullptr;
    RaceSceneManager* scenes = GetRaceSceneManager();
    // Road batches need programmable shading.
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    const bool shaders = driver && driver->getShadingLanguageVersion() != 0;
    if (group && !group->getChildren().empty() && scenes && shaders) {
        boost::intrusive_ptr<zorvex::scene::CBatchMesh> mesh(new zorvex::scene::CBatchMesh());
        RoadGridSceneNode* node = nullptr;
        if (kind == 0)
            node = new RoadProjectedSceneNode(50, 50, 1, -1, mesh);
        else if (kind == 1)
            node = new TrackGridSceneNode(50, 50, 1, -1, mesh);
        else
            node = new LowResGridSceneNode(50, 50, 1, -1, mesh);
        if (ISceneNode* root = SceneRoot()) root->addChild(group);
        // The batches are marked not ready while they are being compiled and ready again
        // afterwards; the two calls must stay paired around compileBatch.
        scenes->SetBatchesReady(false);
        // Cells are square on the ground and unlimited in height, so geometry is divided by X and
        // Z alone: 80 by 80 units for the road and the rest, 300 by 300 for the low group.
        scenes->compileBatch(group, node, false, nullptr, nullptr,
                             zorvex::core::vector3df(cell, std::numeric_limits<float>::max(), cell));
        scenes->SetBatchesReady(true);
        zorvex::scene::SetIdRecursive(id, node);
        AttachToSceneRoot(node);
        result = node;
    }
    // Runs even if nothing was compiled. The children are released, the group leaves its parent if
    // it has one, and the last call drops the reference from its creation.
    if (group) {
        group->removeAll();
        group->remove();
        group->drop();
        group = nullptr;
    }
    return result;
}

// Covers groups that were sorted but not compiled. Those CompileGroup already consumed are null
// and skipped.
void TrackScene::DestroyLoadGroups() {
    for (ISceneNode** group : {&m_pOtherGroup, &m_pRoadGroup, &m_pLowGroup}) {
        if (!*group) continue;
        (*group)->removeAll();
        (*group)->remove();
        (*group)->drop();
        *group = nullptr;
    }
}

// ---- trails, finishing, light and fog ---------------------------------------------------------

void TrackScene::CreateTrails() {
    Game* game = TheGame();
    zorvex::video::CTextureManager* textures = game ? game->GetTextureManager() : nullptr;
    RaceSceneManager* scenes = GetRaceSceneManager();
    CustomEffectsBatchManager* effects = scenes ? scenes->GetCustomEffects() : nullptr;
    if (!textures) return;
    const auto load = [&](const char* file, const char* name) -> boost::intrusive_ptr<zorvex::video::ITexture> {
        boost::intrusive_ptr<zorvex::video::CImage> image = textures->createImageFromFile(file);
        // A missing image gives a null texture, and the trail that needs it is then not created.
        if (!image) return nullptr;
        return textures->addTextureFromImage(name, image, true);
    };
    m_aTrailTextures[0] = load("Car_Skidmark.tga", "CarSkidMarkTexture");
    if (effects && m_aTrailTextures[0])
        m_apTrails[0] = effects->CreateBatch(32, m_aTrailTextures[0], 0.44f, 0.24f, 0, false);
    // This texture is only loaded and kept; entry 2 gets no batch of its own here.
    m_aTrailTextures[2] = load("Car_SkidmarkTurbo.tga", "CarSkidMarkNitroTexture");
    m_aTrailTextures[1] = load("Car_Nitro_Streak.tga", "CarNitroTrailTexture");
    if (effects && m_aTrailTextures[1])
        m_apTrails[1] = effects->CreateBatch(4, m_aTrailTextures[1], 0.6f, 0.32f, 1, true);
}

void TrackScene::DestroyTrails() {
    Game* game = TheGame();
    zorvex::video::CTextureManager* textures = game ? game->GetTextureManager() : nullptr;
    RaceSceneManager* scenes = GetRaceSceneManager();
    CustomEffectsBatchManager* effects = scenes ? scenes->GetCustomEffects() : nullptr;
    for (auto& texture : m_aTrailTextures) {
        if (texture && textures) textures->removeTexture(texture);
        texture = nullptr;
    }
    // Batches go back to the effects manager that made them. The pointers are cleared even when it
    // is gone, so a second call does nothing.
    for (CustomEffectsBatch*& trail : m_apTrails) {
        if (trail && effects) effects->DestroyBatch(trail);
        trail = nullptr;
    }
}

void TrackScene::FinishScene() {
    Game* game = TheGame();
    TrackList* tracks = TrackList::GetInstance();
    const int row = TrackRow();
    if (m_pExtraScene) {
        const world::TrackFileNames names = world::MakeTrackFileNames(tracks->GetFileName(row).c_str());
        m_pAnimator = LoadEventAnimator(m_pExtraScene, names.extraScene.c_str());
        // The scene stays in the graph but switched off. Its animator is loaded here without being
        // attached, which the flag below records.
        m_pExtraScene->setActive(false);
        m_bAnimatorAttached = 0;
        AttachToSceneRoot(m_pExtraScene);
    }
    if (m_pFailedDrift) {
        m_pFailedDriftAnim = LoadEventAnimator(m_pFailedDrift, kFailedDriftFile);
        AttachToSceneRoot(m_pFailedDrift);
    }
    // Needs the level objects of step 18 and the collision manager of step 7.
    RegisterObjectCollisions();
    // Column 4 of the track list switches the glare off when it is exactly 1. CreateSunLight reads
    // this flag in the next step to choose the light's height.
    m_bNoSunGlare = tracks && row >= 0 && tracks->GetValue(row, 4) == 1 ? 1 : 0;
    if (m_pSunGlare) m_pSunGlare->setVisible(!m_bNoSunGlare);
    // Reserving for the full field up front avoids reallocation during the race as long as no list
    // exceeds kMaxRacers.
    m_vSkidNear.reserve(kMaxRacers);
    m_vSkidFar.reserve(kMaxRacers);
    m_vSoundOrder.reserve(kMaxRacers);
    m_nFailedDriftTime = 0;
    m_kind = kEventReplay;
    // A scene that already has a rewind id is not registered a second time.
    if (GetRewindId() < 0) Register();
    if (game) {
        // The pickup is left out of multiplayer games, while the nitro and rabbit zones are
        // created in either case.
        if (!IsMultiplayerGame()) {
            auto* pickup = new Pickup();
            game->SetPickup(pickup);
            pickup->SpawnAtRandomPoint();
        }
        auto* nitro = new NitroZone();
        nitro->Init();
        game->SetNitroZone(nitro);
        nitro->SpawnAtRandomPoint();
    }
    Hud::GetInstance()->Load();
    AchievementPopup::GetOrCreate();
    if (game) {
        auto* rabbit = new RabbitRaceZone();
        game->SetRabbitZone(rabbit);
        rabbit->SpawnAtRandomPoint();
        if (game->GetRaceType() == ERACETYPE_RABBIT) {
            RaceSceneManager* scenes = GetRaceSceneManager();
            // Under the overlay node, so that the arrow is drawn only in the
            // overlay pass, in front of the camera; the node holds it.
            ISceneNode* arrow = scenes ? scenes->AddColladaScene(scenes->GetOverlayNode(), kArrowFile, false, nullptr,
                                                                 nullptr, nullptr)
                                       : nullptr;
            if (arrow) arrow->drop();
            // Null is stored if the arrow could not be loaded.
            game->SetArrowNode(arrow);
        }
        for (int i = 0; i < Game::kTrackCounterCount; ++i) game->SetTrackCounter(i, 0);
    }
}

void TrackScene::DeleteRaceObjects(Game& game) { game.DeleteRaceMarkers(); }

void TrackScene::RegisterObjectCollisions() {
    LevelObjectContainer* objects = LevelObjectContainer::Peek();
    if (!CollisionManager::GetInstance() || !objects) return;
    // Only these two object types register collision dummies. A type the track doesn't use gives a
    // null object and its loop doesn't run.
    for (int type : {9, 11}) {
        LevelObject* object = objects->GetTypeObject(type);
        for (int i = 0; object && i < object->GetInstanceCount(); ++i) object->RegisterCollisionDummies(i);
    }
}

void TrackScene::CreateCollisionManager(ISceneNode* collisionScene) {
    DestroyCollisionManager();
    // The pointer is not kept, because later steps reach the manager through
    // CollisionManager::GetInstance. The previous manager is therefore destroyed before the new
    // one is made.
    new CollisionManager(collisionScene);
}

void TrackScene::CreateSunLight() {
    // Without a glare to line up with, the height is set to twice the horizontal distance, so the
    // light comes down steeply at about 63 degrees. X = 30 and Z = 40 give a distance of 50 and a
    // height of 100.
    if (m_bNoSunGlare) {
        m_vSunPosition.Y = 0.0f;
        m_vSunPosition.Y = 2.0f * std::sqrt(m_vSunPosition.X * m_vSunPosition.X + m_vSunPosition.Z * m_vSunPosition.Z);
    }
    auto* light = new zorvex::scene::CLightSceneNode(-1, m_vSunPosition, zorvex::video::SColorf(1.0f, 1.0f, 1.0f, 1.0f),
                                                     1000000000.0f);
    if (const boost::intrusive_ptr<zorvex::video::CLight>& record = light->getLight()) {
        record->Type = 0;
        record->AmbientColor = zorvex::video::SColorf(1.0f, 1.0f, 1.0f, 1.0f);
        record->SpecularColor = zorvex::video::SColorf(1.0f, 1.0f, 1.0f, 1.0f);
        // Constant 1 with no linear or quadratic part means the light does not fade with distance.
        record->Attenuation[0] = 1.0f;
        record->Attenuation[1] = 0.0f;
        record->Attenuation[2] = 0.0f;
    }
    light->updateAbsolutePosition(false);
    m_pSunLight = light;
    AttachToSceneRoot(light);
}

void TrackScene::ApplyFog() {
    TrackList* tracks = TrackList::GetInstance();
    const int row = TrackRow();
    // Without a track every column reads as 0, which gives black fog of zero density.
    const auto value = [&](int column) { return tracks && row >= 0 ? tracks->GetValue(row, column) : 0; };
    const auto rgb = static_cast<std::uint32_t>(value(7));
    // Column 7 packs the colour as 0xRRGGBB: 0x8090A0 gives 128, 144, 160. The colour is stored
    // before the driver check, so it is set even when no driver can take it.
    m_FogColour = zorvex::video::SColor(255, (rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    zorvex::video::CGlobalMaterialParameterManager* globals =
        driver ? driver->getGlobalMaterialParameterManager() : nullptr;
    if (!globals) return;
    globals->setParameterCvt(globals->getParameterID("FogColor0"), 0, m_FogColour);
    // The density is listed in hundredths, so 25 becomes 0.25. Column 6 gives the fog's start,
    // while its end is fixed at 1000.
    globals->setParameterCvt(globals->getParameterID("FogDensity0"), 0, static_cast<float>(value(5)) * 0.01f);
    globals->setParameterCvt(globals->getParameterID("FogStartEnd0"), 0,
                             zorvex::core::vector2d<float>(static_cast<float>(value(6)), 1000.0f));
}

// ---- racers -------------------------------------------------------------------------------

bool TrackScene::CreateNextCar() {
    Game* game = TheGame();
    MpManager* mp = MpManager::GetInstance();
    const bool multiplayer = mp && mp->IsMultiplayer();
    const int i = m_nCarsCreated;
    const int local = multiplayer ? mp->m_nPlayerIdx : 0;

    // Outside multiplayer every racer but the player is AI. A client treats all other racers as
    // remote; the server does so only for those with a device index and drives the remaining ones
    // as AI.
    int controller = Car::kAI;
    if (i == local)
        controller = Car::kPlayer;
    else if (multiplayer && (!mp->IsServer() || mp->MP_GetDeviceIndexForPlayer(i) != -1))
        controller = Car::kRemote;

    CarDataFile* cars = game ? game->GetCarData() : nullptr;
    const int carCount = cars ? cars->GetCarCount() : 0;
    // -1 means no car was chosen for this racer, and one is drawn at random below.
    int carId = game ? game->GetSelectedCar(i) : -1;
    if (carId == -1 && cars && carCount > 0) {
        // A random car of the player's class; in a multiplayer game one of
        // the room's class, or of all cars when its class setting is above 2.
        MpRaceManager* race = multiplayer ? GetRaceManager() : nullptr;
        // The class comes from the room when there is a multiplayer race manager, otherwise from
        // column 11 of the player's car. A room class of 1 limits the draw to rows of class 1; a
        // value of 3 lifts the limit.
        const int roomClass = race ? race->m_raceSettings[MpRaceManager::kSettingCarClass] : -1;
        const int carClass = race ? roomClass : cars->GetCarValue(game->GetSelectedCar(0), 11);
        std::vector<int> rows;
        for (int r = 0; r < carCount; ++r)
            if (cars->GetCarValue(r, 11) == carClass) rows.push_back(r);
        const bool anyCar = race && roomClass > 2;
        if (anyCar) {
            carId = RandomInt2(0, carCount - 1);
        } else if (!rows.empty()) {
            const int last = static_cast<int>(rows.size()) - 1;
            carId = rows[static_cast<std::size_t>(multiplayer ? RandomInt2(0, last) : RandomInt(0, last))];
        }
    }
    // Reached when no car matches the class or there is no car table; the first row is used.
    if (carId == -1) carId = 0;

    RaceCarSetup setup;
    // Entries 4 to 8 start at 1, the value a stored level of 0 gives once 1 is added below.
    // Whatever a branch doesn't set keeps this base value.
    for (int b = 4; b <= 8; ++b) setup[b] = 1;
    setup[11] = 0;
    const std::uint8_t detail = GetHighPresetFlag() == 1 ? 1 : 0;
    const auto bodyVariant = static_cast<std::uint8_t>(UseBodyTextureVariant());
    if (controller == Car::kPlayer) {
        setup[0] = 1;
        if (IsLiteMode()) {
            setup[1] = 0;
        } else {
            setup[1] = setup[2] = 1;
        }
        setup[3] = detail;
        setup[9] = ProfileCarByte(carId, 0);
        setup[5] = static_cast<std::uint8_t>(ProfileCarByte(carId, 1) + 1);
        // One stored byte feeds both entries for the player. For remote racers only entry 7 is
        // filled from their data, and entry 8 stays at 1.
        setup[7] = setup[8] = static_cast<std::uint8_t>(ProfileCarByte(carId, 2) + 1);
        setup[6] = static_cast<std::uint8_t>(ProfileCarByte(carId, 3) + 1);
        setup[10] = ProfileCarByte(carId, 5);
    } else if (controller == Car::kRemote) {
        // Upgrade levels of remote racers come from the data received for the player. An index
        // outside the player table gives null, and the base values above remain.
        const std::uint8_t* params = i >= 0 && i < mp::kMaxPlayers ? mp->m_players[i].params : nullptr;
        setup[0] = 0;
        setup[1] = bodyVariant;
        setup[3] = detail;
        if (params) {
            setup[5] = static_cast<std::uint8_t>(params[2] + 1);
            setup[7] = static_cast<std::uint8_t>(params[3] + 1);
            setup[6] = static_cast<std::uint8_t>(params[4] + 1);
            setup[4] = static_cast<std::uint8_t>(params[5] + 1);
            setup[10] = params[1];
        }
        setup[9] = 0;
    } else {
        setup[0] = 0;
        setup[1] = bodyVariant;
        setup[3] = detail;
        setup[10] = 255;
        // AI cars take this value from the record of the player's car, not of their own.
        setup[9] = ProfileCarByte(game ? game->GetSelectedCar(0) : 0, 0);
    }

    auto* car = new RaceCar(carId, setup, i, this, i, controller);
    car->SetControllerType(controller);
    // The argument counts down as racers are created: with four racers, index 0 gets 3 and index 3
    // gets 0.
    car->ResetForRace(m_nCarsToCreate - i - 1);
    car->PostCreate();
    // On a client, a remote car is inserted at its player index so that its position in m_vRacers
    // matches that index; an index equal to the size appends. The position in m_vAllCars is
    // clamped to its size, since an iterator past the end would be invalid.
    if (multiplayer && !mp->IsServer() && i != local && i <= static_cast<int>(m_vRacers.size())) {
        m_vRacers.insert(m_vRacers.begin() + i, car);
        m_vAllCars.insert(m_vAllCars.begin() + std::min<std::ptrdiff_t>(i, static_cast<std::ptrdiff_t>(m_vAllCars.size())),
                          car);
    } else {
        m_vRacers.push_back(car);
        m_vAllCars.push_back(car);
    }
    if (i != local) car->SetPathNode(-1);
    ++m_nCarsCreated;
    // An equality test, so the function must not be called once all racers exist; the count check
    // in step 24 ensures that.
    return m_nCarsCreated == m_nCarsToCreate;
}
