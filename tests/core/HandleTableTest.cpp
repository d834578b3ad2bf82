// The table behind every kind of handle, against a plain map doing the same: look-ups in
// runs and out of them, in turn with another, entries going from before, at and after the
// last one found.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "win/core/HandleTable.h"
#include "win/win32.h"

namespace {

TEST(HandleTable, FindsWhatAMapFindsWhateverComesAndGoes) {
    win::core::HandleTable<HWND, int> table;
    std::map<std::uint32_t, int> model;
    std::vector<int*> addresses;  // an entry stays where it was made
    std::mt19937 random(20261216);
    std::uint32_t made = 0;
    for (int step = 0; step < 20000; ++step) {
        const int what = static_cast<int>(random() % 10);
        if (what < 3 || model.empty()) {
            const HWND hwnd = table.Add(step);
            ASSERT_EQ(hwnd.value, ++made);  // counting up, never twice
            model.emplace(hwnd.value, step);
        } else if (what < 5) {
            auto it = model.begin();
            std::advance(it, random() % model.size());
            EXPECT_TRUE(table.Remove(HWND(it->first)));
            EXPECT_FALSE(table.Remove(HWND(it->first)));
            model.erase(it);
        } else {
            // A run from somewhere, as a dialog's controls are looked up, and one out of it;
            // or, half the time, each of them in turn with the one before the run, as a
            // dialog's data exchange looks up the dialog and then a control.
            const std::uint32_t from = 1 + random() % (made + 1);
            const bool withTheOneBefore = random() % 2 == 0;
            std::vector<std::uint32_t> asked;
            for (std::uint32_t value = from; value < from + 4; ++value) {
                if (withTheOneBefore) asked.push_back(from - 1);
                asked.push_back(value);
            }
            for (const std::uint32_t value : asked) {
                const int* found = table.Find(HWND(value));
                const auto it = model.find(value);
                ASSERT_EQ(found != nullptr, it != model.end()) << value;
                if (found) {
                    EXPECT_EQ(*found, it->second);
                }
            }
        }
    }
    EXPECT_EQ(table.Size(), model.size());
    std::vector<std::uint32_t> order;
    table.ForEach([&](HWND hwnd, int& entry) {
        order.push_back(hwnd.value);
        EXPECT_EQ(entry, model.at(hwnd.value));
        addresses.push_back(&entry);
    });
    std::vector<std::uint32_t> expected;
    expected.reserve(model.size());
    for (const auto& [value, entry] : model) expected.push_back(value);
    EXPECT_EQ(order, expected);  // in the order they were added
    // Entries do not move while others come and go.
    for (int i = 0; i < 100; ++i) table.Add(-i);
    if (!expected.empty()) {
        table.Remove(HWND(expected.front()));
        for (std::size_t i = 1; i < expected.size(); ++i) EXPECT_EQ(table.Find(HWND(expected[i])), addresses[i]);
    }
    EXPECT_EQ(table.Find(HWND(nullptr)), nullptr);
}

}  // namespace
