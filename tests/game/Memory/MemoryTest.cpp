#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <unistd.h>

#include "Memory/Memory.h"

namespace {

TEST(MemoryHooks, ZorvexFreeAcceptsNull)
{
  ZorvexFree(nullptr);
  QanFree(nullptr);
}

} // namespace
