/*
 * Holds the cameras' fixed data as plain arrays whose positions are their identity: the rest of
 * the program picks entries by integer, so reordering or inserting a row changes which shot
 * appears without any compile error. A crash shot takes two lookups, from a step row to a preset
 * number and from there to the preset's vectors. Camera sets are reached through a bounds-checked
 * accessor, and some of their rows refer to other rows by number. The only state that can change
 * is the last set index and the view distance.
 */
#include "ai/CameraPresets.h"

#include "application/GraphicsQuality.h"

using zorvex::core::vector3df;

// clang-format off
const CameraParams kCameraParams[kCameraParamsCount] = {
    {55, 0, {0, 1, 0.5f}, {0, 0, 3}, 0, 0},
    {55, 0, {0.1f, 1.025f, 0.1f}, {0, 0, 3}, 0, 0},
    {55, 0, {0, 1.6f, -0.4f}, {0, 0, 3}, 0, 0},
    {55, 0, {0, 2.05f, -6}, {0, 1.3f, 3.05f}, 1, 0},
    {55, 0, {0, 2.35f, -6.8f}, {0, 1.7f, 3.05f}, 1, 0},
    {55, 0, {0.6f, 1, -0.7f}, {0.3f, 0.9f, 3.1f}, 0, 0},
    {55, 0, {0, 1, 1.6f}, {0, 1, 8.8f}, 1, 0},
    {55, 0, {0, 10, 0}, {0, 1.4f, 1}, 0, 0},
    {55, 0, {0, 30, 0}, {0, 1.4f, 10}, 0, 0},
    {55, 0, {0, 0.4f, -3.5f}, {0, 1, -1}, 0, 0},
    {80, -15, {-1.7f, 0.7f, -2.4f}, {-0.7f, 0.5f, 3.1f}, 0, 0},
    {85, 0, {1.5f, 0.5f, -2.5f}, {-2.5f, 0.75f, 3.2f}, 0, 0},
    {55, 0, {-2, 1, 2.5f}, {5, 1.4f, -4.4f}, 0, 0},
    {55, 0, {3, 1, 2}, {0, 1.4f, 1}, 0, 0},
    {55, 0, {0, 1, 2.7f}, {0, 0, 0}, 0, 0},
    {85, 20, {1.5f, 1.5f, -2.7f}, {0, 0, -1}, 0, 0},
    {80, 15, {-1.2f, 1.2f, 2.5f}, {0, 0, -1}, 0, 0},
    {55, 0, {0, 2.5f, 5.5f}, {0, 1.1f, -1}, 0, 0},
    {55, 0, {0, 0.5f, 5.5f}, {0, 2.1f, -1}, 0, 0},
    {55, 0, {-2, 1, 4.5f}, {1, 1, 0}, 0, 0},
    {55, 0, {3, 1.5f, 6.5f}, {-2, 1.1f, 0}, 0, 0},
};

