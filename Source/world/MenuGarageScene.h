#pragma once
// The front end's 3D backdrop: the garage section with the selected car at
// its marked place, and beyond it two copies of a loopable road section that
// leapfrog past endlessly while two background cars drift along it; service
// smoke and dust, one light and a dark blue fog. Its load also runs the menu
// manager's load steps, and its destruction destroys the menu manager. The
// front-end states step the shown car, hide and show the background and stop
// and start the service effects.
#include <cstdint>
#include <string>
#include <vector>

#include "world/GameScene.h"
#include "world/RaceCarSetup.h"

class EffectGroup;
class GarageCarLoader;

class MenuGarageScene : public GameScene, public CarLoadListener {
public:
    // Length of the loopable section (0x43AA32D6) and the wrap distance.
    static constexpr float kSectionLength = 340.39716f;
    static constexpr float kWrapDistance = 2.0f * kSectionLength;
    static constexpr const char* kStaticSection = "Scene/MenuGarage/menu_staticSection1.bdae";
    static constexpr const char* kLoopSection = "Scene/MenuGarage/menu_loopableSection1.bdae";
    static constexpr int kLastLoadStep = 20;

    explicit MenuGarageScene(const char* name);
    ~MenuGarageScene() override;

    // One of the 21 load steps; true after the last.
    bool Load(int& step) override;
    // Scrolls the sections (while scrolling), then moves the cars.
    void UpdateContent(int dtMs) override;
    void Update(int dtMs) override;
    void Refresh() override { GameScene::Refresh(); }
    void OnTouch(int, int, int, int) override {}
    // Installs a car built for the pending slot; null only ends the wait.
    void OnCarLoaded(RaceCar* car) override;

    RaceCar* GetCurrentCar() const { return m_pCars[0]; }
    RaceCar* GetSlotCar(int slot) const { return slot >= 0 && slot < 3 ? m_pCars[slot] : nullptr; }
    int GetSelectedCarIndex() const { return m_nSelectedCar; }
    void SelectPreviousCar(int step);
    void SelectNextCar(int step);
    // Race set-up slot 0 becomes the shown car.
    void StoreSelectedCar();
    void HideBackground();
    void ShowBackground();
    void StopServiceEffects();
    void StartServiceEffects();
    void SetScrolling(bool scrolling);
    bool IsScrolling() const { return m_bScrolling != 0; }

    // The car-table index of i: n added while negative, then i mod n (n the
    // number of cars; 0 without cars).
    static int WrapCarIndex(int i);
    // The set-up of the selected car for a car index, read from the profile.
    static RaceCarSetup SelectedCarSetup(int carIndex);
    static RaceCarSetup BackgroundCarSetup();

    // For the loader and the tests.
    void SetPendingLoader(GarageCarLoader* loader) { m_pPendingLoader = loader; }
    GarageCarLoader* GetPendingLoader() const { return m_pPendingLoader; }
    bool IsCarPending() const { return m_bCarPending != 0; }
    void SetCarPending(int slot) {
        m_bCarPending = 1;
        m_nPendingSlot = slot;
    }
    bool IsReleasePending() const { return m_bReleaseResources != 0; }
    float GetLoopOffset(int i) const { return m_fLoopOffset[i]; }
    zorvex::scene::ISceneNode* GetLoopSection(int i) const { return m_pLoopSection[i]; }
    float GetSwayPos(int slot) const { return m_fSwayPos[slot]; }
    float GetSwayVel(int slot) const { return m_fSwayVel[slot]; }
    EffectGroup* GetDustEffect() const { return m_pDustEffect; }
    EffectGroup* GetSmokeEffect() const { return m_pSmokeEffect; }
    const std::vector<std::string>& GetTextures() const { return m_Textures; }
    zorvex::scene::ISceneNode* GetRoadGridNode() const { return m_pRoadGridNode; }
    zorvex::scene::ISceneNode* GetRoadProjectedNode() const { return m_pRoadProjectedNode; }
    zorvex::scene::ISceneNode* GetRoadReflectionNode() const { return m_pRoadReflectionNode; }

private:
    void CollectDependencies();
    bool PreloadNextTexture();
    void PreloadTexture(int index);
    static void BuildSectionBatches(zorvex::scene::ISceneNode* root, zorvex::scene::ISceneNode*& grid,
                                    zorvex::scene::ISceneNode*& projected, zorvex::scene::ISceneNode*& reflection);
    void ResetSections();
    void CreateCar(int slot);
    void CreateLight();
    void CreateServiceEffects();
    void UpdateCars(int dtMs);
    void UpdateWheelSpeeds(int slot);
    void LoadCar(int slot, int carIndex);
    void PlaceCar(RaceCar* car, zorvex::scene::ISceneNode* at, bool withRotation);
    void ReleaseCars();

    zorvex::scene::ISceneNode* m_pLoopSection[2] = {};
    zorvex::scene::ISceneNode* m_pLoopGridNode[2] = {};
    zorvex::scene::ISceneNode* m_pLoopProjectedNode[2] = {};
    zorvex::scene::ISceneNode* m_pLoopReflectionNode[2] = {};
    float m_fLoopOffset[2] = {};
    std::uint8_t m_bScrolling = 0;
    std::uint8_t m_bCarPending = 0;
    RaceCar* m_pCars[3] = {};
    float m_fSwayPos[3] = {};
    float m_fSwayVel[3] = {};
    std::int32_t m_nSelectedCar = 0;
    GarageCarLoader* m_pPendingLoader = nullptr;
    std::int32_t m_nPendingSlot = 0;
    zorvex::scene::ISceneNode* m_pSlotNode[2] = {};
    zorvex::scene::ISceneNode* m_pFrontPosNode = nullptr;
    zorvex::scene::ISceneNode* m_pDustNode = nullptr;
    zorvex::scene::ISceneNode* m_pSmokeNode = nullptr;
    EffectGroup* m_pDustEffect = nullptr;
    EffectGroup* m_pSmokeEffect = nullptr;
    std::uint8_t m_bReleaseResources = 1;
    std::vector<std::string> m_Textures;
    std::int32_t m_nNextTexture = 0;
};
