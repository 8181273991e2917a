/*
 * Picks a quality level from the render mode and the device flags, then copies that level's preset
 * row into process-wide settings. The selection only ever yields level 1 or 11; the other rows are
 * reached by asking for them by number. The settings are written even when no game object exists
 * yet.
 */
#include "application/GraphicsQuality.h"

#include "application/Application.h"
#include "application/Game.h"

bool g_isIntelGpu = false;
bool g_isOldDevice = false;

std::int32_t g_graphicsQualityLevel = -1;
std::int32_t g_pixelLightingEnabled = 0;
std::uint8_t g_liteMode = 0;
std::uint8_t g_nonPvrCarTextures = 0;
std::uint8_t g_fullResCarModels = 0;
std::int32_t g_menuCarDetail = 3;
std::int32_t g_raceCarDetail = 3;
float g_cameraFarDistance = 1000.0f;
float g_renderBandFraction = 0.0f;

namespace {
// Indexed by level; the columns follow QualityPresetRow. Level 11 gives car details 3 and 3, far
// distance 1700 and band fraction 0.1.
constexpr QualityPresetRow kPreset[kQualityLevelCount] = {
    {2, 2, 700.0f, 0.6f},  {2, 2, 700.0f, 0.6f},  {3, 3, 1000.0f, 0.6f}, {3, 3, 1000.0f, 0.6f},
    {2, 2, 1000.0f, 0.6f}, {2, 2, 700.0f, 0.6f},  {3, 3, 700.0f, 0.6f},  {3, 3, 1000.0f, 0.6f},
    {3, 3, 1000.0f, 0.6f}, {3, 3, 1000.0f, 0.4f}, {3, 3, 1700.0f, 0.1f}, {3, 3, 1700.0f, 0.1f},
    {3, 3, 1000.0f, 0.4f},
};
} // namespace

const QualityPresetRow& GetQualityPresetRow(int level) {
    if (level < 0 || level >= kQualityLevelCount) level = 1;
    return kPreset[level];
}

void SelectGraphicsQuality() {
    int level = 1;
    // In other render modes the level stays 1 and the pixel lighting setting keeps its earlier
    // value.
    if (GetRenderMode() == 1) {
        if (g_isOldDevice || g_isIntelGpu) {
            level = 1;
            g_pixelLightingEnabled = 0;
        } else {
            level = 11;
            g_pixelLightingEnabled = 1;
        }
    }
    g_graphicsQualityLevel = level;
    Game* game = Game::GetInstance();
    if (game) game->SetQualityLevel(level);
    g_liteMode = 1;
    g_nonPvrCarTextures = 0;
    if (game) game->SetLowResTextures(false);
    g_fullResCarModels = 1;
    const QualityPresetRow& row = GetQualityPresetRow(level);
    g_menuCarDetail = row.menuCarDetail;
    g_raceCarDetail = row.raceCarDetail;
    g_cameraFarDistance = row.cameraFarDistance;
    g_renderBandFraction = row.renderBandFraction;
}