// Step rows refer to these by position, and names can't serve as keys because "cam 1" stands at
// both 3 and 7. Drift vectors are totals for a whole step, spread over it by elapsed time. Entry
// 16, for example, stays 7 units back along the track and 1.5 above the probed floor, since its
// drifts are zero.
const CrashCameraPreset kCrashCameraPresets[kCrashCameraPresetCount] = {
    {"ROOFTOP", 1, 0, 0.5f, {2, 3, 4}, {0, 0, 0}, 0, 0, 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    {"takedown2", 0, 1, 0, {-3.5f, 0.5f, -2}, {0, 0, 3}, 0, 0, 0, {0, 0, 1}, {0, 0, -4}, {0, 0, 0}},
    {"FIXED", 2, 0, 0, {0, 0, 0}, {0, 0, 0}, 0, 0, 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    {"cam 1", 0, 1, 0, {-1, 0.25f, 4}, {0, 0, 0}, 0, 0, 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    {"cam 2", 0, 1, 0, {-3, 1.5f, 5}, {0, 0, -10}, 0, 0, 0, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}},
    {"cam 3", 0, 1, 0, {0, 3.5f, 5}, {0, 0, -10}, 0, 0, 0, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}},
    {"cam 4", 0, 1, 0, {0, 0.5f, 50}, {0, 0, 0}, 0.9f, 0.1f, 0.2f, {0, 1, 0}, {0, 0, 0}, {0.05f, 0.1f, 0.05f}},
    {"cam 1", 0, 1, 0, {-1, 0.25f, 4}, {2, 2, 0}, 0, 0, 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    {"top down 1", 0, 1, 0, {1, 3, 1}, {1, 0, -1}, 0, 0, 0, {1, 0, 1}, {0, 0, 0}, {0, 0, 0}},
    {"Stan 1", 0, 1, 0, {-3, 1.5f, 1.5f}, {0, 0, -4}, 0, 0, 0.25f, {0, 1, 0}, {0, 0, -1}, {0, 0, 0}},
    {"Stan 3", 0, 0, 0, {-5, 10, 10}, {0, 0, 0}, 0.5f, 0.05f, 0.1f, {0, 1, 1}, {0, 0, 0}, {0, 0, 0}},
    {"Stan 2", 0, 0, 0, {2, 0.5f, 4}, {0, 0, 0}, 0, 0, 0, {-1, 0, -0.5f}, {0, 0, 0}, {0, 0, 0}},
    {"Stan 4", 0, 0, 0, {-6, 8, -6}, {0, 0, 0}, 0.7f, 0.1f, 0.3f, {1, 0.5f, 0.25f}, {0, 0, 0}, {0.025f, 0.025f, 0.025f}},
    {"out front close", 0, 1, 0, {2, 0.25f, 3}, {0, 0, 0}, 0, 0, 0, {-2, 0, -2}, {0, 0, 0}, {0, 0, 0}},
    {"out front close2back", 0, 1, 0, {2, 1, 3}, {0, 2, -6}, 0, 0, 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    {"out far high", 0, 1, 0, {3, 8, 8}, {0, 0, 0}, 0.25f, 0, 0.1f, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    {"out back", 0, 1, 0, {0, 1.5f, -7}, {0, 0, 0}, 0, 0, 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    {"in back low", 0, 1, 0, {-6, 0.25f, -3}, {0, 0, 0}, 0, 0, 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    {"in back high", 0, 1, 0, {-4, 10, -3}, {0, 0, 0}, 0, 0, 0, {-5, 0, 0}, {6, 0, 0}, {0.1f, 0.1f, 0.1f}},
    {"in front close", 0, 1, 0, {-3, 1, 5}, {0, 0, -1}, 0, 0, 0, {0, 0, 0}, {0, 0, -1}, {0, 0, 0}},
    {"in front close hi", 0, 1, 0, {-3, 5, 8}, {0, 0, -6}, 0, 0, 0, {0, 0, 0}, {0, 0, -1}, {0, 0, 0}},
    {"in front far", 0, 1, 0, {-6, 6.25f, 8}, {0, 0, 0}, 0, 0, 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    {"in side travel", 0, 1, 0, {-2, 0.5f, 0}, {-1, 0, 0}, 0, 0, 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    {"in side pass", 0, 1, 0, {-4, 0.5f, 4}, {0, 0, -4}, 0, 0, 0, {0, 0, 3}, {0, 0, -10}, {0.05f, 0.05f, 0.05f}},
    {"in side pass far", 0, 1, 0, {-8, 1.5f, 20}, {0, 0.5f, -22}, 0.2f, 0, 0.2f, {0, 0, 2}, {0, 0, -8}, {0.05f, 0.05f, 0.05f}},
    {"heli-cam 1", 0, 1, 0, {-3, 10, -2}, {0, 0, 0}, 0.4f, 0.1f, 0, {1, 0, 1}, {-2, 0.5f, -3}, {0.1f, 0.1f, 0.1f}},
    {"heli-cam 2", 0, 1, 0, {-4, 10, -2}, {6, 0, 0}, 0.9f, 0.1f, 0, {1, 0, 1}, {-2, 0.5f, -3}, {0.05f, 0.05f, 0.05f}},
    {"heli-cam 3", 0, 1, 0, {-3, 10, -1}, {0, 0, 10}, 0.9f, 0.1f, 0, {1, 0, 1}, {-2, 0.5f, 8}, {0.05f, 0.15f, 0.05f}},
};

// Builds a row with one preset for the full duration. The -1 entries make StartCrashStep return
// before it changes anything, so the single shot runs on after its time is up.
#define CRASH_ROW(preset) {{preset, 1.0f}, {-1, 0.0f}, {-1, 0.0f}, {-1, 0.0f}}
// Rows 1 and 9 both run preset 20. Row 4, the one kCrashCameraRow selects, runs preset 16.
const CrashCameraStep kCrashCameraSteps[kCrashCameraRowCount][kCrashCameraStepsPerRow] = {
    CRASH_ROW(22), CRASH_ROW(20), CRASH_ROW(9), CRASH_ROW(3), CRASH_ROW(16), CRASH_ROW(14),
    CRASH_ROW(13), CRASH_ROW(17), CRASH_ROW(21), CRASH_ROW(20), CRASH_ROW(19),
};
#undef CRASH_ROW

// The last four rows repeat the node and clip of the row they stand in for, but with looping off.
// Row 14, for instance, replaces row 2 when set 2 is entered from set 1. The last two fields are
// row numbers, so they must be updated if rows move.
const CameraSetRow kCameraSets[kCameraSetCount] = {
    {0, nullptr, nullptr, 0, 0, 0, 0},
    {1, "camera02_node", "camera_loopable_idle_01", 1, 0, 0, 0},
    {1, "camera02_node", "camera_garage_idle_01", 1, 0, 0, 0},
    {1, "camera02_node", "camera_black_idle_01", 1, 0, 0, 0},
    {3, nullptr, nullptr, 0, 0, 0, 0},
    {6, nullptr, nullptr, 0, 0, 0, 0},
    {1, "getCSCamFromScript", "getCSAnimFromScript", 0, 0, 0, 0},
    {8, "PreviewCam_node", "trackpreview", 0, 1, 0, 0},
    {1, "RaceStartCam_node", "racestartpreview", 0, 0, 0, 0},
    {1, "RaceStartCamReverse_node", "racestartpreview_reverse", 0, 0, 0, 0},
    {1, "Camera_Finish_Forward_Win", "raceendwinpreview", 0, 1, 0, 0},
    {1, "Camera_Finish_Reverse_Win", "raceendwinpreview_reverse", 0, 1, 0, 0},
    {1, "Camera_Finish_Forward_Lose", "raceendlosepreview", 0, 1, 0, 0},
    {1, "Camera_Finish_Reverse_Lose", "raceendlosepreview_reverse", 0, 1, 0, 0},
    {-2, "camera02_node", "camera_garage_idle_01", 0, 0, 1, 2},
    {-2, "camera02_node", "camera_black_idle_01", 0, 0, 1, 3},
    {-2, "camera02_node", "camera_loopable_idle_01", 0, 0, 2, 1},
    {-2, "camera02_node", "camera_loopable_idle_01", 0, 0, 3, 1},
};
// clang-format on

const vector3df kCameraJitterAmplitude(0.007f, 0.02f, 0.0f);
// Starts at row 0, which has neither a node nor a clip.
int g_nLastCameraSet = 0;
// Bound as a reference rather than copied, so readers see the distance change when the graphics
// preset runs. Writing through it changes the graphics value too.
float& kViewDistance = g_cameraFarDistance;

// An index of -1 or 18 gives null, so callers must test the result. Indices 14 to 17 return the
// variant rows themselves; no variant is resolved here.
const CameraSetRow* GetCameraSetRow(int index) {
    return index >= 0 && index < kCameraSetCount ? &kCameraSets[index] : nullptr;
}
