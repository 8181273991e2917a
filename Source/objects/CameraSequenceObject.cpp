/*
 * Collects one camera stage per loaded instance and sorts the stages by order key, so a position
 * passed to GetEntry no longer matches the instance index the stage was read from.
 */
#include "objects/CameraSequenceObject.h"

#include <algorithm>
#include <cstdlib>

void CameraSequenceObject::OnInstanceLoaded(int index) {
    CameraSequenceEntry entry;
    entry.m_nOrder = GetParamInt(index, 1);
    const char* text = GetParamString(index, 2);
    entry.m_sText = text ? text : "";
    const bool follow = GetParamBool(index, 3);
    const bool preset = GetParamBool(index, 4);
    // Follow wins over preset: with both set the kind is 0, though the preset number is still
    // parsed from the text.
    entry.m_nKind = follow ? 0 : preset ? 1 : 2;
    entry.m_nDurationMs = GetParamInt(index, 6);
    entry.m_fBlend = static_cast<float>(GetParamInt(index, 7)) / 100.0f;
    entry.m_nPreset = preset ? std::atoi(entry.m_sText.c_str()) : 3;
    m_entries.push_back(std::move(entry));
}

void CameraSequenceObject::Load(bool createNodes, int typeIndex, bool third) {
    LevelObject::Load(createNodes, typeIndex, third);
    // Stages with equal keys may end up in either order, as std::sort isn't stable.
    std::sort(m_entries.begin(), m_entries.end(),
              [](const CameraSequenceEntry& a, const CameraSequenceEntry& b) { return a.m_nOrder < b.m_nOrder; });
}

void CameraSequenceObject::DeleteInstances() {
    LevelObject::DeleteInstances();
    m_entries.clear();
}

CameraSequenceEntry* CameraSequenceObject::GetEntry(int index) {
    if (index < 0 || index >= GetInstanceCount() || index >= static_cast<int>(m_entries.size())) return nullptr;
    return &m_entries[static_cast<std::size_t>(index)];
}
