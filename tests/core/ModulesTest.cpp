// LoadLibraryA, GetProcAddress and FreeLibrary: one handle per library, references counted,
// a library unloaded with its last reference unless the process was linked with it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "win/modules.h"
#include "win/win32.h"

namespace {

bool ProcessHolds(const char* path) {
    void* held = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (held) dlclose(held);
    return held != nullptr;
}

TEST(Modules, ALibraryLoadedByNameLastsUntilItsLastReference) {
    win::modules::MapLibraryName("probe.dll", MODULE_PROBE_PATH);
    ASSERT_FALSE(ProcessHolds(MODULE_PROBE_PATH));
    const HMODULE first = LoadLibraryA("PROBE.DLL");
    ASSERT_TRUE(first);
    EXPECT_EQ(LoadLibraryA("Probe.dll"), first);
    EXPECT_EQ(win::modules::LoadedLibraryReferences(), 2);
    using Probe = int (*)();
    const auto probe = reinterpret_cast<Probe>(GetProcAddress(first, "ProbeAnswer"));
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe(), 42);

    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_TRUE(ProcessHolds(MODULE_PROBE_PATH));
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_FALSE(ProcessHolds(MODULE_PROBE_PATH));
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(GetProcAddress(first, "ProbeAnswer"), nullptr);

    // Loaded again, it is a new module with a handle of its own, and what is looked up in it
    // is found where the library is now.
    const HMODULE again = LoadLibraryA("probe.dll");
    ASSERT_TRUE(again);
    EXPECT_NE(again, first);
    for (int time = 0; time < 2; ++time) {
        const auto answer = reinterpret_cast<Probe>(GetProcAddress(again, "ProbeAnswer"));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer(), 42);
        EXPECT_EQ(GetProcAddress(again, "NoSuchProcedure"), nullptr);
    }
    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_FALSE(ProcessHolds(MODULE_PROBE_PATH));
    win::modules::ResetLibraryNames();
}

// A library the process was linked with stays loaded whatever the references: a later load
// finds it in the table, under the same handle.
TEST(Modules, ALibraryTheProcessWasLinkedWithStays) {
    const HMODULE first = LoadLibraryA("libc.so.6");
    ASSERT_TRUE(first);
    EXPECT_TRUE(GetProcAddress(first, "strlen"));
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_FALSE(FreeLibrary(first));  // no reference left to give back
    EXPECT_EQ(win::modules::LoadedLibraryReferences(), 0);
    const HMODULE again = LoadLibraryA("libc.so.6");
    EXPECT_EQ(again, first);
    EXPECT_TRUE(GetProcAddress(again, "strlen"));
    EXPECT_TRUE(FreeLibrary(again));
}

TEST(Modules, WhatCannotBeLoadedAnswersNothing) {
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
    EXPECT_EQ(LoadLibraryA("no-such-library-anywhere.so"), nullptr);
    EXPECT_EQ(GetProcAddress(HMODULE(12345), "strlen"), nullptr);
    EXPECT_FALSE(FreeLibrary(HMODULE(12345)));
    EXPECT_EQ(win::modules::LoadedLibraryReferences(), 0);
}

}  // namespace
