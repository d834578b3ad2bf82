// LoadLibraryA, GetProcAddress and FreeLibrary over the dynamic loader. A system library
// name maps to the shared library that stands in for it.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>

#include "HandleTable.h"
#include "win/modules.h"
#include "win/win32.h"

namespace {

struct Loaded {
    void* library;
    int references;
};

std::map<std::string, std::string> BuiltInNames() { return {{"RASAPI32.DLL", "librasapi32.so"}}; }

struct ModuleTable {
    std::map<std::string, std::string> names = BuiltInNames();
    win::core::HandleTable<HMODULE, Loaded> loaded{2};  // 1 is the executable itself
};

ModuleTable& table() {
    static ModuleTable t;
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
    table().loaded.ForEach([&](HMODULE, const Loaded& loaded) { total += loaded.references; });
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
    HMODULE same{};
    t.loaded.ForEach([&](HMODULE handle, Loaded& loaded) {
        if (loaded.library == library && !same) {
            ++loaded.references;
            same = handle;
        }
    });
    if (same) return same;
    const HMODULE module = t.loaded.Add(Loaded{library, 1});
    if (!module) dlclose(library);
    return module;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    const Loaded* loaded = table().loaded.Find(module);
    if (!loaded || !procName) return nullptr;
    return reinterpret_cast<FARPROC>(dlsym(loaded->library, procName));
}

BOOL FreeLibrary(HMODULE module) {
    Loaded* loaded = table().loaded.Find(module);
    if (!loaded) return FALSE;
    dlclose(loaded->library);  // the loader counts every open, as the table does
    if (--loaded->references == 0) table().loaded.Remove(module);
    return TRUE;
}

HMODULE GetModuleHandleA(LPCSTR moduleName) { return moduleName ? HMODULE(nullptr) : HMODULE(1); }
