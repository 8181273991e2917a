#pragma once
// Base of the sound engine's classes: their objects are allocated through
// the engine's object hook and released through its free hook.

#include <cstddef>
#include <new>

#include "Memory/Memory.h"

struct QanAllocated {
    static void* operator new(std::size_t size) { return QanAlloc(size, 0); }
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* block) noexcept { QanFree(block); }
    static void operator delete(void*, void*) noexcept {}
};
