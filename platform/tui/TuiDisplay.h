// The text display driver: shows the core's windows as framed boxes of character cells
// and reports what the user does at the keyboard and mouse through win::input. One cell
// is one pixel of the core's, and the dialog font is a character a cell wide and a line
// tall, so the core's rectangles are cells. It renders into a Screen; a Terminal (ncurses)
// shows the cells that changed. Without a terminal it renders for tests alone. Each shown
// window's layout is kept between renderings; a change the core reports to a control
// redraws the cells that control reaches, and nothing else.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tui/Screen.h"
#include "tui/WindowLayout.h"
#include "win/display.h"

namespace tuidriver {

// What the user pressed, decoded from the terminal's keys.
struct Key {
    enum Kind { Char, Tab, BackTab, Enter, Escape, Backspace, Left, Right, Up, Down, CloseBox, Resize, Repaint, Click };
    Kind kind = Char;
    char32_t ch = 0;  // Char
    int x = 0, y = 0;  // Click: the cell
};

class Terminal {
public:
    virtual ~Terminal() = default;
    virtual int Width() = 0;
    virtual int Height() = 0;
    // Shows `now` where the terminal shows `before` (same size), writing only what differs
    // within `drawn`, the cells drawn again since, outside which nothing differs; with no
    // `before` every cell. The cursor goes to `cursor`, or is hidden.
    virtual void Show(const Screen& now, const Screen* before, const Area& drawn,
                      std::optional<std::pair<int, int>> cursor) = 0;
    // The next key already read from the terminal, if any; never blocks.
    virtual std::optional<Key> NextKey() = 0;
    // Blocks until a key may be there or `timeoutMs` passed (negative: no limit).
    virtual void WaitForKey(int timeoutMs) = 0;
    // Whether the terminal has gone (hung up, closed): nothing comes from it any more, and
    // nothing sent reaches anyone.
    virtual bool Gone() { return false; }
};

class TuiDisplay final : public win::Display {
public:
    // No terminal: the driver renders into its screen of `width` × `height` only.
    explicit TuiDisplay(std::unique_ptr<Terminal> terminal, int width = 80, int height = 24);
    ~TuiDisplay() override;

    POINT DialogBaseUnits(const char* fontFace, int pointSize) override;
    POINT TextExtent(const char* fontFace, int pointSize, const std::string& cp1251, int wrapWidth) override;
    RECT WorkArea() override;
    void WindowChanged(HWND hwnd, win::Change change) override;
    void Wait(std::optional<std::uint64_t> deadline) override;
    void ShowMenu(const win::MenuView& view) override;
    void CloseMenu(HMENU menu) override;
    POINT CursorPosition() override;
    // While the thread is blocked, nothing reads the terminal; once it is back, what was
    // typed meanwhile is read and pressed in turn, each key in the window it was typed in,
    // as the desktop delivers them: the screen the user saw then, not a window come since.
    void SetBusy(bool busy) override;

    // What the user did; reported to the core at once.
    void Press(const Key& key);
    // The screen as it is now, rendered again if the core changed something.
    const Screen& Render();
    // The cell the focus shows at, if any.
    std::optional<std::pair<int, int>> CursorCell() const { return cursor_; }
    // Screen cells of a window's client area: top-level windows are centred on the screen.
    RECT ScreenRect(HWND hwnd) const;
    // Renderings of the screen so far, cells sent to the terminal, and views of windows
    // asked of the core while rendering: idle cost, for tests and benchmarks.
    std::uint64_t Renderings() const { return renderings_; }
    std::uint64_t CellsSent() const { return cellsSent_; }
    std::uint64_t ViewsAsked() const { return viewsAsked_; }
    // The open popup menu, if any.
    std::optional<HMENU> OpenMenu() const;

private:
    std::optional<Box> BoxOf(HWND topLevel) const;
    std::optional<win::WindowView> AskView(HWND hwnd);
    void RenderWhole();
    bool RenderChanged();
    bool TakeChangedViews();
    void Redraw(const Area& area);
    void DrawWindow(WindowLayout& layout);
    void DrawFrame(const WindowLayout& layout);
    void DrawControl(PlacedControl& control, const WindowLayout& layout);
    void DrawStatic(PlacedControl& control, const WindowLayout& layout);
    void DrawEdit(PlacedControl& control, const WindowLayout& layout);
    void DrawButton(PlacedControl& control, const WindowLayout& layout);
    void DrawMenu();
    void FindCursor();
    void Present();
    std::vector<HWND> StackingOrder() const;  // the windows shown, bottom first
    HWND FocusedControl() const;
    void PressIn(HWND window, HWND focus, const Key& key);
    void PressInMenu(const Key& key);
    void ClickAt(int x, int y, HWND typedIn = nullptr);
    HWND WindowAt(int x, int y) const;
    void PressTypedWhileBusy();
    struct TypedWhileBusy;
    void PressTyped(const TypedWhileBusy& typed);

    std::unique_ptr<Terminal> terminal_;
    Screen screen_, shown_;
    bool dirty_ = true;
    bool shownValid_ = false;
    Area unshown_;  // cells rendered since the terminal was last shown the screen
    std::optional<std::pair<int, int>> cursor_, shownCursor_, menuCursor_;
    // The windows shown, bottom first, as last laid out; laid out anew when windows or
    // controls come, go, move, or are shown or hidden.
    std::vector<WindowLayout> layouts_;
    bool relayout_ = true;
    bool tooSmall_ = false;  // the screen says a window does not fit instead of showing it
    struct Menu {
        win::MenuView view;
        std::size_t selected = 0;
        RECT rect{};
    };
    std::optional<Menu> menu_;
    std::optional<std::pair<HMENU, std::size_t>> renderedMenu_;  // the menu and its chosen item, as last rendered
    // Where, as last rendered, a click lands: controls and close boxes, topmost last.
    struct Hit {
        RECT rect;
        HWND hwnd;
        bool closeBox;
    };
    std::vector<Hit> hits_;
    POINT pointer_{0, 0};
    // While the thread is blocked: the window keys go to, and its focus, as the block began.
    struct Busy {
        HWND window;
        HWND focus;
    };
    std::optional<Busy> busy_;
    // Keys typed while it was blocked, each with the window it was typed in and that
    // window's focus then, pressed before anything typed since.
    struct TypedWhileBusy {
        Key key;
        HWND window;
        HWND focus;
    };
    std::deque<TypedWhileBusy> typedWhileBusy_;
    std::optional<HWND> activeAfterBusy_;  // as the first of them is pressed
    std::uint64_t renderings_ = 0, cellsSent_ = 0, viewsAsked_ = 0;
};

}  // namespace tuidriver
