#include "tui/TuiDisplay.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstring>
#include <limits>

#include "text/Cp1251.h"
#include "win/signals.h"

namespace tuidriver {

namespace {

constexpr int kCloseBoxWidth = 3;  // "[x]" at the right of the caption
constexpr int kMenuBorder = 1;

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }
bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// The message's lines, wrapped at word boundaries to `width` cells.
std::vector<std::string> Wrap(const std::string& text, int width) {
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
    default: return {};
    }
}

bool IsEditable(const win::WindowView& v) { return v.kind == win::WindowKind::Edit && !(v.style & ES_READONLY); }
DWORD ButtonType(const win::WindowView& v) { return v.style & BS_TYPEMASK; }
bool IsGroupBox(const win::WindowView& v) { return v.kind == win::WindowKind::Button && ButtonType(v) == BS_GROUPBOX; }
bool IsRadio(const win::WindowView& v) { return v.kind == win::WindowKind::Button && ButtonType(v) == BS_AUTORADIOBUTTON; }
bool IsCheck(const win::WindowView& v) { return v.kind == win::WindowKind::Button && ButtonType(v) == BS_AUTOCHECKBOX; }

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

TuiDisplay::TuiDisplay(std::unique_ptr<Terminal> terminal, int width, int height) : terminal_(std::move(terminal)) {
    if (terminal_) screen_.Resize(terminal_->Width(), terminal_->Height());
    else screen_.Resize(width, height);
}

TuiDisplay::~TuiDisplay() = default;

// The dialog font of a terminal: every character a cell wide and a line tall. Four
// horizontal dialog units make a cell and eight vertical ones a line.
POINT TuiDisplay::DialogBaseUnits(const char*, int) { return POINT{1, 1}; }

POINT TuiDisplay::TextExtent(const char*, int, const std::string& cp1251, int wrapWidth) {
    const auto lines = Wrap(cp1251, wrapWidth);
    int widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, static_cast<int>(line.size()));
    return POINT{widest, static_cast<int>(lines.size())};
}

RECT TuiDisplay::WorkArea() { return RECT{0, 0, screen_.Width(), screen_.Height()}; }

void TuiDisplay::WindowChanged(HWND, win::Change) { dirty_ = true; }

std::vector<HWND> TuiDisplay::StackingOrder() const {
    std::vector<HWND> order;
    for (HWND hwnd : win::StackingOrder())
        if (const auto view = ViewOf(hwnd); view && view->visible && !view->iconic) order.push_back(hwnd);
    return order;
}

