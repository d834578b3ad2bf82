#include "tui/WindowLayout.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace tuidriver {

namespace {

int Height(const RECT& r) { return r.bottom - r.top; }

bool IsGroupBox(const win::WindowView& v) {
    return v.kind == win::WindowKind::Button && (v.style & BS_TYPEMASK) == BS_GROUPBOX;
}

// A field that only shows a figure: it takes the cells of its figure, and its blank rest
// may hold the end of a label too long for its own rectangle.
bool ShowsFigure(const win::WindowView& v) {
    return v.kind == win::WindowKind::Edit && (v.style & ES_READONLY) && !(v.style & ES_PASSWORD);
}

bool IsOneLineLabel(const win::WindowView& v) {
    return v.visible && v.kind == win::WindowKind::Static && (v.style & SS_TYPEMASK) != SS_ICON && Height(v.rect) <= 1;
}

}  // namespace

Box BoxFor(const win::WindowView& window, int screenWidth, int screenHeight) {
    const int width = window.rect.right - window.rect.left, height = Height(window.rect);
    const int frameWidth = width + 2, frameHeight = height + 2;
    const int left = (screenWidth - frameWidth) / 2, top = (screenHeight - frameHeight) / 2;
    return Box{.client = RECT{left + 1, top + 1, left + 1 + width, top + 1 + height},
               .frame = RECT{left, top, left + frameWidth, top + frameHeight}};
}

WindowLayout::WindowLayout(const win::WindowView& window, std::vector<win::WindowView> controls, int screenWidth,
                           int screenHeight)
    : window_(window), box_(BoxFor(window, screenWidth, screenHeight)) {
    controls_.reserve(controls.size());
    for (auto& view : controls) {
        assert(view.parent == window.hwnd);
        PlacedControl& control = controls_.emplace_back();
        control.view = std::move(view);
    }
    for (PlacedControl& control : controls_) control.row = RowOf(control.view);
    for (PlacedControl& control : controls_)
        if (IsOneLineLabel(control.view)) PlaceLabel(control);
    for (PlacedControl& control : controls_)
        if (control.view.visible && ShowsFigure(control.view)) PlaceFigure(control);
}

PlacedControl* WindowLayout::Find(HWND hwnd) {
    for (PlacedControl& control : controls_)
        if (control.view.hwnd == hwnd) return &control;
    return nullptr;
}

// A control taller than a line shows its one line where the template lines it up: on the
// row of the text the core pairs with it, when that lies beside it; else, a field, on the
// row of the nearest text beside it, in a sentence it stands in ("below [ ] KB in [ ]");
// else on its last line, unless a group box's edge runs there.
int WindowLayout::RowOf(const win::WindowView& control) const {
    const RECT& r = control.rect;
    if (Height(r) <= 1) return r.top;
    const int last = r.bottom - 1;
    const auto beside = [&](const win::WindowView& s) {
        return s.visible && Height(s.rect) == 1 && s.rect.top >= r.top && s.rect.top <= last &&
               (s.rect.right <= r.left || s.rect.left >= r.right);
    };
    if (control.label) {
        for (const PlacedControl& s : controls_)
            if (s.view.hwnd == control.label && beside(s.view)) return s.view.rect.top;
    }
    const PlacedControl* nearest = nullptr;
    int nearestGap = 0;
    for (const PlacedControl& s : controls_) {
        if (control.kind != win::WindowKind::Edit) break;
        if (!beside(s.view) || !IsOneLineLabel(s.view)) continue;
        const int gap = s.view.rect.left >= r.right ? s.view.rect.left - r.right : r.left - s.view.rect.right;
        if (!nearest || gap < nearestGap) {
            nearest = &s;
            nearestGap = gap;
        }
    }
    if (nearest) return nearest->view.rect.top;
    for (const PlacedControl& s : controls_) {
        if (!s.view.visible || !IsGroupBox(s.view)) continue;
        const bool edge = s.view.rect.top == last || s.view.rect.bottom - 1 == last;
        if (edge && s.view.rect.left < r.right && s.view.rect.right > r.left) return r.top;
    }
    return last;
}

