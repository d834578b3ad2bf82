// Handles of one kind (windows, icons, modules, ...): 32-bit numbers handed out counting
// up and never handed out twice, so a handle kept after its object has gone names nothing
// rather than something else.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace win::core {

template <class HandleType, class Entry>
class HandleTable {
public:
    explicit HandleTable(std::uint32_t first = 1) : next_(first) {}

    // A new entry under a new handle; the null handle once every number has been used.
    HandleType Add(Entry entry) {
        if (next_ == 0) return HandleType(nullptr);
        const HandleType handle(next_++);
        // Handles only grow, so the newest goes last and the table stays in order.
        values_.push_back(handle.value);
        entries_.push_back(std::make_unique<Entry>(std::move(entry)));
        return handle;
    }

    // Entries stay where they are while others come and go. Looked up many times a second,
    // mostly the same again (a message and the procedures it passes through) or the next (a
    // dialog's controls, in the order they were made): those two are tried before a search.
    [[gnu::always_inline]] Entry* Find(HandleType handle) {
        std::size_t at = found_;
        if (!Holds(at, handle.value)) {
            // A dialog and its controls in turn, as its data exchange looks them up: the one
            // found before the last is tried too.
            if (Holds(at + 1, handle.value)) ++at;
            else if (Holds(foundBefore_, handle.value)) at = foundBefore_;
            else at = Position(handle.value);
            if (at == values_.size()) return nullptr;
            foundBefore_ = found_;
            found_ = at;
        }
        return entries_[at].get();
    }

    bool Remove(HandleType handle) {
        const std::size_t at = Position(handle.value);
        if (at == values_.size()) return false;
        values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(at));
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
        return true;
    }

    std::size_t Size() const { return values_.size(); }

    // In the order the entries were added.
    template <class Visit>
    void ForEach(Visit visit) {
        for (std::size_t i = 0; i < values_.size(); ++i) visit(HandleType(values_[i]), *entries_[i]);
    }

private:
    [[gnu::always_inline]] bool Holds(std::size_t at, std::uint32_t value) const { return at < values_.size() && values_[at] == value; }

    // Where the handle's entry is; the size when it has none. Handles differ by at least as
    // much as their places, so an entry is no further from the first than its handle is: it
    // is there when none made before it has gone (a window's controls, made together), and
    // else somewhere before.
    std::size_t Position(std::uint32_t value) const {
        if (values_.empty() || value < values_.front()) return values_.size();
        const std::size_t furthest = std::min<std::size_t>(value - values_.front(), values_.size() - 1);
        if (values_[furthest] == value) return furthest;
        const auto end = values_.begin() + static_cast<std::ptrdiff_t>(furthest);
        const auto it = std::lower_bound(values_.begin(), end, value);
        return it != end && *it == value ? static_cast<std::size_t>(it - values_.begin()) : values_.size();
    }

    // The handles in order, apart from their entries, so that a search reads only numbers.
    std::vector<std::uint32_t> values_;
    std::vector<std::unique_ptr<Entry>> entries_;  // each where it was made, for as long as it lives
    std::size_t found_ = 0;        // where the last look-up found its entry
    std::size_t foundBefore_ = 0;  // where the one before found another
    std::uint32_t next_;
};

}  // namespace win::core
