#pragma once
// Camera sequences (level-object type 18): each instance is one stage of a
// camera sequence played outside the race proper (the follow camera, a
// camera preset, or the animated preview camera, for a time), kept sorted
// by its order key for the camera manager.
#include <cstdint>
#include <string>
#include <vector>

#include "objects/LevelObjectTypes.h"

struct CameraSequenceEntry {
    std::int32_t m_nOrder = 0;
    // 0 follow camera, 1 camera preset, 2 preview camera clip.
    std::int32_t m_nKind = 2;
    // Kind 1: the preset number as text; kind 2: the clip name.
    std::string m_sText;
    std::int32_t m_nPreset = 3;
    std::int32_t m_nDurationMs = 0;
    float m_fBlend = 0.0f;
};

class CameraSequenceObject : public PlainLevelObject {
public:
    void OnInstanceLoaded(int index) override;
    // The base load, then the entries sorted by their order keys.
    void Load(bool createNodes, int typeIndex, bool third = false) override;
    void DeleteInstances() override;
    // The entry at that position; null at or past the instance count.
    CameraSequenceEntry* GetEntry(int index);

private:
    std::vector<CameraSequenceEntry> m_entries;
};
