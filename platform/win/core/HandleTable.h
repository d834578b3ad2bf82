// Handles of one kind (windows, icons, modules, ...): 32-bit numbers handed out counting
// up and never handed out twice, so a handle kept after its object has gone names nothing
// rather than something else.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

namespace win::core {

template <class HandleType, class Entry>
class HandleTable {
public:
    explicit HandleTable(std::uint32_t first = 1) : next_(first) {}

    // A new entry under a new handle; the null handle once every number has been used.
    HandleType Add(Entry entry) {
        if (next_ == 0) return HandleType(nullptr);
        const HandleType handle(next_++);
        entries_.emplace(handle.value, std::move(entry));
        return handle;
    }

    // Entries stay where they are while others come and go.
    Entry* Find(HandleType handle) {
        const auto it = entries_.find(handle.value);
        return it == entries_.end() ? nullptr : &it->second;
    }

    bool Remove(HandleType handle) { return entries_.erase(handle.value) > 0; }

    std::size_t Size() const { return entries_.size(); }

    // In the order the entries were added.
    template <class Visit>
    void ForEach(Visit visit) {
        for (auto& [value, entry] : entries_) visit(HandleType(value), entry);
    }

private:
    std::map<std::uint32_t, Entry> entries_;
    std::uint32_t next_;
};

}  // namespace win::core