// What lies beside a one-line label on its row: group frames' sides, the fields drawn on
// that row and the other labels there.
void WindowLayout::PlaceLabel(PlacedControl& label) {
    const RECT& at = label.view.rect;
    const int row = at.top;
    int before = std::numeric_limits<int>::min() / 2;
    int after = std::numeric_limits<int>::max() / 2;
    const auto taken = [&](int column) {
        if (column < at.left) before = std::max(before, column);
        else if (column >= at.left + 1) after = std::min(after, column);
    };
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        const PlacedControl& s = controls_[i];
        const RECT& r = s.view.rect;
        if (!s.view.visible || &s == &label || row < r.top || row >= r.bottom) continue;
        if (IsGroupBox(s.view)) {
            taken(r.left);  // its frame's sides
            taken(r.right - 1);
            continue;
        }
        if (s.view.kind == win::WindowKind::Static && Height(r) == 1 && r.top != row) continue;
        if (s.view.kind == win::WindowKind::Edit && s.row != row) continue;
        if (r.right <= at.left) {
            if (ShowsFigure(s.view)) label.figuresBefore.push_back(i);
            else before = std::max(before, static_cast<int>(r.right - 1));
        } else if (r.left > at.left) {
            after = std::min(after, static_cast<int>(r.left));
        }
    }
    label.takenBefore = before;
    label.takenAfter = after;
}

// From its rectangle's left, or further left when the text would reach the next control,
// and never past a space after what lies before it.
std::pair<int, int> WindowLayout::LabelSpan(const PlacedControl& label, int length) const {
    int before = label.takenBefore;
    for (const std::size_t i : label.figuresBefore) {
        assert(i < controls_.size());
        const win::WindowView& figure = controls_[i].view;
        before = std::max(before, std::min(static_cast<int>(figure.rect.left + figure.text.size() + 1),
                                           static_cast<int>(figure.rect.right - 1)));
    }
    const int end = label.takenAfter;  // the field's own first cell is its margin
    int from = label.view.rect.left;
    if (from + length > end) from = std::max(end - length, before + 3);
    return {from, std::max(end, from)};
}

// Whether something other than `figure` is drawn at `column` of `row`: a control whose line
// is there, a group frame's side when `sides` counts, a frame's edge along the row. The
// labels ending at the figure are left to FieldSpan, which knows where their text ends.
bool WindowLayout::Taken(const PlacedControl& figure, int row, int column, bool sides) const {
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        const PlacedControl& s = controls_[i];
        const RECT& r = s.view.rect;
        if (!s.view.visible || &s == &figure || row < r.top || row >= r.bottom) continue;
        if (std::find(figure.labelsBefore.begin(), figure.labelsBefore.end(), i) != figure.labelsBefore.end()) continue;
        if (column < r.left || column >= r.right) continue;
        if (IsGroupBox(s.view)) {
            if (row == r.top || row == r.bottom - 1 || (sides && (column == r.left || column == r.right - 1))) return true;
            continue;
        }
        if (s.view.kind == win::WindowKind::Static && Height(r) > 1) return true;
        if (s.row == row) return true;
    }
    return false;
}

// A margin is the figure's when nothing is drawn on it and a space stays between the figure
// and what lies beyond it; a frame's side beyond it may touch it.
void WindowLayout::PlaceFigure(PlacedControl& figure) {
    const RECT& r = figure.view.rect;
    const int row = figure.row;
    if (r.right - r.left < 2) return;
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        const PlacedControl& s = controls_[i];
        if (IsOneLineLabel(s.view) && s.view.rect.top == row && s.takenAfter == r.left) figure.labelsBefore.push_back(i);
    }
    figure.rightMarginFree = !Taken(figure, row, r.right - 1, true) && !Taken(figure, row, r.right, false);
    figure.leftMarginFree = !Taken(figure, row, r.left, true) && !Taken(figure, row, r.left - 1, false);
}

// Where a one-line label's text ends (the first cell after it), in client cells.
int WindowLayout::LabelEnd(const PlacedControl& label) const {
    const win::WindowView& v = label.view;
    const int length = static_cast<int>(((v.style & SS_NOPREFIX) ? v.text : win::WithoutPrefixes(v.text)).size());
    const auto [from, to] = LabelSpan(label, length);
    return std::min(from + length, to);
}

std::pair<int, int> WindowLayout::FieldSpan(const PlacedControl& field, int length) const {
    const RECT& r = field.view.rect;
    const int left = static_cast<int>(r.left), right = static_cast<int>(r.right);
    int from = left + 1, to = std::max(right - 1, from);
    if (length > to - from && field.rightMarginFree) to = right;
    if (length > to - from && field.leftMarginFree &&
        std::all_of(field.labelsBefore.begin(), field.labelsBefore.end(),
                    [&](std::size_t i) { return LabelEnd(controls_[i]) < left; }))
        from = left;
    return {from, to};
}

void WindowLayout::MarkLabelsOfChangedFigures() {
    for (PlacedControl& label : controls_)
        for (const std::size_t i : label.figuresBefore)
            if (controls_[i].changed) label.changed = true;
    for (PlacedControl& figure : controls_)
        for (const std::size_t i : figure.labelsBefore)
            if (controls_[i].changed) figure.changed = true;
}

}  // namespace tuidriver