std::optional<TuiDisplay::Box> TuiDisplay::BoxOf(HWND topLevel) const {
    const auto view = ViewOf(topLevel);
    if (!view || view->parent) return std::nullopt;
    const POINT size{Width(view->rect), Height(view->rect)};
    const int frameWidth = size.x + 2, frameHeight = size.y + 2;
    const int left = (screen_.Width() - frameWidth) / 2, top = (screen_.Height() - frameHeight) / 2;
    Box box;
    box.frame = RECT{left, top, left + frameWidth, top + frameHeight};
    box.client = RECT{left + 1, top + 1, left + 1 + size.x, top + 1 + size.y};
    return box;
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

// A control taller than a line shows its one line beside its label, as the template lines
// them up; with no label beside it, on its last line unless a group box's edge runs there.
int TuiDisplay::TextRow(const win::WindowView& control) const {
    const RECT& r = control.rect;
    if (Height(r) <= 1) return r.top;
    const int last = r.bottom - 1;
    for (HWND sibling : win::Children(control.parent)) {
        const auto s = ViewOf(sibling);
        if (!s || !s->visible || s->kind != win::WindowKind::Static || Height(s->rect) != 1) continue;
        if (s->rect.top < r.top || s->rect.top > last) continue;
        const int gap = s->rect.right <= r.left ? r.left - s->rect.right : s->rect.left >= r.right ? s->rect.left - r.right : 0;
        if (gap <= 6) return s->rect.top;
    }
    for (HWND sibling : win::Children(control.parent)) {
        const auto s = ViewOf(sibling);
        if (!s || !s->visible || !IsGroupBox(*s)) continue;
        const bool edge = s->rect.top == last || s->rect.bottom - 1 == last;
        if (edge && s->rect.left < r.right && s->rect.right > r.left) return r.top;
    }
    return last;
}

// Where a label of `length` cells goes on its row, in its window's client cells: from its
// rectangle's left, or further left when the text would reach the next control, and never
// past a space before it.
std::pair<int, int> TuiDisplay::LabelSpan(const win::WindowView& label, int length) const {
    const int row = label.rect.top;
    int before = std::numeric_limits<int>::min() / 2;  // the last cell taken on its left
    int after = std::numeric_limits<int>::max() / 2;   // the first cell taken on its right
    const auto taken = [&](int column) {
        if (column < label.rect.left) before = std::max(before, column);
        else if (column >= label.rect.left + 1) after = std::min(after, column);
    };
    for (HWND sibling : win::Children(label.parent)) {
        const auto s = ViewOf(sibling);
        if (!s || !s->visible || s->hwnd == label.hwnd || row < s->rect.top || row >= s->rect.bottom) continue;
        if (IsGroupBox(*s)) {
            taken(s->rect.left);  // its frame's sides
            taken(s->rect.right - 1);
            continue;
        }
        if (s->kind == win::WindowKind::Static && Height(s->rect) == 1 && s->rect.top != row) continue;
        if (s->kind == win::WindowKind::Edit && TextRow(*s) != row) continue;
        if (s->rect.right <= label.rect.left) {
            // A field that only shows a figure takes the cells of its figure; its blank rest
            // may hold the end of a label too long for its own rectangle.
            const bool figure = s->kind == win::WindowKind::Edit && !IsEditable(*s) && !(s->style & ES_PASSWORD);
            before = std::max(before, figure ? std::min(s->rect.left + static_cast<int>(s->text.size()) + 1, s->rect.right - 1)
                                             : s->rect.right - 1);
        } else if (s->rect.left > label.rect.left) {
            after = std::min(after, s->rect.left);
        }
    }
    const int end = after;  // the field's own first cell is its margin
    int from = label.rect.left;
    if (from + length > end) from = std::max(end - length, before + 3);
    return {from, std::max(end, from)};
}

void TuiDisplay::DrawControl(const win::WindowView& v, const Box& box, int pass) {
    if (!v.visible) return;
    const bool group = IsGroupBox(v);
    // Group frames over the fields, whose margins may reach them; labels over both.
    const int wanted = v.kind == win::WindowKind::Edit ? 0 : group ? 1 : v.kind == win::WindowKind::Static ? 2 : 3;
    if (wanted != pass) return;
    const int left = box.client.left + v.rect.left, top = box.client.top + v.rect.top;
    const int width = Width(v.rect), height = Height(v.rect);
    const int clip = box.client.right;
    const std::uint8_t dim = v.enabled ? kPlain : kDim;
    RECT rect{left, top, left + width, top + height};
    switch (v.kind) {
    case win::WindowKind::Static: {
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
        const auto [from, to] = LabelSpan(v, static_cast<int>(text.size()));
        screen_.PutCp1251(box.client.left + from, top, text, dim, std::min(box.client.left + to, clip));
        return;
    }
    case win::WindowKind::Edit: {
        const int row = box.client.top + TextRow(v);
        const bool editable = IsEditable(v);
        const int inner = std::max(width - 2, 0);
        std::string shown = (v.style & ES_PASSWORD) ? std::string(v.text.size(), '*') : v.text;
        // Scrolled so the caret, at the end, stays in the field while it has the focus.
        if (v.focused && static_cast<int>(shown.size()) >= inner && inner > 0)
            shown = shown.substr(shown.size() - static_cast<std::size_t>(inner - 1));
        const auto field = static_cast<std::uint8_t>((editable ? kUnderline : kPlain) | dim);
        screen_.Put(left, row, editable ? U'[' : U' ', dim);
        screen_.Fill(left + 1, row, inner, U' ', field);
        screen_.PutCp1251(left + 1, row, shown, field, left + 1 + inner);
        screen_.Put(left + width - 1, row, editable ? U']' : U' ', dim);
        if (v.focused) cursor_ = std::make_pair(left + 1 + std::min(static_cast<int>(shown.size()), std::max(inner - 1, 0)), row);
        hits_.push_back({rect, v.hwnd, false});
        return;
    }
    case win::WindowKind::Button: {
        if (group) {
            screen_.Frame(left, top, width, height, dim);
            const std::string title = win::WithoutPrefixes(v.text);
            if (!title.empty()) screen_.PutCp1251(left + 1, top, title, dim, left + width - 1);
            return;
        }
        const std::uint8_t focus = v.focused ? kReverse : kPlain;
        const int row = box.client.top + TextRow(v);
        const std::string label = win::WithoutPrefixes(v.text);
        if (IsCheck(v) || IsRadio(v)) {
            const char32_t open = IsRadio(v) ? U'(' : U'[', close = IsRadio(v) ? U')' : U']';
            const char32_t mark = v.checked ? (IsRadio(v) ? U'•' : U'x') : U' ';
            screen_.Put(left, row, open, static_cast<std::uint8_t>(dim | focus));
            screen_.Put(left + 1, row, mark, static_cast<std::uint8_t>(dim | focus));
            screen_.Put(left + 2, row, close, static_cast<std::uint8_t>(dim | focus));
            screen_.PutCp1251(left + 4, row, label, dim, clip);
            if (v.focused) cursor_ = std::make_pair(left + 1, row);
        } else {
            const bool isDefault = ButtonType(v) == BS_DEFPUSHBUTTON;
            const auto attr = static_cast<std::uint8_t>(dim | focus | (isDefault ? kBold : kPlain));
            screen_.Fill(left, row, width, U' ', attr);
            screen_.Put(left, row, isDefault ? U'<' : U'[', attr);
            screen_.Put(left + width - 1, row, isDefault ? U'>' : U']', attr);
            const int inner = std::max(width - 2, 0);
            const int at = left + 1 + std::max((inner - static_cast<int>(label.size())) / 2, 0);
            screen_.PutCp1251(at, row, label, attr, left + 1 + inner);
            if (v.focused) cursor_ = std::make_pair(at, row);
        }
        hits_.push_back({rect, v.hwnd, false});
        return;
    }
    case win::WindowKind::Dialog: return;
    }
}

void TuiDisplay::DrawWindow(HWND hwnd) {
    const auto view = ViewOf(hwnd);
    const auto box = BoxOf(hwnd);
    if (!view || !box) return;
    const RECT& f = box->frame;
    for (int y = f.top; y < f.bottom; ++y) screen_.Fill(f.left, y, Width(f), U' ');
    const bool active = view->active;
    screen_.Frame(f.left, f.top, Width(f), Height(f), active ? kBold : kPlain);
    const bool closeBox = (view->style & WS_SYSMENU) != 0;
    const int captionEnd = f.right - 1 - (closeBox ? kCloseBoxWidth + 1 : 0);
    if (!view->text.empty()) {
        screen_.Put(f.left + 1, f.top, U' ', active ? kBold : kPlain);
        const int n = screen_.PutCp1251(f.left + 2, f.top, view->text, active ? kBold : kPlain, captionEnd - 1);
        screen_.Put(f.left + 2 + n, f.top, U' ', active ? kBold : kPlain);
    }
    if (closeBox) {
        const int at = f.right - 1 - kCloseBoxWidth;
        screen_.Put(at, f.top, U'[');
        screen_.Put(at + 1, f.top, U'x');
        screen_.Put(at + 2, f.top, U']');
        hits_.push_back({RECT{at, f.top, at + kCloseBoxWidth, f.top + 1}, hwnd, true});
    }
    const auto children = win::Children(hwnd);
    for (int pass = 0; pass < 4; ++pass)
        for (HWND child : children)
            if (const auto control = ViewOf(child)) DrawControl(*control, *box, pass);
}

void TuiDisplay::DrawMenu() {
    if (!menu_) return;
    int width = 4;
    for (const auto& item : menu_->view.items) width = std::max(width, static_cast<int>(win::WithoutPrefixes(item.text).size()) + 4);
    const int height = static_cast<int>(menu_->view.items.size()) + 2 * kMenuBorder;
    const int left = std::clamp<int>(menu_->view.at.x, 0, std::max(screen_.Width() - width, 0));
    const int top = std::clamp<int>(menu_->view.at.y, 0, std::max(screen_.Height() - height, 0));
    menu_->rect = RECT{left, top, left + width, top + height};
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
            cursor_ = std::make_pair(left + 2, y);
        }
        screen_.Fill(left + 1, y, width - 2, U' ', attr);
        screen_.PutCp1251(left + 2, y, win::WithoutPrefixes(item.text), attr, left + width - 1);
    }
}

