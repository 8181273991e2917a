// A small loadable module for the module loader's tests. Built whole, with
// the table's second call missing (DRIVON_TEST_MODULE_INCOMPLETE), or with
// its entry under another name (DRIVON_TEST_MODULE_OTHER_ENTRY).
#include "TestModule.h"

namespace {

int Answer() { return 42; }
[[maybe_unused]] int Twice(int value) { return 2 * value; }

#ifdef DRIVON_TEST_MODULE_INCOMPLETE
const TestModuleCalls kCalls = {&Answer, nullptr};
#else
const TestModuleCalls kCalls = {&Answer, &Twice};
#endif

} // namespace

#ifdef DRIVON_TEST_MODULE_OTHER_ENTRY
extern "C" __attribute__((visibility("default"))) const TestModuleCalls* drivon_other_module() { return &kCalls; }
#else
extern "C" __attribute__((visibility("default"))) const TestModuleCalls* drivon_test_module() { return &kCalls; }
#endif
