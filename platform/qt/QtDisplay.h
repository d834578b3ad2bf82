// The Qt 6 Widgets display driver: shows the core's windows as widgets and reports what
// the user does through win::input. It keeps no state of its own beyond the widgets, and
// the input Qt delivered before the core had taken what came before it.
#pragma once

#include <QEventLoop>
#include <QFont>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

#include "win/display.h"

class QFocusEvent;
class QKeyEvent;
class QSocketNotifier;

namespace qtdriver {

class CachedPanelStyle;
class NotificationAreaWatch;

class QtDisplay final : public QObject, public win::Display {
public:
    QtDisplay();
    ~QtDisplay() override;

    POINT DialogBaseUnits(const char* fontFace, int pointSize) override;
    POINT TextExtent(const char* fontFace, int pointSize, const std::string& cp1251, int wrapWidth) override;
    RECT WorkArea() override;
    void WindowChanged(HWND hwnd, win::Change change) override;
    void Wait(std::optional<std::uint64_t> deadline) override;
    void ShowMenu(const win::MenuView& view) override;
    void CloseMenu(HMENU handle) override;
    POINT CursorPosition() override;
    bool AddTrayIcon(const win::TrayIconView& view) override;
    // A busy pointer over the program's windows while it waits on something (a dial), shown
    // at once: the thread blocks right after.
    void SetBusy(bool busy) override;
    void RemoveTrayIcon(HWND window, UINT id) override;

    // The widget that shows a window, if any, and the window a widget shows.
    QWidget* WidgetFor(HWND hwnd) const;
    static HWND HandleOf(const QObject* widget);
    // The open popup menu that shows a core menu, if any.
    QMenu* MenuFor(HMENU menu) const;

    // Whether Qt shows tray icons over D-Bus (StatusNotifierItem) rather than XEmbed.
    static bool StatusNotifierTray();
    // The mouse message an activation of a tray icon stands for; 0 for none.
    static UINT TrayMouseMessage(QSystemTrayIcon::ActivationReason reason, bool statusNotifier);

    // The font a dialog template names, as fontconfig substitutes it.
    static QFont DialogFont(const char* fontFace, int pointSize);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Create(HWND hwnd);
    QWidget* CreateTopLevel(const win::WindowView& view);
    QWidget* CreateControl(const win::WindowView& view, QWidget* parent);
    void Register(HWND hwnd, QWidget* widget);
    void Destroy(HWND hwnd);
    void ApplyText(const win::WindowView& view, QWidget* widget);
    void ApplyShown(const win::WindowView& view, QWidget* widget);
    void ApplyActive(const win::WindowView& view, QWidget* widget);
    void RaiseOwnedAbove(HWND owner, bool ownerJustShown);
    void ApplyFocus(const win::WindowView& view, QWidget* widget);
    void ApplyFocusable(const win::WindowView& view, QWidget* widget);
    void ApplyIcon(const win::WindowView& view, QWidget* widget);
    void ApplyMoved(const win::WindowView& view, QWidget* widget);
    void ApplyIconic(const win::WindowView& view, QWidget* widget);
    void ShowSystemIcon(const win::WindowView& view, QWidget* widget);
    // Each edit of the window named for assistive technology by what the core pairs it
    // with: the text beside it and the group box around it.
    void NameFields(HWND window);
    void ReconcileEdit(HWND hwnd);
    void ReconcileEdits();

    // The event filter's handlers, one for each kind of event; true: the event goes no further.
    bool OnBlockedInput(HWND hwnd, HWND modal, QWidget* widget, const QEvent& event);
    bool OnKeyPress(HWND hwnd, const QKeyEvent& event);
    void OnFocusIn(HWND hwnd, const QFocusEvent& event);
    void OnWindowActivate(HWND hwnd, QWidget* widget);
    bool OnClose(HWND hwnd, QWidget* widget, QEvent& event);
    void OnMove(HWND hwnd, QWidget* widget);
    void OnWindowStateChange(HWND hwnd, QWidget* widget);

    // A click gave the control Qt's focus: the core decides.
    void ReportFocusByClick(HWND hwnd);
    // Input Qt delivered while the core had not yet taken what came before it, kept for
    // when it has, and handed on then one piece at a time.
    bool Hold(QWidget* widget, QEvent& event);
    void ReleaseHeldInput();

    // The user reached for the window `widget` lies in.
    void ReportActivate(QWidget* widget);
    // A menu closed: its choice, or its dismissal, goes to the core once.
    void MenuClosed(HMENU handle, const QMenu* closed);

    std::unordered_map<std::uint32_t, QPointer<QWidget>> widgets_;
    std::set<std::uint32_t> editsToReconcile_;
    struct OpenMenu {
        QPointer<QMenu> widget;
        std::optional<UINT> chosen;
    };
    std::unordered_map<std::uint32_t, OpenMenu> menus_;
    std::map<std::pair<std::uint32_t, UINT>, QPointer<QSystemTrayIcon>> trayIcons_;  // by window and id
    NotificationAreaWatch* areaWatch_ = nullptr;  // made at the first icon, a child of this
    int applying_ = 0;  // > 0 while showing a change of the core's, which is not user input
    // In the order Qt delivered it: each event with the widget Qt gave it to, or no event
    // where a click gave that widget Qt's focus.
    struct HeldInput {
        QPointer<QWidget> widget;
        std::unique_ptr<QEvent> event;
        bool toFocus = false;  // a key given to the control with the focus in its window
    };
    std::deque<HeldInput> held_;
    int releasing_ = 0;  // > 0 while handing on held input
    // Made before the widgets that wear it, and let go of after them.
    std::unique_ptr<CachedPanelStyle> panelStyle_;
    // The core's next deadline: a timer of the kernel's, set at the moment itself on the
    // monotonic clock the core's ticks are read from, and watched for as long as the driver
    // lives. A Qt timer would be made and killed again for every deadline. Qt's own timer
    // stands in where the kernel makes none.
    int deadlineFd_ = -1;
    std::optional<std::uint64_t> armedFor_;
    QTimer deadline_;
    void ArmDeadline(std::optional<std::uint64_t> deadline);
    bool startUpMemoryReturned_ = false;
    QSocketNotifier* signalWake_ = nullptr;
};

}  // namespace qtdriver
