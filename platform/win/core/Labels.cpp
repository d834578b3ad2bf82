// What a window is to someone who hears rather than sees it: the role of a top-level
// window, the text beside an edit that names it, and the group box around a control.
// Dialog templates tie no label to its field, so they are paired by where they lie.
#include <limits>

#include "Core.h"

namespace win::core {

namespace {

bool IsGroupBox(const Window& w) { return w.kind == WindowKind::Button && (w.style & BS_TYPEMASK) == BS_GROUPBOX; }
bool IsCheckBox(const Window& w) { return w.kind == WindowKind::Button && (w.style & BS_TYPEMASK) == BS_AUTOCHECKBOX; }

// Text a sighted reader takes as the caption of what lies beside or below it.
bool CanLabel(const Window& w) { return w.kind == WindowKind::Static || IsCheckBox(w); }

bool OverlapsHorizontally(const RECT& a, const RECT& b) { return a.left < b.right && b.left < a.right; }

// The visible controls of the field's window, group boxes left out: they frame, they do not sit beside.
template <class F>
void ForEachSibling(const Window& field, F&& f) {
    const Window* parent = Find(field.parent);
    if (!parent) return;
    for (HWND hwnd : parent->children) {
        const Window* w = Find(hwnd);
        if (w && w != &field && (w->style & WS_VISIBLE) && !IsGroupBox(*w)) f(*w);
    }
}

}  // namespace

WindowRole RoleOf(const Window& w) {
    if (w.parent) return WindowRole::None;
    if (w.dialog && w.dialog->messageBox) return WindowRole::Alert;
    return w.owner ? WindowRole::Dialog : WindowRole::Frame;
}

// The static text to the left on the same line, the nearest one; else the control just
// above, when it is a static text or a check box (whose sentence the field goes on).
HWND LabelOf(HWND field) {
    const Window* f = Find(field);
    if (!f || f->kind != WindowKind::Edit) return nullptr;
    const RECT& at = f->rect;
    const LONG middle = (at.top + at.bottom) / 2;

    const Window* left = nullptr;
    ForEachSibling(*f, [&](const Window& w) {
        const RECT& r = w.rect;
        const LONG centre = (r.top + r.bottom) / 2;
        if (w.kind != WindowKind::Static || (r.left + r.right) / 2 >= at.left || centre < at.top || centre >= at.bottom)
            return;
        if (!left || r.right > left->rect.right) left = &w;
    });
    if (left) return left->hwnd;

    const Window* above = nullptr;
    ForEachSibling(*f, [&](const Window& w) {
        const RECT& r = w.rect;
        if (r.bottom > middle || (r.top + r.bottom) / 2 >= at.top || !OverlapsHorizontally(r, at)) return;
        if (!above || r.bottom > above->rect.bottom) above = &w;
    });
    return above && CanLabel(*above) ? above->hwnd : HWND(nullptr);
}

// The smallest group box of the control's window that holds it wholly.
HWND GroupBoxOf(HWND control) {
    const Window* c = Find(control);
    const Window* parent = c ? Find(c->parent) : nullptr;
    if (!parent || IsGroupBox(*c)) return nullptr;
    const RECT& at = c->rect;
    HWND found{};
    long long smallest = std::numeric_limits<long long>::max();
    for (HWND hwnd : parent->children) {
        const Window* g = Find(hwnd);
        if (!g || !IsGroupBox(*g)) continue;
        const RECT& r = g->rect;
        if (at.left < r.left || at.top < r.top || at.right > r.right || at.bottom > r.bottom) continue;
        const long long area = static_cast<long long>(r.right - r.left) * (r.bottom - r.top);
        if (area < smallest) {
            smallest = area;
            found = hwnd;
        }
    }
    return found;
}

}  // namespace win::core