const Screen& TuiDisplay::Render() {
    if (!dirty_) return screen_;
    dirty_ = false;
    ++renderings_;
    if (terminal_) screen_.Resize(terminal_->Width(), terminal_->Height());
    else screen_.Clear();
    hits_.clear();
    cursor_.reset();
    const auto order = StackingOrder();
    for (HWND hwnd : order) {
        const auto box = BoxOf(hwnd);
        if (!box || box->frame.left < 0 || box->frame.top < 0) {
            // Drawn cut off, the window would show half its controls and no frame: say so.
            const auto view = ViewOf(hwnd);
            screen_.Clear();
            hits_.clear();
            cursor_.reset();
            const int needW = box ? Width(box->frame) : 0, needH = box ? Height(box->frame) : 0;
            const std::string message = "Мало места: окну нужно "_cp + std::to_string(needW) + "x" + std::to_string(needH) +
                                        ", в терминале "_cp + std::to_string(screen_.Width()) + "x" +
                                        std::to_string(screen_.Height());
            const auto lines = Wrap(message, std::max(screen_.Width(), 1));
            for (std::size_t i = 0; i < lines.size(); ++i) screen_.PutCp1251(0, static_cast<int>(i), lines[i]);
            return screen_;
        }
        DrawWindow(hwnd);
    }
    DrawMenu();
    return screen_;
}

