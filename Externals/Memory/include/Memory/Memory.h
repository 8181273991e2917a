#pragma once
// The program's single allocation entry point and its release counterpart
// (declared with the engine's memory hints in "zorvex/core/memory.h"), and
// the sound engine's allocation hooks. Every block is zero-filled; a failed
// allocation prints "Out of memory:" and stops the process.

#include <cstddef>

#include "zorvex/core/memory.h"

// The sound engine's object allocation: ZorvexAlloc(size, 0).
void* QanAlloc(std::size_t size, int hint);
// The sound engine's raw buffers: ZorvexAlloc(size, 0).
void* QanAllocBuffer(std::size_t size);
// Tagged form used by the decoders; the tags are ignored.
void* QanAllocDebug(std::size_t size, const char* file, const char* function, int line);
// ZorvexFree(block); null does nothing.
void QanFree(void* block);

// Hands the C heap's free pages back to the system: called when much was
// released at once (a scene's unload), so that the freed space of one scene
// does not stay resident beside the next one's. Blocks in use stay.
void ReleaseFreeHeapPages();
