// The Qt 6 Widgets display driver: shows the core's windows as widgets and reports what
// the user does through win::input. It keeps no state of its own beyond the widgets.
#pragma once

#include <QEventLoop>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>

#include "win/display.h"

namespace qtdriver {

class QtDisplay final : public QObject, public win::Display {
public:
    QtDisplay();
    ~QtDisplay() override;

    std::uint64_t TickMilliseconds() override;
    std::int64_t WallSeconds() override;
    POINT DialogBaseUnits(const char* fontFace, int pointSize) override;
    RECT WorkArea() override;
    void WindowChanged(HWND hwnd, win::Change change) override;
    void Wait(std::optional<std::uint64_t> deadline) override;

    // The widget that shows a window, if any.
    QWidget* WidgetFor(HWND hwnd) const;

    // The font a dialog template names, as fontconfig substitutes it.
    static QFont DialogFont(const char* fontFace, int pointSize);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Create(HWND hwnd);
    QWidget* CreateTopLevel(const win::WindowView& view);
    QWidget* CreateMessageBox(const win::WindowView& view);
    QWidget* CreateControl(const win::WindowView& view, QWidget* parent);
    void Register(HWND hwnd, QWidget* widget);
    void Destroy(HWND hwnd);
    void ApplyText(const win::WindowView& view, QWidget* widget);
    void ApplyShown(const win::WindowView& view, QWidget* widget);
    void ApplyActive(const win::WindowView& view, QWidget* widget);
    void ApplyFocus(const win::WindowView& view, QWidget* widget);
    void ApplyIcon(const win::WindowView& view, QWidget* widget);
    void ApplyMoved(const win::WindowView& view, QWidget* widget);
    void ApplyIconic(const win::WindowView& view, QWidget* widget);
    void ReconcileEdit(HWND hwnd);
    void ReconcileEdits();

    // What the user did, handed to the core; the wait ends so the core can take it.
    void Reported();
    // The user reached for the window `widget` lies in.
    void ReportActivate(QWidget* widget);

    std::unordered_map<std::uint32_t, QPointer<QWidget>> widgets_;
    std::set<std::uint32_t> editsToReconcile_;
    HWND coreFocus_{};
    int applying_ = 0;  // > 0 while showing a change of the core's, which is not user input
    QTimer deadline_;
    QEventLoop* loop_ = nullptr;
};

}  // namespace qtdriver