void TuiDisplay::Present() {
    if (!dirty_ && shownValid_) return;
    Render();
    if (!terminal_) return;
    const bool sameSize = shownValid_ && shown_.Width() == screen_.Width() && shown_.Height() == screen_.Height();
    if (!sameSize) {
        cellsSent_ += static_cast<std::uint64_t>(screen_.Width()) * static_cast<std::uint64_t>(screen_.Height());
        terminal_->Show(screen_, nullptr, cursor_);
    } else {
        std::uint64_t differ = 0;
        for (int y = 0; y < screen_.Height(); ++y)
            for (int x = 0; x < screen_.Width(); ++x)
                if (!(screen_.At(x, y) == shown_.At(x, y))) ++differ;
        // A tick that set a field to the text it had leaves the terminal alone.
        if (differ == 0 && cursor_ == shownCursor_) return;
        cellsSent_ += differ;
        terminal_->Show(screen_, &shown_, cursor_);
    }
    shown_ = screen_;
    shownCursor_ = cursor_;
    shownValid_ = true;
}

void TuiDisplay::Wait(std::optional<std::uint64_t> deadline) {
    for (;;) {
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
}

void TuiDisplay::CloseMenu(HMENU menu) {
    if (menu_ && menu_->view.menu == menu) {
        menu_.reset();
        dirty_ = true;
    }
}

std::optional<HMENU> TuiDisplay::OpenMenu() const {
    if (!menu_) return std::nullopt;
    return menu_->view.menu;
}

POINT TuiDisplay::CursorPosition() { return pointer_; }

void TuiDisplay::PressInMenu(const Key& key) {
    auto& items = menu_->view.items;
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
    const HMENU handle = menu_->view.menu;
    switch (key.kind) {
    case Key::Up:
    case Key::BackTab: step(-1); return;
    case Key::Down:
    case Key::Tab: step(1); return;
    case Key::Enter:
    case Key::Char:
        if (key.kind == Key::Char && key.ch != U' ') return;
        if (menu_->selected < items.size() && !items[menu_->selected].separator) {
            const UINT command = items[menu_->selected].command;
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

void TuiDisplay::ClickAt(int x, int y) {
    pointer_ = POINT{x, y};
    const auto order = StackingOrder();
    HWND window{};
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (const auto box = BoxOf(*it); box && Inside(box->frame, x, y)) {
            window = *it;
            break;
        }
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
        if (!v->focused && (v->style & WS_TABSTOP || v->kind == win::WindowKind::Edit)) win::input::Focus(it->hwnd);
        if (v->kind == win::WindowKind::Button) win::input::Click(it->hwnd);
        return;
    }
}

void TuiDisplay::Press(const Key& key) {
    dirty_ = dirty_ || key.kind == Key::Resize;
    if (key.kind == Key::Resize) {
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
    const HWND focus = FocusedControl();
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

}  // namespace tuidriver
