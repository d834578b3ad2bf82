// Read-only views of the core's state, for display drivers and tests.
#include "Core.h"
#include "win/signals.h"

using namespace win::core;

namespace win {

std::optional<WindowView> Describe(HWND hwnd) {
    const Window* w = Find(hwnd);
    if (!w) return std::nullopt;
    // A window without a dialog record reads its font fields from this default one, so the view
    // below needs no branch.
    const DialogRecord noDialog;
    const DialogRecord& dialog = w->dialog ? *w->dialog : noDialog;
    return WindowView{
        .hwnd = w->hwnd,
        .parent = w->parent,
        .owner = w->owner,
        .kind = w->kind,
        .id = w->id,
        .style = w->style,
        .exStyle = w->exStyle,
        .text = w->text,
        .rect = w->rect,
        .fontFace = dialog.fontFace,
        .pointSize = dialog.pointSize,
        .visible = (w->style & WS_VISIBLE) != 0,
        .enabled = (w->style & WS_DISABLED) == 0,
        .iconic = w->iconic,
        .checked = w->checked,
        .focused = state().focus == hwnd,
        .active = state().active == hwnd,
        .textLimit = w->textLimit,
        .bigIcon = w->bigIcon,
        .smallIcon = w->smallIcon,
        .paintedIcon = w->paintedIcon,
        .paintedIconAt = w->paintedIconAt,
        .role = RoleOf(*w),
        .label = LabelOf(hwnd),
        .groupBox = GroupBoxOf(hwnd),
    };
}

// The kind is tested first, so a stale handle or another control answers false without reaching
// EditAccepts.
bool EditWouldKeep(HWND edit, const std::string& cp1251) {
    const Window* w = Find(edit);
    return w && w->kind == WindowKind::Edit && EditAccepts(*w, cp1251);
}

bool HoldsText(HWND hwnd, std::string_view cp1251) {
    const Window* w = Find(hwnd);
    return w && w->text == cp1251;
}

std::string WithoutPrefixes(const std::string& cp1251) {
    std::string shown;
    shown.reserve(cp1251.size());
    for (std::size_t i = 0; i < cp1251.size(); ++i) {
        // Skips the ampersand and keeps what follows it, even another one: "&Save && E&xit" gives
        // "Save & Exit". A last "&" has nothing to mark and stays.
        if (cp1251[i] == '&' && i + 1 < cp1251.size()) ++i;
        shown += cp1251[i];
    }
    return shown;
}

// Reads back the "#number" text that MessageBoxA gives its icon control; 0 means no such icon.
WORD SystemIconOf(const WindowView& control) {
    if (control.kind != WindowKind::Static || (control.style & SS_TYPEMASK) != SS_ICON) return 0;
    if (control.text.size() < 2 || control.text[0] != '#') return 0;
    unsigned number = 0;
    for (char c : control.text.substr(1)) {
        // Testing the number before it grows keeps a long row of digits from wrapping round:
        // "655360" stops at its sixth digit, with 65536 read so far, while "70000" ends the loop
        // and fails the last check.
        if (c < '0' || c > '9' || number > 0xFFFF) return 0;
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    return number <= 0xFFFF ? static_cast<WORD>(number) : 0;
}

// Owned and hidden windows count too, as only the parent is looked at.
std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> result;
    state().windows.ForEach([&](HWND hwnd, const Window& w) {
        if (!w.parent) result.push_back(hwnd);
    });
    return result;
}

std::vector<HWND> Children(HWND hwnd) {
    const Window* w = Find(hwnd);
    return w ? w->children : std::vector<HWND>{};
}

// Paints and due timers are left out. A signal counts until TakeSignal turns it into the quit
// message.
bool InputPending() { return !state().queue.empty() || state().quitPosted || core::SignalPending(); }

Contents CurrentContents() {
    const State& s = state();
    return Contents{s.windows.Size(), s.timers.size(), s.queue.size(), MenuCount(), TrayIconCount(), s.quitPosted, IconCount()};
}

}  // namespace win
