/*
 * Sets up, updates and tears down what the 3D scenes share. The constructor publishes the scene's
 * name and the destructor resets it; in between, PreUpdate applies a pending camera reload and
 * Update moves the camera, then the root's transformations. Freezing stops both. The camera
 * manager is optional, and the methods that use it check for null.
 */
#include "world/GameScene.h"

#include <cstdio>
#include <cstring>

#include "application/Game.h"
#include "application/StateManager.h"
#include "ai/CameraManager.h"
#include "zorvex/collada/ISceneNodeAnimator.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/video/IVideoDriver.h"

char LoadedSceneName[256] = "NO_LOADED_SCENE";

namespace {
void SetLoadedSceneName(const char* name) {
    // A null name is stored as empty text, which IsSceneLoaded still counts as a loaded scene;
    // names over 255 characters are cut.
    std::snprintf(LoadedSceneName, sizeof LoadedSceneName, "%s", name ? name : "");
}
} // namespace

bool IsSceneLoaded() { return std::strcmp(LoadedSceneName, kNoLoadedScene) != 0; }

GameScene::GameScene(const char* name) {
    SetLoadedSceneName(name);
    m_bIsTrackScene = name && std::strcmp(name, "TRACK_SCENE") == 0 ? 1 : 0;
}

GameScene::~GameScene() {
    SetLoadedSceneName(kNoLoadedScene);
    // The camera manager was given the root and the animator, so it goes before either is
    // released.
    delete m_pCameraManager;
    m_pCameraManager = nullptr;
    if (m_pSunLight) m_pSunLight->remove();
    if (m_bAnimatorAttached && m_pAnimator) {
        // The root's own reference keeps the animator alive until it is detached.
        m_pAnimator->drop();
        if (m_pRoot) m_pRoot->removeAnimator(m_pAnimator);
        m_pAnimator = nullptr;
        m_bAnimatorAttached = 0;
    }
    RemoveNodes();
    // Comes after the nodes are removed, so that resources given up with them can be released too.
    if (zorvex::video::IVideoDriver* driver = GetVideoDriver()) driver->releaseUnusedResources();
}

bool GameScene::Load(int& step) {
    (void)step;
    return true;
}

void GameScene::PreUpdate(int dtMs) {
    (void)dtMs;
    if (m_bFrozen || !m_pCameraManager) return;
    m_pCameraManager->ApplyPendingCameraSet();
}

void GameScene::Update(int dtMs) {
    if (m_bFrozen) return;
    if (m_pCameraManager) m_pCameraManager->Update(dtMs);
    if (m_pRoot) m_pRoot->updateAbsolutePosition(true);
}

void GameScene::Refresh() { ApplyScreenCameraSet(); }

void GameScene::CreateCameraManager() {
    delete m_pCameraManager;
    // Root and animator are taken as they are now, so both must be set before this call.
    m_pCameraManager = new CameraManager(m_pRoot);
    m_pCameraManager->SetAnimator(m_pAnimator);
}

void GameScene::ApplyScreenCameraSet() {
    if (!m_pCameraManager) return;
    const ScreenInfo* row = GetCurrentScreenRow();
    if (!row) return;
    // Init runs only when the set differs, so repeated refreshes on one screen leave the camera
    // alone.
    if (GetCameraSetRow(row->cameraSet) != m_pCameraManager->GetCameraSet()) m_pCameraManager->Init();
}

void GameScene::OnRaceEnd() {
    if (m_pCameraManager) m_pCameraManager->RequestReload();
}

void GameScene::SetRootActive(bool active) {
    if (m_pRoot) m_pRoot->setActive(active);
}

void GameScene::RemoveNodes() {
    for (zorvex::scene::ISceneNode** node : {&m_pRoadReflectionNode, &m_pRoadGridNode, &m_pRoadProjectedNode, &m_pRoot}) {
        // Forgotten once removed: the graph may have released the node.
        if (*node) (*node)->remove();
        *node = nullptr;
    }
}
