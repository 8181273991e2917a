#pragma once
// The cameras' constant tables: the 21 camera parameter records the chase
// camera chooses from, the 28 named crash-camera presets, the crash
// camera's step table, the camera sets the screens select and a few shared
// constants (jitter amplitude, crash durations, the letterbox black).
#include <cstdint>

#include "zorvex/core/CMatrix4.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/video/SColor.h"

// One camera parameter record; offsets in the car's frame (x right, y up,
// z forward).
struct CameraParams {
    float m_fFov;  // degrees
    float m_fRoll; // degrees
    zorvex::core::vector3df m_vPosition;
    zorvex::core::vector3df m_vTarget;
    std::int32_t m_bSelectable;
    // In a blend source: the camera index the blend starts from.
    std::int32_t m_nSpare;
};
inline constexpr int kCameraParamsCount = 21;
// Camera index meaning "none".
inline constexpr int kNoCameraIndex = 21;
extern const CameraParams kCameraParams[kCameraParamsCount];

enum CrashCameraBehaviour : std::int32_t {
    CAMCRASHBHV_RELATIVE_TO_CC = 0,
    CAMCRASHBHV_ATTACKERS_POV = 1,
    CAMCRASHBHV_REPLAY_CAM = 2,
};

// A named crash-camera shot; vectors in the crash basis (side, up, along).
struct CrashCameraPreset {
    const char* m_szName;
    std::int32_t m_nBehaviour;
    std::int32_t m_bFollow;
    float m_fBlendFraction;
    zorvex::core::vector3df m_vOffset;
    zorvex::core::vector3df m_vOffsetDrift;
    float m_fZoom;
    float m_fZoomDelay;
    float m_fZoomTime;
    zorvex::core::vector3df m_vTargetOffset;
    zorvex::core::vector3df m_vTargetDrift;
    float m_fExtra[3];
};
inline constexpr int kCrashCameraPresetCount = 28;
extern const CrashCameraPreset kCrashCameraPresets[kCrashCameraPresetCount];

// One step of a crash-camera row: a preset (-1 ends the row) and its share
// of the crash camera's duration.
struct CrashCameraStep {
    std::int32_t m_nPreset;
    float m_fFactor;
};
inline constexpr int kCrashCameraRowCount = 11;
inline constexpr int kCrashCameraStepsPerRow = 4;
extern const CrashCameraStep kCrashCameraSteps[kCrashCameraRowCount][kCrashCameraStepsPerRow];
// The row every new crash camera runs.
inline constexpr int kCrashCameraRow = 4;

extern const zorvex::core::vector3df kCameraJitterAmplitude;
inline constexpr std::int32_t kCrashCameraDurationMpMs = 2500;
inline constexpr std::int32_t kCrashCameraDurationMs = 2000;
// Opaque black: the letterbox bars' colour.
inline const zorvex::video::SColor kBlack(255, 0, 0, 0);
// Further shared constants of the camera tables.
inline const zorvex::core::vector3df kHalfVector(0.5f, 0.5f, 0.5f);
inline constexpr std::int32_t kCameraConstMs1000 = 1000;
inline const zorvex::core::vector3df kCameraBackVectors[3] = {
    {0.0f, 0.0f, -0.4f}, {0.0f, 0.0f, -0.4f}, {0.0f, 0.0f, -0.4f}};
inline constexpr std::int32_t kCameraConstMs3000 = 3000;
inline const zorvex::core::vector3df kZeroVector(0.0f, 0.0f, 0.0f);
inline const zorvex::core::CMatrix4<float> kIdentityMatrix;

// A camera-set row: what kind of camera a screen runs and the scene camera
// node and clip it plays. Rows of kind -2 are transition variants: they
// replace row m_nVariantOf when entered from set m_nFromSet.
struct CameraSetRow {
    std::int32_t m_nKind;
    const char* m_szNodeName;
    const char* m_szAnimName;
    std::uint8_t m_bLoop;
    std::uint8_t m_bFade;
    std::int32_t m_nFromSet;
    std::int32_t m_nVariantOf;
};
inline constexpr int kCameraSetCount = 18;
extern const CameraSetRow kCameraSets[kCameraSetCount];
// The row of a camera-set index; null outside the table.
const CameraSetRow* GetCameraSetRow(int index);
// The camera-set index of the previous camera-set load.
extern int g_nLastCameraSet;
// The far value of the chase camera: the graphics quality preset's camera far
// distance (1000 until the preset runs).
extern float& kViewDistance;
