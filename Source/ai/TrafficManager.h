#pragma once
// TrafficManager: the civilian traffic of a race and the traffic car data.
// It reads the five ".traffic" files once at game start (three sections each:
// dynamics parameters, dynamics curve, model). Per track it keeps a pool of
// ten traffic cars, places them on the traffic splines linked to the racing
// line 250 m ahead of the local player, takes them back once they are far
// behind, far ahead or ask for it, and plays an engine sound on the ones near
// the player. Level scripts may ask for a car at the first node of a spline.
#include <array>
#include <cstdint>
#include <vector>

#include "application/services/Singleton.h"
#include "data/SectionedDataFile.h"
#include "qan/QanHandle.h"
#include "zorvex/core/vector3d.h"

class GameScene;
class TrafficCar;

class TrafficManager : public SectionedDataFile, public ManagerSingleton<TrafficManager> {
public:
    static constexpr int kPoolSize = 10;
    static constexpr int kSplineSlots = 22;
    static constexpr int kEngineSound = 398;
    static constexpr int kSecondSound = 399;

    TrafficManager();
    ~TrafficManager() override;

    // Reads the traffic files through the game's file system.
    void LoadData(const char* kind);
    int GetSectionCount() const override { return 3; }
    int GetValuesSection() const override { return -1; }
    int GetModelSection() const override { return 2; }
    int GetTableSection() const override { return 1; }
    int GetPhysicsSection() const override { return 0; }
    int GetPaintSection() const override { return -1; }
    int GetTextsSection() const override { return -1; }

    // Builds the pool of the loaded track: the kinds the traffic splines ask
    // for, then random kinds 1 to 4, ten cars in all; loads the sounds.
    void Init(GameScene* scene);
    // Drops the sounds and the pool; traffic off, no request.
    void Clear();
    // Restart: no traffic change for the next 15 s, every car taken back.
    void Reset();
    // Off also resets.
    void SetEnabled(bool on);
    bool IsEnabled() const { return m_enabled; }
    // A car at the first node of that spline at the next update.
    void RequestSpawn(int spline);
    void Update(int dtMs);
    // Places a free car of that kind (-1: any but kind 0) at a random point
    // of the segment of the spline nearest the position; false when there is
    // no free car, the point is over 375 m away or another active traffic
    // car is within 50 m of it.
    bool Spawn(bool open, int spline, const zorvex::core::vector3df& position, int kind);

    int GetCarCount() const { return static_cast<int>(m_cars.size()); }
    // Null past the end.
    TrafficCar* GetCar(int index) const;
    // Adopts a car into the pool (owned from then on).
    void AddCar(TrafficCar* car);

    // Active cars counted on a spline; 0 outside 0..21.
    int GetSplineCarCount(int spline) const;
    int GetElapsed() const { return m_elapsed; }
    int GetSpawnTimer() const { return m_spawnTimer; }
    const QanEmitterHandle& GetSound(int index) const { return m_sounds[static_cast<std::size_t>(index)]; }

    bool m_bSpawnRequest = false;
    int m_nSpawnRequestSpline = -1;

private:
    // A random start, then up to ten cars in turn: the first inactive car of
    // the kind; -1 when there is none.
    int FindFreeCar(int kind) const;
    void Deactivate(TrafficCar* car);
    // Spawns on the spline at the position and counts the car.
    void TrySpawn(int spline, const zorvex::core::vector3df& position);
    void UpdateSounds(const zorvex::core::vector3df* player);
    void StopSound(std::size_t index);

    bool m_enabled = false;
    std::vector<TrafficCar*> m_cars;
    std::int32_t m_spawnTimer = 7000;
    std::int32_t m_spawnTick = 0;
    std::int32_t m_elapsed = 0;
    std::array<std::int32_t, kSplineSlots> m_splineCarCount{};
    std::vector<QanEmitterHandle> m_sounds;
};
