// Interning 100,000 distinct names into the shared-string pool, against the
// same names inserted into a plain std::unordered_set of std::string.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "zorvex/core/SSharedString.h"

namespace {

constexpr int kNameCount = 100000;

const std::vector<std::string>& names()
{
  static const std::vector<std::string> list = [] {
    std::vector<std::string> result;
    result.reserve(kNameCount);
    char text[48];
    for (int i = 0; i < kNameCount; ++i)
    {
      std::snprintf(text, sizeof text, "material/param_%d_diffuse", i);
      result.emplace_back(text);
    }
    return result;
  }();
  return list;
}

void BM_SharedStringIntern(benchmark::State& state)
{
  const auto& list = names();
  for (auto _ : state)
  {
    std::vector<zorvex::core::SSharedString> handles;
    handles.reserve(list.size());
    for (const std::string& name : list)
      handles.emplace_back(name.c_str());
    // Second pass: every name is found in the pool.
    for (const std::string& name : list)
      benchmark::DoNotOptimize(zorvex::core::SSharedString(name.c_str(), false));
    benchmark::DoNotOptimize(handles.data());
  }
  state.SetItemsProcessed(state.iterations() * kNameCount * 2);
}
BENCHMARK(BM_SharedStringIntern)->Unit(benchmark::kMillisecond);

// Reference: the standard library's hash set of strings, same work.
void BM_StdUnorderedSetReference(benchmark::State& state)
{
  const auto& list = names();
  for (auto _ : state)
  {
    std::unordered_set<std::string> set;
    for (const std::string& name : list)
      set.insert(name);
    for (const std::string& name : list)
      benchmark::DoNotOptimize(set.find(name));
    benchmark::DoNotOptimize(set.size());
  }
  state.SetItemsProcessed(state.iterations() * kNameCount * 2);
}
BENCHMARK(BM_StdUnorderedSetReference)->Unit(benchmark::kMillisecond);

} // namespace

