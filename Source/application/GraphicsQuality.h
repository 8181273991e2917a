#pragma once
// The graphics quality preset: a level from 0 to 12 chosen at start-up and on
// every rebuild of the game, and the process-wide settings derived from it.
#include <cstdint>

// Set by the desktop shell at launch.
extern bool g_isIntelGpu;
extern bool g_isOldDevice;

extern std::int32_t g_graphicsQualityLevel;  // -1 until the preset runs
extern std::int32_t g_pixelLightingEnabled;
extern std::uint8_t g_liteMode;
extern std::uint8_t g_nonPvrCarTextures;
extern std::uint8_t g_fullResCarModels;
extern std::int32_t g_menuCarDetail;
extern std::int32_t g_raceCarDetail;
extern float g_cameraFarDistance;
extern float g_renderBandFraction;

struct QualityPresetRow {
    std::int32_t menuCarDetail;
    std::int32_t raceCarDetail;
    float cameraFarDistance;
    float renderBandFraction;
};
constexpr int kQualityLevelCount = 13;
const QualityPresetRow& GetQualityPresetRow(int level);

void SelectGraphicsQuality();

inline bool IsLiteMode() { return g_liteMode != 0; }
inline bool IsPixelLightingEnabled() { return g_pixelLightingEnabled == 1; }
inline int GetGraphicsQualityLevel() { return g_graphicsQualityLevel; }
// Value i of the preset row in force: 0 the menu car detail, 1 the race car
// detail, 2 the camera far distance; 0 for any other i.
inline float GetGraphicsPresetValue(int i) {
    switch (i) {
    case 0: return static_cast<float>(g_menuCarDetail);
    case 1: return static_cast<float>(g_raceCarDetail);
    case 2: return g_cameraFarDistance;
    default: return 0.0f;
    }
}
// The preset row's scale: the share of the camera range the first render band leaves out.
inline float GetGraphicsPresetScale() { return g_renderBandFraction; }
// 1 on the high preset, 0 on the reduced one, -1 before the preset ran.
inline int GetHighPresetFlag() { return g_graphicsQualityLevel < 0 ? -1 : (g_graphicsQualityLevel == 11 ? 1 : 0); }
// The car-texture byte of the set-up: 0 in lite mode, else 1.
inline int UseBodyTextureVariant() { return IsLiteMode() ? 0 : 1; }
