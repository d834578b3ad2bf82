#include "tui/TuiDisplay.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <csignal>
#include <cstring>

#include "text/Cp1251.h"
#include "win/signals.h"

namespace tuidriver {

namespace {

constexpr int kCloseBoxWidth = 3;  // "[x]" at the right of the caption
constexpr int kMenuBorder = 1;
constexpr char kEllipsis[] = "\x85";  // … in the code page

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }
// The right and bottom edges are outside, so two rectangles that share an edge never both hold the
// same cell.
bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// The message's lines, wrapped at word boundaries to `width` cells.
std::vector<std::string> Wrap(const std::string& text, int width) {
    // One byte of Windows-1251 is one cell, so lengths here are widths. The search for a space may
    // land on index `width` itself: "ab cd ef" at width 5 is cut at index 5 into "ab cd" and "ef".
    // A word longer than the width, or a line whose only space in reach is its first character, is
    // cut hard at the width. A width of 0 or less breaks at newlines only, and an empty text still
    // gives one empty line.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        while (width > 0 && static_cast<int>(line.size()) > width) {
            std::size_t cut = line.rfind(' ', static_cast<std::size_t>(width));
            if (cut == std::string::npos || cut == 0) cut = static_cast<std::size_t>(width);
            lines.push_back(line.substr(0, cut));
            // The space at the cut is dropped; after a hard cut inside a word there is none, and
            // nothing may be lost.
            line.erase(0, line[cut] == ' ' ? cut + 1 : cut);
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// A system icon, as the terminal can show it.
std::string IconWord(WORD icon) {
    switch (icon) {
    case IDI_ASTERISK: return "(i)";
    case IDI_HAND: return "(X)";
    // Other icons give an empty string, which draws nothing.
    default: return {};
    }
}

// Group frames are drawn over the fields, whose margins may reach them; labels over both,
// and buttons last.
constexpr int kPasses = 4;
int PassOf(const win::WindowView& v) {
    switch (v.kind) {
    case win::WindowKind::Edit: return 0;
    case win::WindowKind::Static: return 2;
    case win::WindowKind::Button: return (v.style & BS_TYPEMASK) == BS_GROUPBOX ? 1 : 3;
    case win::WindowKind::Dialog: return 3;
    }
    return 3;
}

bool HasCloseBox(const win::WindowView& window) { return (window.style & WS_SYSMENU) != 0; }
int CaptionEnd(const win::WindowView& window, const RECT& frame) {
    return frame.right - 1 - (HasCloseBox(window) ? kCloseBoxWidth + 1 : 0);
}

bool SamePlace(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
Area AreaOf(const RECT& r) { return Area{r.left, r.top, r.right, r.bottom}; }
RECT ClientToScreen(const Box& box, const RECT& r) {
    return RECT{box.client.left + r.left, box.client.top + r.top, box.client.left + r.right, box.client.top + r.bottom};
}

// Whether two views of a window draw the same cells, its place aside.
bool ShowsAlike(const win::WindowView& a, const win::WindowView& b) {
    return a.text == b.text && a.style == b.style && a.visible == b.visible && a.enabled == b.enabled &&
           a.checked == b.checked && a.focused == b.focused && a.active == b.active;
}

bool IsEditable(const win::WindowView& v) { return v.kind == win::WindowKind::Edit && !(v.style & ES_READONLY); }
DWORD ButtonType(const win::WindowView& v) { return v.style & BS_TYPEMASK; }
bool IsGroupBox(const win::WindowView& v) { return v.kind == win::WindowKind::Button && ButtonType(v) == BS_GROUPBOX; }
bool IsRadio(const win::WindowView& v) { return v.kind == win::WindowKind::Button && ButtonType(v) == BS_AUTORADIOBUTTON; }
bool IsCheck(const win::WindowView& v) { return v.kind == win::WindowKind::Button && ButtonType(v) == BS_AUTOCHECKBOX; }
bool TakesClicks(const win::WindowView& v) {
    return v.visible && (v.kind == win::WindowKind::Edit || (v.kind == win::WindowKind::Button && !IsGroupBox(v)));
}

// The key as the dialog manager knows it, for the keys it may take (Space aside, which is
// typed where the control keeps characters); 0 for any other.
UINT VirtualKeyOf(Key::Kind kind) {
    switch (kind) {
    case Key::Tab:
    case Key::BackTab: return VK_TAB;
    case Key::Enter: return VK_RETURN;
    case Key::Escape: return VK_ESCAPE;
    case Key::Left: return VK_LEFT;
    case Key::Up: return VK_UP;
    case Key::Right: return VK_RIGHT;
    case Key::Down: return VK_DOWN;
    default: return 0;
    }
}

// What a key types, in the code page: a character it lacks is '?'.
char TypedByte(const Key& key) {
    if (key.kind == Key::Backspace) return '\b';
    const auto byte = text::ByteFor(key.ch);
    return static_cast<char>(byte ? *byte : '?');
}

// The core's view of a window, as the driver takes every one: a password edit's text wiped in
// place, its length kept, which is all its stars need. Else each view let go of leaves the
// password in freed memory or on the stack, long after its dialog has gone.
std::optional<win::WindowView> ViewOf(HWND hwnd) {
    auto view = win::Describe(hwnd);
    if (view && view->kind == win::WindowKind::Edit && (view->style & ES_PASSWORD))
        explicit_bzero(view->text.data(), view->text.size());
    return view;
}

}  // namespace

// The width and height arguments count only without a terminal; with one, its own size is taken
// here and again at each redraw.
TuiDisplay::TuiDisplay(std::unique_ptr<Terminal> terminal, int width, int height) : terminal_(std::move(terminal)) {
    if (terminal_) screen_.Resize(terminal_->Width(), terminal_->Height());
    else screen_.Resize(width, height);
}

TuiDisplay::~TuiDisplay() = default;

// The dialog font of a terminal: every character a cell wide and a line tall. Four
// horizontal dialog units make a cell and eight vertical ones a line.
POINT TuiDisplay::DialogBaseUnits(const char*, int) { return POINT{1, 1}; }

// Measures with the same Wrap that draws the text, so a size computed here fits what appears
// later. "ab cd ef" at a wrap width of 5 gives 5 cells by 2 lines.
POINT TuiDisplay::TextExtent(const char*, int, const std::string& cp1251, int wrapWidth) {
    const auto lines = Wrap(cp1251, wrapWidth);
    int widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, static_cast<int>(line.size()));
    return POINT{widest, static_cast<int>(lines.size())};
}

// The size is that of the last redraw or of construction; a terminal resized since then shows here
// only after the next Render.
RECT TuiDisplay::WorkArea() { return RECT{0, 0, screen_.Width(), screen_.Height()}; }

void TuiDisplay::WindowChanged(HWND hwnd, win::Change change) {
    dirty_ = true;
    // Windows and controls that come, go, move, or are shown or hidden: laid out anew.
    switch (change) {
    case win::Change::Created:
    case win::Change::Destroyed:
    case win::Change::Shown:
    case win::Change::Moved:
    case win::Change::Iconic:
    case win::Change::Active: relayout_ = true; return;
    case win::Change::Text:
    case win::Change::Limit:
    case win::Change::Enabled:
    case win::Change::Checked:
    case win::Change::Focus:
    case win::Change::Icon:
    case win::Change::Painted: break;
    }
    for (WindowLayout& layout : layouts_) {
        if (layout.Window().hwnd == hwnd) {
            layout.windowStale = true;
            return;
        }
        if (PlacedControl* control = layout.Find(hwnd)) {
            control->stale = true;
            return;
        }
    }
    // A window not shown, or a control of one: the screen shows nothing of it.
}

std::optional<win::WindowView> TuiDisplay::AskView(HWND hwnd) {
    ++viewsAsked_;
    return ViewOf(hwnd);
}

std::vector<HWND> TuiDisplay::StackingOrder() const {
    std::vector<HWND> order;
    for (HWND hwnd : win::StackingOrder())
        if (const auto view = ViewOf(hwnd); view && view->visible && !view->iconic) order.push_back(hwnd);
    return order;
}

std::optional<Box> TuiDisplay::BoxOf(HWND topLevel) const {
    const auto view = ViewOf(topLevel);
    if (!view || view->parent) return std::nullopt;
    return BoxFor(*view, screen_.Width(), screen_.Height());
}

RECT TuiDisplay::ScreenRect(HWND hwnd) const {
    const auto view = ViewOf(hwnd);
    if (!view) return {};
    if (!view->parent) {
        const auto box = BoxOf(hwnd);
        return box ? box->client : RECT{};
    }
    const RECT parent = ScreenRect(view->parent);
    return RECT{parent.left + view->rect.left, parent.top + view->rect.top, parent.left + view->rect.right,
                parent.top + view->rect.bottom};
}

HWND TuiDisplay::FocusedControl() const {
    const HWND focus = win::FocusedWindow();
    const auto view = ViewOf(focus);
    return view && view->parent && view->parent == win::ActiveWindow() ? focus : HWND(nullptr);
}

// Draws a control, and keeps which cells it reached and where the focus shows in it.
void TuiDisplay::DrawControl(PlacedControl& control, const WindowLayout& layout) {
    screen_.StartReach();
    control.cursor.reset();
    control.changed = false;
    if (control.view.visible) {
        switch (control.view.kind) {
        case win::WindowKind::Static: DrawStatic(control, layout); break;
        case win::WindowKind::Edit: DrawEdit(control, layout); break;
        case win::WindowKind::Button: DrawButton(control, layout); break;
        case win::WindowKind::Dialog: break;
        }
    }
    control.reach = screen_.Reach();
}

void TuiDisplay::DrawStatic(PlacedControl& control, const WindowLayout& layout) {
    const win::WindowView& v = control.view;
    const Box& box = layout.Frame();
    const int left = box.client.left + v.rect.left, top = box.client.top + v.rect.top;
    const int width = Width(v.rect), height = Height(v.rect);
    const int clip = box.client.right;
    const std::uint8_t dim = v.enabled ? kPlain : kDim;
    if ((v.style & SS_TYPEMASK) == SS_ICON) {
        screen_.PutCp1251(left, top, IconWord(win::SystemIconOf(v)), static_cast<std::uint8_t>(dim | kBold), clip);
        return;
    }
    const std::string text = (v.style & SS_NOPREFIX) ? v.text : win::WithoutPrefixes(v.text);
    if (height > 1) {
        const auto lines = Wrap(text, width);
        for (int i = 0; i < static_cast<int>(lines.size()) && i < height; ++i)
            screen_.PutCp1251(left, top + i, lines[static_cast<std::size_t>(i)], dim, clip);
        return;
    }
    // A label of one line keeps to the cells between its neighbours on its row, a space
    // from each: a text longer than its rectangle (the terminal's cells are coarser than
    // a font) moves left into free cells, and never runs into the field after it.
    const auto [from, to] = layout.LabelSpan(control, static_cast<int>(text.size()));
    screen_.PutCp1251(box.client.left + from, top, text, dim, std::min(box.client.left + to, clip));
}

void TuiDisplay::DrawEdit(PlacedControl& control, const WindowLayout& layout) {
    const win::WindowView& v = control.view;
    const Box& box = layout.Frame();
    const int left = box.client.left + v.rect.left, width = Width(v.rect);
    const std::uint8_t dim = v.enabled ? kPlain : kDim;
    const int row = box.client.top + control.row;
    const bool editable = IsEditable(v);
    const int inner = std::max(width - 2, 0);
    std::string shown = (v.style & ES_PASSWORD) ? std::string(v.text.size(), '*') : v.text;
    // Scrolled so the caret, at the end, stays in the field while it has the focus.
    if (v.focused && static_cast<int>(shown.size()) >= inner && inner > 0)
        shown = shown.substr(shown.size() - static_cast<std::size_t>(inner - 1));
    const auto field = static_cast<std::uint8_t>((editable ? kUnderline : kPlain) | dim);
    screen_.Put(left, row, editable ? U'[' : U' ', dim);
    screen_.Fill(left + 1, row, inner, U' ', field);
    screen_.Put(left + width - 1, row, editable ? U']' : U' ', dim);
    // A figure longer than the inner cells takes the field's free margins; one longer still
    // ends in an ellipsis rather than pass for a smaller figure.
    const auto [from, to] = layout.FieldSpan(control, static_cast<int>(shown.size()));
    if (!editable && !(v.style & ES_PASSWORD) && static_cast<int>(shown.size()) > to - from && to > from)
        shown = shown.substr(0, static_cast<std::size_t>(to - from - 1)) + kEllipsis;
    screen_.PutCp1251(box.client.left + from, row, shown, field, box.client.left + to);
    if (v.focused) control.cursor = std::make_pair(left + 1 + std::min(static_cast<int>(shown.size()), std::max(inner - 1, 0)), row);
}

void TuiDisplay::DrawButton(PlacedControl& control, const WindowLayout& layout) {
    const win::WindowView& v = control.view;
    const Box& box = layout.Frame();
    const int left = box.client.left + v.rect.left, top = box.client.top + v.rect.top;
    const int width = Width(v.rect), height = Height(v.rect);
    const int clip = box.client.right;
    const std::uint8_t dim = v.enabled ? kPlain : kDim;
    if (IsGroupBox(v)) {
        screen_.Frame(left, top, width, height, dim);
        const std::string title = win::WithoutPrefixes(v.text);
        if (!title.empty()) screen_.PutCp1251(left + 1, top, title, dim, left + width - 1);
        return;
    }
    const std::uint8_t focus = v.focused ? kReverse : kPlain;
    const int row = box.client.top + control.row;
    const std::string label = win::WithoutPrefixes(v.text);
    if (IsCheck(v) || IsRadio(v)) {
        const char32_t open = IsRadio(v) ? U'(' : U'[', close = IsRadio(v) ? U')' : U']';
        const char32_t mark = v.checked ? (IsRadio(v) ? U'•' : U'x') : U' ';
        screen_.Put(left, row, open, static_cast<std::uint8_t>(dim | focus));
        screen_.Put(left + 1, row, mark, static_cast<std::uint8_t>(dim | focus));
        screen_.Put(left + 2, row, close, static_cast<std::uint8_t>(dim | focus));
        screen_.PutCp1251(left + 4, row, label, dim, clip);
        if (v.focused) control.cursor = std::make_pair(left + 1, row);
    } else {
        const bool isDefault = ButtonType(v) == BS_DEFPUSHBUTTON;
        const auto attr = static_cast<std::uint8_t>(dim | focus | (isDefault ? kBold : kPlain));
        screen_.Fill(left, row, width, U' ', attr);
        screen_.Put(left, row, isDefault ? U'<' : U'[', attr);
        screen_.Put(left + width - 1, row, isDefault ? U'>' : U']', attr);
        const int inner = std::max(width - 2, 0);
        const int at = left + 1 + std::max((inner - static_cast<int>(label.size())) / 2, 0);
        screen_.PutCp1251(at, row, label, attr, left + 1 + inner);
        if (v.focused) control.cursor = std::make_pair(at, row);
    }
}

// The frame, its caption and its close box, over a blank client area.
void TuiDisplay::DrawFrame(const WindowLayout& layout) {
    const win::WindowView& view = layout.Window();
    const RECT& f = layout.Frame().frame;
    for (int y = f.top; y < f.bottom; ++y) screen_.Fill(f.left, y, Width(f), U' ');
    const bool active = view.active;
    screen_.Frame(f.left, f.top, Width(f), Height(f), active ? kBold : kPlain);
    if (!view.text.empty()) {
        screen_.Put(f.left + 1, f.top, U' ', active ? kBold : kPlain);
        const int n = screen_.PutCp1251(f.left + 2, f.top, view.text, active ? kBold : kPlain, CaptionEnd(view, f) - 1);
        screen_.Put(f.left + 2 + n, f.top, U' ', active ? kBold : kPlain);
    }
    if (HasCloseBox(view)) {
        const int at = f.right - 1 - kCloseBoxWidth;
        screen_.Put(at, f.top, U'[');
        screen_.Put(at + 1, f.top, U'x');
        screen_.Put(at + 2, f.top, U']');
    }
}

// The whole window, and where clicks on it land.
void TuiDisplay::DrawWindow(WindowLayout& layout) {
    DrawFrame(layout);
    const RECT& f = layout.Frame().frame;
    if (HasCloseBox(layout.Window())) {
        const int at = f.right - 1 - kCloseBoxWidth;
        hits_.push_back({RECT{at, f.top, at + kCloseBoxWidth, f.top + 1}, layout.Window().hwnd, true});
    }
    for (int pass = 0; pass < kPasses; ++pass)
        for (PlacedControl& control : layout.Controls()) {
            if (PassOf(control.view) != pass) continue;
            DrawControl(control, layout);
            if (TakesClicks(control.view)) hits_.push_back({ClientToScreen(layout.Frame(), control.view.rect), control.view.hwnd, false});
        }
}

void TuiDisplay::DrawMenu() {
    if (!menu_) return;
    int width = 4;
    for (const auto& item : menu_->view.items) width = std::max(width, static_cast<int>(win::WithoutPrefixes(item.text).size()) + 4);
    const int height = static_cast<int>(menu_->view.items.size()) + 2 * kMenuBorder;
    const int left = std::clamp<int>(menu_->view.at.x, 0, std::max(screen_.Width() - width, 0));
    const int top = std::clamp<int>(menu_->view.at.y, 0, std::max(screen_.Height() - height, 0));
    menu_->rect = RECT{left, top, left + width, top + height};
    menuCursor_.reset();
    for (int y = top; y < top + height; ++y) screen_.Fill(left, y, width, U' ');
    screen_.Frame(left, top, width, height, kBold);
    for (std::size_t i = 0; i < menu_->view.items.size(); ++i) {
        const auto& item = menu_->view.items[i];
        const int y = top + 1 + static_cast<int>(i);
        if (item.separator) {
            screen_.Fill(left + 1, y, width - 2, U'─');
            continue;
        }
        std::uint8_t attr = item.isDefault ? kBold : kPlain;
        if (i == menu_->selected) {
            attr |= kReverse;
            menuCursor_ = std::make_pair(left + 2, y);
        }
        screen_.Fill(left + 1, y, width - 2, U' ', attr);
        screen_.PutCp1251(left + 2, y, win::WithoutPrefixes(item.text), attr, left + width - 1);
    }
}

// The focus shows in the control that has it, or in the open menu's chosen item.
void TuiDisplay::FindCursor() {
    cursor_.reset();
    for (const WindowLayout& layout : layouts_)
        for (const PlacedControl& control : layout.Controls())
            if (control.cursor) cursor_ = control.cursor;
    if (menu_ && menuCursor_) cursor_ = menuCursor_;
}

const Screen& TuiDisplay::Render() {
    if (!dirty_) return screen_;
    dirty_ = false;
    ++renderings_;
    const bool resized = terminal_ && (terminal_->Width() != screen_.Width() || terminal_->Height() != screen_.Height());
    const auto menu = menu_ ? std::make_optional(std::make_pair(menu_->view.menu, menu_->selected)) : std::nullopt;
    const bool menuChanged = menu != renderedMenu_;
    renderedMenu_ = menu;
    if (relayout_ || resized || menuChanged || tooSmall_ || !RenderChanged()) RenderWhole();
    return screen_;
}

// Every window laid out anew and drawn whole, bottom first.
void TuiDisplay::RenderWhole() {
    relayout_ = false;
    tooSmall_ = false;
    if (terminal_) screen_.Resize(terminal_->Width(), terminal_->Height());
    else screen_.Clear();
    unshown_ = Area{0, 0, screen_.Width(), screen_.Height()};
    hits_.clear();
    layouts_.clear();
    for (HWND hwnd : win::StackingOrder()) {
        const auto view = AskView(hwnd);
        if (!view || !view->visible || view->iconic || view->parent) continue;
        std::vector<win::WindowView> controls;
        for (HWND child : win::Children(hwnd))
            if (auto control = AskView(child)) controls.push_back(std::move(*control));
        WindowLayout& layout = layouts_.emplace_back(*view, std::move(controls), screen_.Width(), screen_.Height());
        const RECT& frame = layout.Frame().frame;
        if (frame.left < 0 || frame.top < 0) {
            // Drawn cut off, the window would show half its controls and no frame: say so.
            screen_.Clear();
            hits_.clear();
            layouts_.clear();
            tooSmall_ = true;
            cursor_.reset();
            const std::string message = "Мало места: окну нужно "_cp + std::to_string(Width(frame)) + "x" +
                                        std::to_string(Height(frame)) + ", в терминале "_cp +
                                        std::to_string(screen_.Width()) + "x" + std::to_string(screen_.Height());
            const auto lines = Wrap(message, std::max(screen_.Width(), 1));
            for (std::size_t i = 0; i < lines.size(); ++i) screen_.PutCp1251(0, static_cast<int>(i), lines[i]);
            return;
        }
        DrawWindow(layout);
    }
    DrawMenu();
    FindCursor();
}

// Takes again the views the core reported changes to; answers false when the windows must
// be laid out anew. A control whose view shows nothing new is not drawn again.
bool TuiDisplay::TakeChangedViews() {
    for (WindowLayout& layout : layouts_) {
        if (layout.windowStale) {
            layout.windowStale = false;
            const auto view = AskView(layout.Window().hwnd);
            if (!view || !ShowsAlike(*view, layout.Window())) return false;
        }
        for (PlacedControl& control : layout.Controls()) {
            if (!control.stale) continue;
            control.stale = false;
            auto view = AskView(control.view.hwnd);
            assert(!view || view->parent == layout.Window().hwnd);
            if (!view || view->visible != control.view.visible || !SamePlace(view->rect, control.view.rect)) return false;
            control.changed = control.changed || !ShowsAlike(*view, control.view);
            control.view = std::move(*view);
        }
        layout.MarkLabelsOfChangedFigures();
    }
    return true;
}

// Draws again the controls whose views changed, with what lies under and over them, and
// nothing else; answers false when the windows must be laid out anew.
bool TuiDisplay::RenderChanged() {
    if (!TakeChangedViews()) return false;
    std::vector<Area> areas;
    for (WindowLayout& layout : layouts_)
        for (PlacedControl& control : layout.Controls()) {
            if (!control.changed) continue;
            // Drawn where it is clipped away, for where it reaches now.
            const Area before = control.reach;
            screen_.ClipTo(Area{});
            DrawControl(control, layout);
            areas.push_back(before.Joined(control.reach));
        }
    screen_.Unclip();
    for (const Area& area : areas) Redraw(area);
    FindCursor();
    return true;
}

// The screen within `area` as a whole rendering draws it: each window that reaches it,
// bottom first, its frame and then the controls that reach it, and the menu over all.
void TuiDisplay::Redraw(const Area& area) {
    if (area.Empty()) return;
    unshown_ = unshown_.Joined(area);
    screen_.ClipTo(area);
    for (WindowLayout& layout : layouts_) {
        if (!AreaOf(layout.Frame().frame).Meets(area)) continue;
        DrawFrame(layout);
        for (int pass = 0; pass < kPasses; ++pass)
            for (PlacedControl& control : layout.Controls())
                if (PassOf(control.view) == pass && control.reach.Meets(area)) DrawControl(control, layout);
    }
    if (menu_ && AreaOf(menu_->rect).Meets(area)) DrawMenu();
    screen_.Unclip();
}

void TuiDisplay::Present() {
    if (!dirty_ && shownValid_) return;
    Render();
    if (!terminal_) return;
    const bool sameSize = shownValid_ && shown_.Width() == screen_.Width() && shown_.Height() == screen_.Height();
    if (!sameSize) {
        cellsSent_ += static_cast<std::uint64_t>(screen_.Width()) * static_cast<std::uint64_t>(screen_.Height());
        terminal_->Show(screen_, nullptr, Area{0, 0, screen_.Width(), screen_.Height()}, cursor_);
    } else {
        // Only cells rendered since it was shown can differ from what the terminal shows.
        const Area area = unshown_;
        unshown_ = {};
        std::uint64_t differ = 0;
        for (int y = std::max(area.top, 0); y < std::min(area.bottom, screen_.Height()); ++y)
            for (int x = std::max(area.left, 0); x < std::min(area.right, screen_.Width()); ++x)
                if (!(screen_.At(x, y) == shown_.At(x, y))) ++differ;
        // A tick that set a field to the text it had leaves the terminal alone.
        if (differ == 0 && cursor_ == shownCursor_) return;
        cellsSent_ += differ;
        terminal_->Show(screen_, &shown_, area, cursor_);
    }
    shown_ = screen_;
    shownCursor_ = cursor_;
    shownValid_ = true;
    unshown_ = {};
}

void TuiDisplay::Wait(std::optional<std::uint64_t> deadline) {
    for (;;) {
        while (!typedWhileBusy_.empty()) {
            PressTypedWhileBusy();
            if (win::InputPending()) return;
        }
        // One key at a time, each handled before the next is read: a key typed ahead goes to
        // the control the keys before it left the focus on, as on the desktop.
        if (terminal_) {
            while (const auto key = terminal_->NextKey()) {
                Press(*key);
                if (win::InputPending()) return;
            }
            // With its terminal gone no one sees the program and no key can end it: it ends as
            // the terminal's hang-up ends it, also when SIGHUP is ignored (nohup).
            if (terminal_->Gone()) win::EndAsOnSignal(SIGHUP);
        }
        if (win::InputPending()) return;
        Present();
        if (!terminal_) return;
        int timeout = -1;
        if (deadline) {
            const std::uint64_t now = TickMilliseconds();
            if (now >= *deadline) return;
            timeout = static_cast<int>(std::min<std::uint64_t>(*deadline - now, INT_MAX));
        }
        terminal_->WaitForKey(timeout);
    }
}

void TuiDisplay::ShowMenu(const win::MenuView& view) {
    menu_ = Menu{view, 0, {}};
    while (menu_->selected < view.items.size() && view.items[menu_->selected].separator) ++menu_->selected;
    dirty_ = true;
    relayout_ = true;  // another menu may open where one was
}

void TuiDisplay::CloseMenu(HMENU menu) {
    // Only the menu named is closed; a close that comes for an earlier menu leaves the one now
    // open alone.
    if (menu_ && menu_->view.menu == menu) {
        menu_.reset();
        dirty_ = true;
    }
}

std::optional<HMENU> TuiDisplay::OpenMenu() const {
    if (!menu_) return std::nullopt;
    return menu_->view.menu;
}

// The place of the last click outside a menu; keys and clicks in an open menu do not move it.
POINT TuiDisplay::CursorPosition() { return pointer_; }

void TuiDisplay::PressInMenu(const Key& key) {
    auto& items = menu_->view.items;
    // Moves past separators and wraps round at both ends. The item count is added before the
    // remainder so that a step of -1 never goes below zero: from item 0 of 3, (0 + 3 + 2) % 3
    // gives 2. The loop makes at most one full round, so it ends even when every item is a
    // separator.
    const auto step = [&](int by) {
        if (items.empty()) return;
        std::size_t i = menu_->selected;
        for (std::size_t n = 0; n < items.size(); ++n) {
            i = (i + items.size() + static_cast<std::size_t>(by + static_cast<int>(items.size()))) % items.size();
            if (!items[i].separator) break;
        }
        menu_->selected = i;
        dirty_ = true;
    };
    // Copied out because the menu is dropped before the core hears of the choice.
    const HMENU handle = menu_->view.menu;
    switch (key.kind) {
    case Key::Up:
    case Key::BackTab: step(-1); return;
    case Key::Down:
    case Key::Tab: step(1); return;
    case Key::Enter:
    case Key::Char:
        // A space chooses as Enter does; other characters are ignored and the menu stays open.
        if (key.kind == Key::Char && key.ch != U' ') return;
        if (menu_->selected < items.size() && !items[menu_->selected].separator) {
            const UINT command = items[menu_->selected].command;
            // Dropped before the call, so a menu that the command itself opens is not closed again
            // here.
            menu_.reset();
            dirty_ = true;
            win::input::MenuChosen(handle, command);
        }
        return;
    case Key::Escape:
    case Key::CloseBox:
        menu_.reset();
        dirty_ = true;
        win::input::MenuDismissed(handle);
        return;
    case Key::Click: {
        const RECT r = menu_->rect;
        const int index = key.y - r.top - 1;
        menu_.reset();
        dirty_ = true;
        if (Inside(r, key.x, key.y) && index >= 0 && index < static_cast<int>(items.size()) &&
            !items[static_cast<std::size_t>(index)].separator) {
            win::input::MenuChosen(handle, items[static_cast<std::size_t>(index)].command);
        } else {
            win::input::MenuDismissed(handle);
        }
        return;
    }
    default: return;
    }
}

// The top-level window shown at a cell, if any.
HWND TuiDisplay::WindowAt(int x, int y) const {
    const auto order = StackingOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (const auto box = BoxOf(*it); box && Inside(box->frame, x, y)) return *it;
    return nullptr;
}

// A click in the window shown at the cell, or in `typedIn`, the window it was shown in
// when the click came while the thread was blocked.
void TuiDisplay::ClickAt(int x, int y, HWND typedIn) {
    pointer_ = POINT{x, y};
    const HWND window = typedIn ? typedIn : WindowAt(x, y);
    if (!window) return;
    if (win::BlockingModal(window)) {
        win::input::Activate(window);
        return;
    }
    if (window != win::ActiveWindow()) win::input::Activate(window);
    for (auto it = hits_.rbegin(); it != hits_.rend(); ++it) {
        if (!Inside(it->rect, x, y)) continue;
        if (it->closeBox) {
            if (it->hwnd == window) win::input::CloseBox(window);
            return;
        }
        const auto v = ViewOf(it->hwnd);
        if (!v || v->parent != window) continue;
        // Every control a click reaches can take the focus, tab stop or not (a radio button
        // after the first of its group has none): it gets it, as on the desktop.
        if (!v->focused) win::input::Focus(it->hwnd);
        if (v->kind == win::WindowKind::Button) win::input::Click(it->hwnd);
        return;
    }
}

void TuiDisplay::Press(const Key& key) {
    // A new size, or a screen something else wrote over: every cell is sent again.
    if (key.kind == Key::Resize || key.kind == Key::Repaint) {
        dirty_ = true;
        shownValid_ = false;
        return;
    }
    if (menu_) return PressInMenu(key);
    if (key.kind == Key::Click) return ClickAt(key.x, key.y);
    HWND window = win::ActiveWindow();
    if (!window) {
        const auto order = StackingOrder();
        if (order.empty()) return;
        window = order.back();
    }
    PressIn(window, FocusedControl(), key);
}

// A key pressed in a top-level window, with the focus on `focus` (none: the window itself).
void TuiDisplay::PressIn(HWND window, HWND focus, const Key& key) {
    const HWND target = focus ? focus : window;
    if (key.kind == Key::CloseBox) {
        win::input::CloseBox(window);
    } else if (const UINT virtualKey = VirtualKeyOf(key.kind)) {
        win::input::Key(target, virtualKey, key.kind == Key::BackTab);
    } else if (focus && win::KeysKeptBy(focus).characters) {
        // The core decides what the edit keeps (its limit, digits only); the field then shows
        // the core's text.
        win::input::Type(focus, TypedByte(key));
    } else if (key.kind == Key::Char && key.ch == U' ') {
        win::input::Key(target, VK_SPACE);
    }
}

void TuiDisplay::SetBusy(bool busy) {
    if (busy) {
        if (busy_) return;
        // Shown as the block begins (a button pressed, a field typed into): nothing is drawn
        // until it ends.
        Present();
        busy_ = Busy{win::ActiveWindow(), FocusedControl()};
        return;
    }
    if (!busy_) return;
    const Busy was = *busy_;
    busy_.reset();
    if (!terminal_) return;
    // Read now, before the program goes on (a failed dial's box comes up next): the windows
    // are still those the keys were typed at.
    while (const auto key = terminal_->NextKey()) {
        const HWND window = key->kind == Key::Click ? WindowAt(key->x, key->y) : was.window;
        typedWhileBusy_.push_back({*key, window, window == was.window ? was.focus : HWND(nullptr)});
    }
}

// The first key typed while the thread was blocked. Once the last is pressed, the window the
// program made active as the block ended (a failed dial's box) is active again, as the
// desktop gives the activation to a window that came up once the keys before it are in.
void TuiDisplay::PressTypedWhileBusy() {
    if (!activeAfterBusy_) activeAfterBusy_ = win::ActiveWindow();
    const TypedWhileBusy typed = typedWhileBusy_.front();
    typedWhileBusy_.pop_front();
    PressTyped(typed);
    if (!typedWhileBusy_.empty()) return;
    const HWND cameUp = *activeAfterBusy_;
    activeAfterBusy_.reset();
    if (const auto view = ViewOf(cameUp); view && view->visible && cameUp != typed.window) win::input::Activate(cameUp);
}

// A key typed while the thread was blocked, in the window it was typed in: with the focus
// that window had then while another window is active (the keys before it changed nothing
// there), as any key once that window is active again. Keys typed into a window that has
// gone go with it.
void TuiDisplay::PressTyped(const TypedWhileBusy& typed) {
    switch (typed.key.kind) {
    case Key::Resize:
    case Key::Repaint: return Press(typed.key);
    case Key::Click:
        if (typed.window) ClickAt(typed.key.x, typed.key.y, typed.window);
        return;
    default: break;
    }
    if (menu_ || !typed.window || typed.window == win::ActiveWindow()) return Press(typed.key);
    const auto window = ViewOf(typed.window);
    if (!window || !window->visible) return;
    const auto focus = ViewOf(typed.focus);
    PressIn(typed.window, focus && focus->parent == typed.window ? typed.focus : HWND(nullptr), typed.key);
}

}  // namespace tuidriver
