#pragma once
// Small utilities shared by the whole physics engine: the assertion stop,
// the name copy, and the hooks that the rest of the game injects (debug
// drawing, camera visibility, spline lookup, loading-screen redraw).
#include <cstdint>

typedef std::uint8_t u8;
typedef std::uint16_t u16;
typedef std::uint32_t u32;
typedef std::int32_t s32;
typedef float f32;

// Stops the program with the condition text, the function and the file.
[[noreturn]] void PhysAssertFail(const char* condition, const char* function, const char* file, int line);

// Physics misuse is never recoverable: the check is active in every build.
#define PHYS_ASSERT(cond) \
    do { \
        if (!(cond)) PhysAssertFail(#cond, __func__, __FILE__, __LINE__); \
    } while (0)

// Assertion that names its function explicitly (constructors, whose
// compiler name is the class's).
#define PHYS_ASSERT_IN(cond, function) \
    do { \
        if (!(cond)) PhysAssertFail(#cond, function, __FILE__, __LINE__); \
    } while (0)

// Assertion with its own message text (the text is what the stop reports).
#define PHYS_ASSERT_MSG(cond, text) \
    do { \
        if (!(cond)) PhysAssertFail(text, __func__, __FILE__, __LINE__); \
    } while (0)

// Copies a name with the C allocator; null for a null or empty text.
// Release with free().
char* strdup_(const char* text);

// The collision margin every sphere, box and triangle carries.
constexpr f32 PHYS_MARGIN = 0.05f;
// Distance under which a direction is not normalised.
constexpr f32 PHYS_NORMALIZE_EPSILON = 0.0001f;
// "No hit yet" distance of ray queries.
constexpr f32 PHYS_FAR = 1e37f;

namespace zorvex::core {
template <class T> class aabbox3d;
template <class T> class vector3d;
template <class T> class triangle3d;
}

// Hooks the physics engine calls but does not implement. Every hook may be
// null: a null drawing hook draws nothing, a null view test sees nothing,
// a null spline lookup finds no spline, a null loading-screen hook is
// skipped. Colours are 0xAARRGGBB.
struct PhysHooks
{
    void (*drawLine)(const zorvex::core::vector3d<float>& start, const zorvex::core::vector3d<float>& end, u32 colour) = nullptr;
    void (*drawBox)(const zorvex::core::aabbox3d<float>& box, u32 colour) = nullptr;
    void (*drawTriangle)(const zorvex::core::triangle3d<float>& triangle, u32 colour) = nullptr;
    bool (*isBoxInView)(const zorvex::core::aabbox3d<float>& box) = nullptr;
    int (*findSplineIndex)(const char* name) = nullptr;
    void (*drawLoadingScreen)(bool animate) = nullptr;
};

// The hooks in force (one set for the process; the game installs its own).
PhysHooks& GetPhysHooks();
