// A top-level window as the text driver lays it out, kept from one rendering to the next:
// its frame on the screen, the views of its controls (each taken again only when the core
// reports a change to it), the row each control's line is drawn on, and what decides the
// cells of each one-line label. Laid out anew only when windows or controls come, go,
// move, or are shown or hidden.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "tui/Screen.h"
#include "win/display.h"

namespace tuidriver {

// Where a top-level window lies on the screen: centred, a frame of one cell around its
// client area. In screen cells.
struct Box {
    RECT client;
    RECT frame;
};
Box BoxFor(const win::WindowView& window, int screenWidth, int screenHeight);

// One control as the driver draws it.
struct PlacedControl {
    win::WindowView view;
    int row = 0;  // the client row its line is drawn on
    // A one-line label keeps to the cells between its neighbours on its row: the last cell
    // taken on its left and the first on its right, by controls whose place alone decides
    // it; and the read-only fields on its left, whose figures' lengths decide it too.
    int takenBefore = 0, takenAfter = 0;
    std::vector<std::size_t> figuresBefore;
    // A read-only field's figure longer than its inner cells may take the field's blank
    // margins: each where nothing else is drawn, the left one also only while the labels
    // ending at it leave a space before it.
    bool rightMarginFree = false, leftMarginFree = false;
    std::vector<std::size_t> labelsBefore;
    Area reach;  // the screen cells it reached when it was last drawn
    std::optional<std::pair<int, int>> cursor;  // where the focus shows in it, if it has it
    bool stale = false;    // the core reported a change: its view is to be taken again
    bool changed = false;  // it waits to be drawn again
};

class WindowLayout {
public:
    // `controls`: the window's children in template order.
    WindowLayout(const win::WindowView& window, std::vector<win::WindowView> controls, int screenWidth, int screenHeight);

    const win::WindowView& Window() const { return window_; }
    // The core reported a change to the window itself: its view is to be taken again.
    bool windowStale = false;
    const Box& Frame() const { return box_; }
    std::vector<PlacedControl>& Controls() { return controls_; }
    const std::vector<PlacedControl>& Controls() const { return controls_; }
    PlacedControl* Find(HWND hwnd);

    // Where a one-line label of `length` cells goes on its row, in client cells.
    std::pair<int, int> LabelSpan(const PlacedControl& label, int length) const;
    // Where a field's text of `length` cells goes on its row, in client cells: its inner
    // cells, and for a figure longer than those its free margins too.
    std::pair<int, int> FieldSpan(const PlacedControl& field, int length) const;
    // Marks the labels whose cells move with a figure whose view changed, then the figures
    // whose margins a changed label may give or take.
    void MarkLabelsOfChangedFigures();

private:
    int RowOf(const win::WindowView& control) const;
    void PlaceLabel(PlacedControl& label);
    void PlaceFigure(PlacedControl& figure);
    // Whether the control drawn at `column` of `row` would meet a figure's text there.
    bool Taken(const PlacedControl& figure, int row, int column, bool sides) const;
    int LabelEnd(const PlacedControl& label) const;

    win::WindowView window_;
    Box box_;
    std::vector<PlacedControl> controls_;
};

}  // namespace tuidriver
