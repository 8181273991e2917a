/*
 * Ends the process on a failed assertion, copies names onto the C heap and holds the single set of
 * hooks.
 */
#include "Physics/Collisions/PhysDefines.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

void PhysAssertFail(const char* condition, const char* function, const char* file, int line)
{
    std::fprintf(stderr, "Assertion failed: %s, function %s, file %s, line %d\n", condition, function, file, line);
    std::fflush(stderr);
    std::abort();
}

char* strdup_(const char* text)
{
    if (!text || !*text)
        return nullptr;
    const std::size_t size = std::strlen(text) + 1;
    char* dst = static_cast<char*>(std::malloc(size));
    PHYS_ASSERT(dst);
    std::memcpy(dst, text, size);
    return dst;
}

PhysHooks& GetPhysHooks()
{
    // Created on the first call, so it is ready even for code that runs before main.
    static PhysHooks hooks;
    return hooks;
}
