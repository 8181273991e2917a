#pragma once
// The table of calls of the small modules the module loader's tests load
// (TestModule.cpp, built three ways in CMakeLists.txt).

struct TestModuleCalls {
    int (*answer)();
    int (*twice)(int value);
};

#define DRIVON_TEST_MODULE_ENTRY "drivon_test_module"
