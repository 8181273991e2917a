#pragma once
// A loadable module of this program's (a shared object built with it, such
// as the web views' or the movie decoder's), open while the object lives:
// its one exported entry, a C function taking nothing, hands out the
// module's table of calls. The file is unloaded when the object goes.
#include <memory>
#include <string>

namespace platform {

namespace detail {

// Loads the file at path, every symbol bound at once and none shared with
// the program; null, with the reason in error, when it cannot be loaded.
void* OpenModuleFile(const std::string& path, const std::string& name, std::string& error);
// The module's exported function of that name; null without one.
void* ModuleEntry(void* handle, const char* entry);
// Says why a module was refused as not one of this program's, and unloads it.
void RefuseModuleFile(void* handle, const std::string& path, const std::string& name, std::string& error);
void CloseModuleFile(void* handle);

} // namespace detail

template <class Calls>
class LoadedModule {
public:
    // Null, with the reason in error, for a file that cannot be loaded (it
    // is missing, is no shared object, or one of its libraries is missing),
    // and for one that is not of this program's: it has no such entry, its
    // entry hands out nothing, or `complete` finds a call of the table
    // missing. `name` names the module in the reasons ("the web view's
    // module").
    static std::unique_ptr<LoadedModule> Load(const std::string& path, const char* entry, const std::string& name,
                                              bool (*complete)(const Calls& calls), std::string& error) {
        void* handle = detail::OpenModuleFile(path, name, error);
        if (!handle) return nullptr;
        using Entry = const Calls* (*)();
        const auto found = reinterpret_cast<Entry>(detail::ModuleEntry(handle, entry));
        const Calls* calls = found ? found() : nullptr;
        if (!calls || !complete(*calls)) {
            detail::RefuseModuleFile(handle, path, name, error);
            return nullptr;
        }
        return std::unique_ptr<LoadedModule>(new LoadedModule(handle, calls));
    }

    ~LoadedModule() { detail::CloseModuleFile(m_handle); }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    const Calls& calls() const { return *m_calls; }

private:
    LoadedModule(void* handle, const Calls* calls) : m_handle(handle), m_calls(calls) {}

    void* m_handle;
    const Calls* m_calls;
};

} // namespace platform
