// LoadLibraryA, GetProcAddress and FreeLibrary over the dynamic loader. A system library
// name maps to the shared library that stands in for it.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "HandleTable.h"
#include "win/modules.h"
#include "win/win32.h"

namespace {

struct Loaded {
    void* library;
    int references;
    std::string path;  // as it was asked for, once the name was mapped
    // The process was linked with it: the loader holds it for the process's life, and so
    // does the table, whose later loads are then a look-up.
    bool resident;
    // What was found in it, by name: the library stays where it is while it is held, so the
    // loader's symbol tables are searched once for each name (a sampling run asks every second).
    std::vector<std::pair<std::string, FARPROC>> found;
};

std::map<std::string, std::string> BuiltInNames() { return {{"RASAPI32.DLL", "librasapi32.so"}}; }

struct ModuleTable {
    std::map<std::string, std::string> names = BuiltInNames();
    win::core::HandleTable<HMODULE, Loaded> loaded{2};  // 1 is the executable itself
    // The name asked for last, as it was written, and the path it maps to: a sampling run
    // asks for the same library by the same name every second. Forgotten when names change.
    std::optional<std::string> lastAsked;
    std::string lastPath;

    const std::string& PathOf(const char* fileName);
};

ModuleTable& table() {
    static ModuleTable t;
    return t;
}

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

const std::string& ModuleTable::PathOf(const char* fileName) {
    if (lastAsked && *lastAsked == fileName) return lastPath;
    const auto mapped = names.find(Upper(fileName));
    lastPath = mapped != names.end() ? mapped->second : fileName;
    lastAsked = fileName;
    return lastPath;
}

std::filesystem::path ExecutableDirectory() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : exe.parent_path();
}

// A name without a folder is looked for beside the executable first.
std::string Beside(const std::string& path) {
    if (path.find('/') != std::string::npos) return path;
    const auto beside = ExecutableDirectory() / path;
    return std::filesystem::exists(beside) ? beside.string() : path;
}

void* Open(const std::string& path) {
    const std::string first = Beside(path);
    if (void* library = dlopen(first.c_str(), RTLD_NOW)) return library;
    return first != path ? dlopen(path.c_str(), RTLD_NOW) : nullptr;
}

// The library that path would open, if the process holds it already (it was linked with it).
void* Held(const std::string& path) { return dlopen(Beside(path).c_str(), RTLD_NOW | RTLD_NOLOAD); }

}  // namespace

namespace win::modules {

void MapLibraryName(const std::string& name, const std::string& path) {
    table().names[Upper(name)] = path;
    table().lastAsked.reset();
}
void ResetLibraryNames() {
    table().names = BuiltInNames();
    table().lastAsked.reset();
}

int LoadedLibraryReferences() {
    int total = 0;
    table().loaded.ForEach([&](HMODULE, const Loaded& loaded) { total += loaded.references; });
    return total;
}

}  // namespace win::modules

HMODULE LoadLibraryA(LPCSTR fileName) {
    if (!fileName) return nullptr;
    auto& t = table();
    const std::string& path = t.PathOf(fileName);
    // A library loaded already is found in the table, without going to the file system:
    // the same library answers the same handle, one more reference each time.
    HMODULE same{};
    t.loaded.ForEach([&](HMODULE handle, Loaded& loaded) {
        if (loaded.path == path && !same) {
            ++loaded.references;
            same = handle;
        }
    });
    if (same) return same;
    void* library = Held(path);
    const bool resident = library != nullptr;
    if (!resident) library = Open(path);
    if (!library) return nullptr;
    // The same library by another path: the loader already holds it once for its handle.
    t.loaded.ForEach([&](HMODULE handle, Loaded& loaded) {
        if (loaded.library == library && !same) {
            ++loaded.references;
            same = handle;
        }
    });
    if (same) {
        dlclose(library);
        return same;
    }
    const HMODULE module = t.loaded.Add(Loaded{library, 1, path, resident, {}});
    if (!module) dlclose(library);
    return module;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    Loaded* loaded = table().loaded.Find(module);
    if (!loaded || !procName) return nullptr;
    for (const auto& [name, address] : loaded->found)
        if (name == procName) return address;
    const auto address = reinterpret_cast<FARPROC>(dlsym(loaded->library, procName));
    if (address) loaded->found.emplace_back(procName, address);
    return address;
}

BOOL FreeLibrary(HMODULE module) {
    Loaded* loaded = table().loaded.Find(module);
    if (!loaded || loaded->references == 0) return FALSE;
    // The loader holds each library once, for its handle, until its last reference goes.
    if (--loaded->references == 0 && !loaded->resident) {
        dlclose(loaded->library);
        table().loaded.Remove(module);
    }
    return TRUE;
}

HMODULE GetModuleHandleA(LPCSTR moduleName) { return moduleName ? HMODULE(nullptr) : HMODULE(1); }
