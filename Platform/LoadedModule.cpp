/*
 * Wraps the dynamic linker's calls for a module: open it, look up an entry, then either close or
 * refuse it, with failures worded into the caller's error string.
 */
#include "platform/LoadedModule.h"

#include <dlfcn.h>

namespace platform::detail {

void* OpenModuleFile(const std::string& path, const std::string& name, std::string& error) {
    // RTLD_NOW resolves undefined symbols here, so a missing one fails this call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error = name + " could not be loaded from " + path + ": " + (why ? why : "unknown");
        return nullptr;
    }
    return handle;
}

void* ModuleEntry(void* handle, const char* entry) { return dlsym(handle, entry); }

void RefuseModuleFile(void* handle, const std::string& path, const std::string& name, std::string& error) {
    dlclose(handle);
    error = name + " " + path + " is not one of this program's";
}

void CloseModuleFile(void* handle) { dlclose(handle); }

} // namespace platform::detail
