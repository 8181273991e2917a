// The module loader over small modules built for it: a module of this
// program's hands out its calls and is unloaded with the loader; a missing
// file, a file that is no shared object, a module without the entry and one
// whose table lacks a call are refused, each with its reason, and unloaded.
#include "platform/LoadedModule.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include "TestModule.h"
#include "support/TestSupport.h"

namespace {

using TestModule = platform::LoadedModule<TestModuleCalls>;

bool HasEveryCall(const TestModuleCalls& calls) { return calls.answer && calls.twice; }

// Whether the file is loaded in the process now (it is not loaded by asking).
bool Loaded(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

std::unique_ptr<TestModule> Load(const std::string& path, std::string& error) {
    return TestModule::Load(path, DRIVON_TEST_MODULE_ENTRY, "the test module", &HasEveryCall, error);
}

TEST(LoadedModule, HandsOutItsCallsWhileItLivesAndIsUnloadedWithIt) {
    std::string error;
    std::unique_ptr<TestModule> module = Load(DRIVON_TEST_MODULE, error);
    ASSERT_NE(module, nullptr) << error;
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_EQ(module->calls().answer(), 42);
    EXPECT_EQ(module->calls().twice(21), 42);
    EXPECT_TRUE(Loaded(DRIVON_TEST_MODULE));
    module.reset();
    EXPECT_FALSE(Loaded(DRIVON_TEST_MODULE));
}

TEST(LoadedModule, RefusesFilesThatAreNotModulesOfThisProgram) {
    const testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFile(dir.file("not-a-module.so"), std::string("not a shared object")));
    const std::string notOurs = " is not one of this program's";
    struct Case {
        std::string path;
        std::string reason;
        bool systemReason;  // the system's reason follows
    } cases[] = {
        {dir.file("missing.so"), "the test module could not be loaded from " + dir.file("missing.so") + ": ", true},
        {dir.file("not-a-module.so"), "the test module could not be loaded from " + dir.file("not-a-module.so") + ": ",
         true},
        {DRIVON_TEST_MODULE_OTHER_ENTRY, "the test module " DRIVON_TEST_MODULE_OTHER_ENTRY + notOurs, false},
        {DRIVON_TEST_MODULE_INCOMPLETE, "the test module " DRIVON_TEST_MODULE_INCOMPLETE + notOurs, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_EQ(Load(c.path, error), nullptr);
        if (c.systemReason) {
            EXPECT_EQ(error.rfind(c.reason, 0), 0u) << error;
            EXPECT_GT(error.size(), c.reason.size()) << error;
        } else {
            EXPECT_EQ(error, c.reason);
        }
        EXPECT_FALSE(Loaded(c.path)) << "a refused module is unloaded";
    }
}

} // namespace
