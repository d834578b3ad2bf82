// LoadLibraryA, GetProcAddress and FreeLibrary over the dynamic loader. A system library
// name maps to the shared library that stands in for it.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>

#include "Core.h"
#include "modules.h"

namespace {

struct Loaded {
    void* library;
    int references;
};

struct ModuleTable {
    std::map<std::string, std::string> names;
    std::map<std::uint32_t, Loaded> loaded;
    std::uint32_t next = 2;  // 1 is the executable itself
};

std::map<std::string, std::string> BuiltInNames() { return {{"RASAPI32.DLL", "librasapi32.so"}}; }

ModuleTable& table() {
    static ModuleTable t{BuiltInNames(), {}, 2};
    return t;
}

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

std::filesystem::path ExecutableDirectory() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : exe.parent_path();
}

void* Open(const std::string& path) {
    if (path.find('/') == std::string::npos) {
        const auto beside = ExecutableDirectory() / path;
        if (std::filesystem::exists(beside))
            if (void* library = dlopen(beside.c_str(), RTLD_NOW)) return library;
    }
    return dlopen(path.c_str(), RTLD_NOW);
}

}  // namespace

namespace win::modules {

void MapLibraryName(const std::string& name, const std::string& path) { table().names[Upper(name)] = path; }
void ResetLibraryNames() { table().names = BuiltInNames(); }

int LoadedLibraryReferences() {
    int total = 0;
    for (const auto& [handle, loaded] : table().loaded) total += loaded.references;
    return total;
}

}  // namespace win::modules

HMODULE LoadLibraryA(LPCSTR fileName) {
    if (!fileName) return nullptr;
    auto& t = table();
    const auto mapped = t.names.find(Upper(fileName));
    void* library = Open(mapped != t.names.end() ? mapped->second : fileName);
    if (!library) return nullptr;
    // The same library answers the same handle, one more reference each time.
    for (auto& [handle, loaded] : t.loaded)
        if (loaded.library == library) {
            ++loaded.references;
            return HMODULE(handle);
        }
    const HMODULE module(t.next++);
    t.loaded.emplace(module.value, Loaded{library, 1});
    return module;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    const auto it = table().loaded.find(module.value);
    if (it == table().loaded.end() || !procName) return nullptr;
    return reinterpret_cast<FARPROC>(dlsym(it->second.library, procName));
}

BOOL FreeLibrary(HMODULE module) {
    auto& loaded = table().loaded;
    const auto it = loaded.find(module.value);
    if (it == loaded.end()) return FALSE;
    dlclose(it->second.library);
    if (--it->second.references == 0) loaded.erase(it);
    return TRUE;
}

HMODULE GetModuleHandleA(LPCSTR moduleName) { return moduleName ? HMODULE(nullptr) : HMODULE(1); }
