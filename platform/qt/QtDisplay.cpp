#include "qt/QtDisplay.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QValidator>
#include <QScreen>
#include <QSocketNotifier>
#include <QStyle>
#include <QWindow>

#include <malloc.h>
#include <string.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

#include "qt/Accessibility.h"
#include "qt/HostDrawnMenu.h"
#include "debug/DebugChannels.h"
#include "qt/CachedPanelStyle.h"
#include "qt/NotificationAreaWatch.h"
#include "text/Cp1251.h"
#include "win/signals.h"

namespace qtdriver {

namespace {

constexpr const char* kHwndProperty = "telvarinHwnd";
constexpr int kMaxEditLength = 32767;
constexpr UINT kMiddleButtonUp = 0x0208;  // WM_MBUTTONUP, which the window system has no use for

struct Applying {
    explicit Applying(int& depth) : depth_(depth) { ++depth_; }
    ~Applying() { --depth_; }
    Applying(const Applying&) = delete;
    Applying& operator=(const Applying&) = delete;
    int& depth_;
};

// A character at a time, with no copy in between: each byte of the code page is one UTF-16
// unit, and a character of Qt's that the code page lacks is '?'.
QString ToQt(std::string_view cp1251) {
    QString text(static_cast<qsizetype>(cp1251.size()), Qt::Uninitialized);
    std::transform(cp1251.begin(), cp1251.end(), text.begin(), [](char ch) {
        const char32_t c = text::CodePointOf(static_cast<unsigned char>(ch));
        return QChar(static_cast<char16_t>(c == 0 && ch != '\0' ? text::kReplacement : c));  // 0x98 is empty
    });
    return text;
}
std::string FromQt(const QString& text) {
    std::string cp1251;
    cp1251.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;  // one character
        const auto byte = c.isSurrogate() ? std::nullopt : text::ByteFor(c.unicode());
        cp1251.push_back(byte ? static_cast<char>(*byte) : '?');
    }
    return cp1251;
}

bool IsPassword(const win::WindowView& v) { return v.kind == win::WindowKind::Edit && (v.style & ES_PASSWORD); }
bool IsPassword(const QLineEdit* edit) { return edit->echoMode() != QLineEdit::Normal; }

// A copy of a password is overwritten before its memory goes back to the heap, where the
// next allocation, a core dump or a swapped-out page would still show it. A QString still
// shared is the edit's text too, not this copy's to wipe (ReplacePassword does it).
void Wipe(std::string& text) {
    explicit_bzero(text.data(), text.size());
    text.clear();
}
void Wipe(QString& text) {
    if (text.isDetached()) explicit_bzero(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    text.clear();
}

// Wipes a password's copy as the scope that made it ends, however it ends.
template <class Text>
class Wiping {
public:
    Wiping(Text& text, bool secret) : text_(text), secret_(secret) {}
    ~Wiping() {
        if (secret_) Wipe(text_);
    }
    Wiping(const Wiping&) = delete;
    Wiping& operator=(const Wiping&) = delete;

private:
    Text& text_;
    bool secret_;
};

// A window as the core describes it. A password edit's description holds its text: that
// copy is wiped when the description goes.
class View {
public:
    explicit View(HWND hwnd) : view_(win::Describe(hwnd)) {}
    ~View() {
        if (view_ && IsPassword(*view_)) Wipe(view_->text);
    }
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    explicit operator bool() const { return view_.has_value(); }
    const win::WindowView& operator*() const { return *view_; }
    const win::WindowView* operator->() const { return &*view_; }

private:
    std::optional<win::WindowView> view_;
};

// Shows a new text in a password edit, wiping the one it showed: Qt lets go of it as is.
void ReplacePassword(QLineEdit* edit, const QString& text) {
    QString shown = edit->text();
    edit->setText(text);
    Wipe(shown);
}

// The passwords in a window's edits, wiped before its widgets go, whether or not the Qt in
// use overwrites an edit's text as it deletes it.
void WipePasswords(QWidget* widget) {
    if (auto* edit = qobject_cast<QLineEdit*>(widget); edit && IsPassword(edit)) ReplacePassword(edit, QString());
    for (auto* edit : widget->findChildren<QLineEdit*>())
        if (IsPassword(edit)) ReplacePassword(edit, QString());
}

HWND HwndOf(const QObject* object) {
    const QVariant v = object ? object->property(kHwndProperty) : QVariant();
    return v.isValid() ? HWND(v.value<quint32>()) : HWND(nullptr);
}

// The edit's limit in the widget too, so that a character too many is never shown.
int MaxLength(const win::WindowView& edit) {
    return static_cast<int>(std::min<UINT>(edit.textLimit, kMaxEditLength));
}

bool IsUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::ShortcutOverride: return true;
    default: return false;
    }
}

// What a piece of user input is, as the input channel says it.
const char* InputKindOf(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress: return "key";
    case QEvent::KeyRelease: return "key release";
    case QEvent::MouseButtonPress: return "press";
    case QEvent::MouseButtonRelease: return "release";
    case QEvent::MouseButtonDblClick: return "double click";
    case QEvent::Wheel: return "wheel";
    default: return "input";
    }
}

// The key as the dialog manager knows it, for the keys it may take; 0 for any other.
UINT DialogKeyOf(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    default: return 0;
    }
}

// The menus of the driver's tray icons that their notification area draws (each is its
// icon's child), or of one icon.
std::vector<HostDrawnMenu*> HostDrawnMenus(const QObject* under) {
    std::vector<HostDrawnMenu*> hosts;
    for (QObject* object : under->findChildren<QObject*>())
        if (auto* host = dynamic_cast<HostDrawnMenu*>(object)) hosts.push_back(host);
    return hosts;
}

bool IsIconStatic(const win::WindowView& v) { return v.kind == win::WindowKind::Static && (v.style & SS_TYPEMASK) == SS_ICON; }

QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// The core decides whether a box is checked; Qt only reports the click.
class CoreCheckBox final : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override {}
};

class CoreRadioButton final : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    void nextCheckState() override {}
};

// What an edit keeps is the core's to say: asked before Qt shows a keystroke, a paste or an
// input method's text, so that Qt never shows one the core will refuse when it arrives.
class CoreEditValidator final : public QValidator {
public:
    CoreEditValidator(HWND edit, bool secret, QObject* parent) : QValidator(parent), edit_(edit), secret_(secret) {}

    State validate(QString& input, int&) const override {
        std::string cp1251 = FromQt(input);
        const Wiping wiping(cp1251, secret_);
        return win::EditWouldKeep(edit_, cp1251) ? Acceptable : Invalid;
    }

private:
    HWND edit_;
    bool secret_;
};

// A group box as the dialog draws one: an etched frame whose top line runs through the
// middle of the title. Fusion's puts the title above the frame, taking room the template
// gives the controls inside.
class EtchedGroupBox final : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFontMetrics metrics = fontMetrics();
        const QRect frame = rect().adjusted(0, metrics.height() / 2, -2, -2);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(frame);
        painter.setPen(palette().color(QPalette::Light));
        painter.drawRect(frame.translated(1, 1));
        if (title().isEmpty()) return;
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic;
        const QRect text = metrics.boundingRect(QRect(8, 0, width() - 16, metrics.height()), flags, title());
        painter.fillRect(text.adjusted(-2, 0, 2, 0), palette().window());
        style()->drawItemText(&painter, text, flags, palette(), isEnabled(), title(), QPalette::WindowText);
    }
};

Qt::WindowFlags TopLevelFlags(const win::WindowView& view) {
    Qt::WindowFlags flags = Qt::CustomizeWindowHint;
    // NOLINTNEXTLINE(bugprone-branch-clone) the rules in their order; the last is the same window
    if (view.exStyle & WS_EX_APPWINDOW) flags |= Qt::Window;  // a taskbar entry
    else if (view.exStyle & WS_EX_TOOLWINDOW) flags |= Qt::Tool;
    else if (view.owner || view.role == win::WindowRole::Alert) flags |= Qt::Dialog;  // an alert, owned or not
    else flags |= Qt::Window;
    if ((view.style & WS_CAPTION) == WS_CAPTION) flags |= Qt::WindowTitleHint;
    else flags |= Qt::FramelessWindowHint;
    if (view.style & WS_SYSMENU) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (view.style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
    }
    return flags;
}

QImage ToImage(const win::IconPixels& pixels) {
    if (pixels.argb.size() < static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height)) return {};
    QImage image(pixels.width, pixels.height, QImage::Format_ARGB32);
    for (int y = 0; y < pixels.height; ++y)
        std::memcpy(image.scanLine(y), pixels.argb.data() + static_cast<std::size_t>(y) * pixels.width,
                    static_cast<std::size_t>(pixels.width) * sizeof(std::uint32_t));
    return image;
}

// The deadline's timer, read as soon as it has expired, so that it wakes no loop again (Qt's
// own included) until it is set anew; read here rather than through a signal and a slot,
// which cost more than the rest of its turn.
class DeadlineNotifier final : public QSocketNotifier {
public:
    DeadlineNotifier(int fd, QObject* parent) : QSocketNotifier(fd, QSocketNotifier::Read, parent) {}

protected:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::SockAct) return QSocketNotifier::event(event);
        std::uint64_t expirations = 0;
        (void)!read(static_cast<int>(socket()), &expirations, sizeof expirations);
        return true;
    }
};

}  // namespace

QtDisplay::QtDisplay() : panelStyle_(std::make_unique<CachedPanelStyle>()) {
    InstallAccessibility();
    deadline_.setSingleShot(true);
    deadline_.setTimerType(Qt::PreciseTimer);
    deadlineFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (deadlineFd_ >= 0) new DeadlineNotifier(deadlineFd_, this);
    // The deadline's Qt timer and the signal's notifier need no handler: each wakes the wait
    // by being there, and the core takes it from there.
    if (win::SignalWakeFd() >= 0) signalWake_ = new QSocketNotifier(win::SignalWakeFd(), QSocketNotifier::Read, this);
}

QtDisplay::~QtDisplay() {
    if (deadlineFd_ >= 0) close(deadlineFd_);
    for (auto& [handle, menu] : std::exchange(menus_, {})) {
        if (!menu.widget) continue;
        menu.widget->disconnect(this);
        delete menu.widget.data();
    }
    for (auto& [handle, widget] : widgets_) {
        if (!widget || !widget->isWindow()) continue;
        WipePasswords(widget);
        delete widget.data();
    }
}

QFont QtDisplay::DialogFont(const char* fontFace, int pointSize) {
    if (!fontFace || !*fontFace) return QApplication::font();  // the desktop's own
    // fontconfig stands in a font of its own where the face is not installed.
    return QFont(ToQt(fontFace), pointSize);
}

POINT QtDisplay::TextExtent(const char* fontFace, int pointSize, const std::string& cp1251, int wrapWidth) {
    const QFontMetrics metrics(DialogFont(fontFace, pointSize));
    const QString text = ToQt(cp1251);
    const int flags = wrapWidth > 0 ? Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap : Qt::AlignLeft | Qt::AlignTop;
    const QRect laidOut = metrics.boundingRect(QRect(0, 0, std::max(wrapWidth, 0), 0), flags, text);
    int width = laidOut.width();
    if (wrapWidth <= 0) {
        // Each line whole, as a label showing it on one line advances.
        for (const QString& line : text.split(u'\n')) width = std::max(width, metrics.horizontalAdvance(line));
    }
    return POINT{width, laidOut.height()};
}

POINT QtDisplay::DialogBaseUnits(const char* fontFace, int pointSize) {
    const QFontMetrics metrics(DialogFont(fontFace, pointSize));
    const int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return POINT{(width / 26 + 1) / 2, metrics.height()};  // the average of the 52, rounded
}

RECT QtDisplay::WorkArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect r = screen ? screen->availableGeometry() : QRect(0, 0, 640, 480);
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

HWND QtDisplay::HandleOf(const QObject* widget) { return HwndOf(widget); }

QWidget* QtDisplay::WidgetFor(HWND hwnd) const {
    const auto it = widgets_.find(hwnd.value);
    return it == widgets_.end() ? nullptr : it->second.data();
}

void QtDisplay::Register(HWND hwnd, QWidget* widget) {
    widget->setProperty(kHwndProperty, QVariant::fromValue<quint32>(hwnd.value));
    widget->installEventFilter(this);
    widgets_[hwnd.value] = widget;
}

void QtDisplay::WindowChanged(HWND hwnd, win::Change change) {
    const Applying applying(applying_);
    if (change == win::Change::Created) return Create(hwnd);
    if (change == win::Change::Destroyed) return Destroy(hwnd);
    QWidget* widget = WidgetFor(hwnd);
    const View view(hwnd);
    if (!widget || !view) return;
    switch (change) {
    case win::Change::Text:
        ApplyText(*view, widget);
        // What names the window's fields may have changed with it.
        if (view->parent && view->kind != win::WindowKind::Edit) NameFields(view->parent);
        break;
    case win::Change::Limit:
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->setMaxLength(MaxLength(*view));
        break;
    case win::Change::Shown: ApplyShown(*view, widget); break;
    case win::Change::Enabled:
        // A window disabled under a modal one keeps its look; the core refuses its input.
        if (!widget->isWindow()) widget->setEnabled(view->enabled);
        else ApplyFocusable(*view, widget);
        break;
    case win::Change::Checked:
        if (auto* button = qobject_cast<QAbstractButton*>(widget); button && button->isCheckable())
            button->setChecked(view->checked);
        break;
    case win::Change::Focus: ApplyFocus(*view, widget); break;
    case win::Change::Active: ApplyActive(*view, widget); break;
    case win::Change::Icon: ApplyIcon(*view, widget); break;
    case win::Change::Moved: ApplyMoved(*view, widget); break;
    case win::Change::Iconic: ApplyIconic(*view, widget); break;
    case win::Change::Painted:  // Qt paints the real window itself, minimized or not
    case win::Change::Created:
    case win::Change::Destroyed: break;
    }
}

void QtDisplay::Create(HWND hwnd) {
    if (WidgetFor(hwnd)) return;
    const View view(hwnd);
    if (!view) return;
    if (view->parent) {
        // A control made after its window gets its widget now; otherwise it comes with the window's.
        if (QWidget* parent = WidgetFor(view->parent)) {
            QWidget* control = CreateControl(*view, parent);
            if (control && view->focused) ApplyFocus(*view, control);
            NameFields(view->parent);
        }
        return;
    }
    QWidget* window = CreateTopLevel(*view);
    if (!window) return;
    if (view->owner) {
        if (QWidget* owner = WidgetFor(view->owner)) {
            window->winId();
            owner->winId();
            // Owned, not parented: Qt would disable an owned window with its disabled owner.
            window->windowHandle()->setTransientParent(owner->windowHandle());
        }
    }
    ApplyIcon(*view, window);
    for (HWND child : win::Children(hwnd))
        if (const View childView(child); childView && childView->focused) ApplyFocus(*childView, WidgetFor(child));
    if (view->focused) ApplyFocus(*view, window);
    ApplyShown(*view, window);
}

QWidget* QtDisplay::CreateTopLevel(const win::WindowView& view) {
    auto* window = new QWidget(nullptr, TopLevelFlags(view));
    window->setFont(view.fontFace.empty() ? QApplication::font() : DialogFont(view.fontFace.c_str(), view.pointSize));
    window->setWindowTitle(ToQt(view.text));
    Register(view.hwnd, window);
    ApplyMoved(view, window);
    for (HWND child : win::Children(view.hwnd))
        if (const View childView{child}) CreateControl(*childView, window);
    NameFields(view.hwnd);
    return window;
}

QWidget* QtDisplay::CreateControl(const win::WindowView& view, QWidget* parent) {
    QWidget* widget = nullptr;
    const HWND hwnd = view.hwnd;
    const auto reportClick = [this, hwnd] {
        if (applying_) return;
        win::input::Click(hwnd);
    };
    switch (view.kind) {
    case win::WindowKind::Button: {
        QAbstractButton* button = nullptr;
        switch (view.style & BS_TYPEMASK) {
        case BS_GROUPBOX: {
            auto* group = new EtchedGroupBox(parent);
            // Only a frame drawn behind the controls it surrounds, which stay the dialog's.
            group->setAttribute(Qt::WA_TransparentForMouseEvents);
            group->setFocusPolicy(Qt::NoFocus);
            group->lower();
            widget = group;
            break;
        }
        case BS_AUTOCHECKBOX: button = new CoreCheckBox(parent); break;
        case BS_AUTORADIOBUTTON: {
            auto* radio = new CoreRadioButton(parent);
            radio->setAutoExclusive(false);  // the core unchecks the others of the group
            button = radio;
            break;
        }
        default: {
            auto* push = new QPushButton(parent);
            push->setAutoDefault(false);
            push->setDefault((view.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
            button = push;
            break;
        }
        }
        if (button) {
            if (button->isCheckable()) button->setChecked(view.checked);
            connect(button, &QAbstractButton::clicked, this, reportClick);
            widget = button;
        }
        break;
    }
    case win::WindowKind::Edit: {
        auto* edit = new QLineEdit(parent);
        edit->setFrame((view.style & WS_BORDER) != 0);
        edit->setReadOnly((view.style & ES_READONLY) != 0);
        if (view.style & ES_PASSWORD) edit->setEchoMode(QLineEdit::Password);
        edit->setValidator(new CoreEditValidator(hwnd, IsPassword(view), edit));
        edit->setMaxLength(MaxLength(view));
        // Qt's edit menu would run a loop of its own and hold the core's timers back.
        edit->setContextMenuPolicy(Qt::NoContextMenu);
        if (edit->isReadOnly()) {
            // The program sets their texts, each second for the panel's: their frames are
            // drawn once and copied after.
            edit->setStyle(panelStyle_.get());
            // Read-only edits wear the dialog's colour, telling them from ones to type in.
            QPalette palette = edit->palette();
            palette.setBrush(QPalette::Base, palette.brush(QPalette::Window));
            edit->setPalette(palette);
        }
        // Filled edge to edge with the colour under it, an edit is opaque to Qt: a new figure
        // repaints the edit alone, not the group box and the dialog beneath it as well.
        edit->setAutoFillBackground(true);
        connect(edit, &QLineEdit::textEdited, this, [this, hwnd, edit](const QString& text) {
            if (applying_) return;
            std::string cp1251 = FromQt(text);
            const Wiping wiping(cp1251, IsPassword(edit));
            if (!win::input::ReplaceText(hwnd, cp1251)) ReconcileEdit(hwnd);
        });
        widget = edit;
        break;
    }
    case win::WindowKind::Static: {
        auto* label = new QLabel(parent);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap((view.style & SS_TYPEMASK) != SS_LEFTNOWORDWRAP);
        widget = label;
        break;
    }
    case win::WindowKind::Dialog: return nullptr;
    }
    Register(hwnd, widget);
    widget->setGeometry(ToQRect(view.rect));
    widget->setEnabled(view.enabled);
    ApplyText(view, widget);
    widget->setVisible(view.visible);
    return widget;
}

void QtDisplay::Destroy(HWND hwnd) {
    const auto it = widgets_.find(hwnd.value);
    if (it == widgets_.end()) return;
    const QPointer<QWidget> widget = it->second;
    widgets_.erase(it);
    editsToReconcile_.erase(hwnd.value);
    if (!widget) return;
    WipePasswords(widget);
    delete widget.data();  // its controls go with it
}

void QtDisplay::ApplyText(const win::WindowView& view, QWidget* widget) {
    if (qobject_cast<QLineEdit*>(widget)) {
        // Replacements the user typed may still wait in the queue; their texts come next.
        if (win::InputPending()) editsToReconcile_.insert(view.hwnd.value);
        else ReconcileEdit(view.hwnd);
        return;
    }
    const QString text = ToQt(view.text);
    if (widget->isWindow()) {
        widget->setWindowTitle(text);
    } else if (IsIconStatic(view)) {
        ShowSystemIcon(view, widget);
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        const QString shown = ToQt((view.style & SS_NOPREFIX) ? view.text : win::WithoutPrefixes(view.text));
        // Qt would take a "&" on a label with a buddy for a mnemonic and hide it: such a
        // label names its field another way (NameFields).
        if (shown.contains(u'&')) label->setBuddy(nullptr);
        label->setText(shown);
    }
}

void QtDisplay::NameFields(HWND window) {
    for (HWND child : win::Children(window)) {
        const View view(child);
        auto* edit = qobject_cast<QLineEdit*>(WidgetFor(child));
        if (!view || !edit) continue;
        const auto labelView = win::Describe(view->label);
        // A static text is the field's buddy: Qt names the field by it and relates the two.
        auto* label = qobject_cast<QLabel*>(WidgetFor(view->label));
        const bool buddy = label && !label->text().contains(u'&');
        if (buddy && label->buddy() != edit) label->setBuddy(edit);
        // Qt ties a field to a group box only when the box is its parent, and to a check box
        // never: the name is given then, with the group's caption before the label's text.
        const auto group = win::Describe(view->groupBox);
        QStringList parts;
        if (group) parts << ToQt(win::WithoutPrefixes(group->text));
        if (labelView && (group || !buddy)) parts << ToQt(win::WithoutPrefixes(labelView->text));
        parts.removeAll(QString());
        edit->setAccessibleName(parts.join(QStringLiteral(", ")));
    }
}

void QtDisplay::ReconcileEdit(HWND hwnd) {
    const Applying applying(applying_);
    auto* edit = qobject_cast<QLineEdit*>(WidgetFor(hwnd));
    const View view(hwnd);
    if (!edit || !view) return;
    // Compared as shown: a character outside the code page is the core's '?'.
    const bool secret = IsPassword(*view);
    QString text = ToQt(view->text);
    const Wiping wiping(text, secret);  // once the edit shows it, the edit's own
    if (edit->text() == text) return;
    // The limit holds back what is typed, not what the program sets.
    if (text.size() > edit->maxLength()) edit->setMaxLength(static_cast<int>(text.size()));
    const auto shorter = edit->text().size() - text.size();
    const auto cursor = edit->cursorPosition() - std::max<qsizetype>(shorter, 0);
    if (secret) ReplacePassword(edit, text);
    else edit->setText(text);
    // A refused keystroke leaves the caret where it was; a new text is shown from its start.
    edit->setCursorPosition(edit->hasFocus() ? static_cast<int>(std::clamp<qsizetype>(cursor, 0, text.size())) : 0);
}

void QtDisplay::ReconcileEdits() {
    const auto edits = std::move(editsToReconcile_);
    editsToReconcile_.clear();
    for (std::uint32_t handle : edits) ReconcileEdit(HWND(handle));
}

void QtDisplay::ApplyShown(const win::WindowView& view, QWidget* widget) {
    if (!widget->isWindow()) {
        widget->setVisible(view.visible);
        return;
    }
    if (!view.visible) {
        widget->hide();
        return;
    }
    if (view.iconic) widget->showMinimized();
    else widget->show();
    ApplyFocusable(view, widget);
    ApplyActive(view, widget);  // the core may have activated it before it was shown
    RaiseOwnedAbove(view.hwnd, true);
}

namespace {

// A window that takes no focus (one the core has disabled under a modal one, shown from the
// tray perhaps) is not asked to become active: Qt would refuse with a warning on standard
// error, and the desktop keeps the modal window active either way.
void Activate(QWidget* window) {
    if (const QWindow* handle = window->windowHandle(); handle && handle->flags().testFlag(Qt::WindowDoesNotAcceptFocus))
        return;
    window->activateWindow();
}

}  // namespace

void QtDisplay::ApplyActive(const win::WindowView& view, QWidget* widget) {
    if (!widget->isWindow() || !view.active || !widget->isVisible()) return;
    widget->raise();
    Activate(widget);
    RaiseOwnedAbove(view.hwnd, false);
}

// A window stays above its owner: shown or raised, the owner would otherwise cover the
// dialogs it owns (a window manager such as openbox stacks a transient that was mapped while
// its owner was hidden as a window of its own), and a modal one among them would lie hidden
// under the window it disables, which then takes no click. No Wayland client may raise a
// window: there, the windows an owner just shown covers are mapped again, and the compositor
// puts the window it maps last on top.
void QtDisplay::RaiseOwnedAbove(HWND owner, bool ownerJustShown) {
    const bool remap = ownerJustShown && QGuiApplication::platformName() == QLatin1String("wayland");
    for (HWND hwnd : win::TopLevelWindows()) {
        const View view(hwnd);
        if (!view || view->owner != owner || !view->visible) continue;
        QWidget* window = WidgetFor(hwnd);
        if (!window || !window->isVisible()) continue;
        if (remap) {
            window->hide();
            window->show();
        } else {
            window->raise();
        }
        RaiseOwnedAbove(hwnd, ownerJustShown);
    }
}

void QtDisplay::ApplyFocus(const win::WindowView& view, QWidget* widget) {
    if (!widget) return;
    if (!view.focused) {
        // Cleared only when the window keeps no focus at all: clearing tells a screen reader
        // the widget has the focus once more. Focus moving on to another control, or to
        // another window being activated, is shown when it arrives there.
        const HWND window = HwndOf(widget->window());
        if (widget->hasFocus() && !win::FocusedWindow() && win::ActiveWindow() == window) widget->clearFocus();
        return;
    }
    QWidget* window = widget->window();
    // Focus the core moves (by Tab, by a dialog opening or closing) is drawn on buttons and
    // check boxes too, as focus moved by the keyboard is.
    window->setAttribute(Qt::WA_KeyboardFocusChange);
    widget->setFocus(Qt::OtherFocusReason);
    if (window->isVisible() && !window->isActiveWindow()) Activate(window);
}

// A window the core has disabled takes no focus from the desktop either: a window manager
// giving the focus back when a window closes would otherwise pick it, and a screen reader
// would announce it before the core brings its modal one forward.
void QtDisplay::ApplyFocusable(const win::WindowView& view, QWidget* widget) {
    if (QWindow* window = widget->windowHandle()) window->setFlag(Qt::WindowDoesNotAcceptFocus, !view.enabled);
}

void QtDisplay::ApplyIcon(const win::WindowView& view, QWidget* widget) {
    if (!widget->isWindow()) return;
    QIcon icon;
    for (HICON handle : {view.bigIcon, view.smallIcon}) {
        if (!handle || (handle == view.smallIcon && handle == view.bigIcon && !icon.isNull())) continue;
        const win::IconPixels pixels = win::DescribeIcon(handle);
        if (const QImage image = ToImage(pixels); !image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    widget->setWindowIcon(icon);
    // The program's image stands for its windows that have none of their own (its dialogs
    // and message boxes), also where no icon theme knows it: not the desktop's generic one.
    if (!icon.isNull()) QApplication::setWindowIcon(icon);
}

void QtDisplay::ApplyMoved(const win::WindowView& view, QWidget* widget) {
    const QRect rect = ToQRect(view.rect);
    if (!widget->isWindow()) {
        widget->setGeometry(rect);
        if (IsIconStatic(view)) ShowSystemIcon(view, widget);
        return;
    }
    if (rect.isEmpty()) return;
    widget->setFixedSize(rect.size());  // dialogs have no sizing border
    widget->move(rect.topLeft());
}

// The desktop's own image of a system icon, as large as the control's rectangle allows.
void QtDisplay::ShowSystemIcon(const win::WindowView& view, QWidget* widget) {
    auto* label = qobject_cast<QLabel*>(widget);
    if (!label) return;
    QStyle::StandardPixmap image{};
    switch (win::SystemIconOf(view)) {
    case IDI_HAND: image = QStyle::SP_MessageBoxCritical; break;
    case IDI_ASTERISK: image = QStyle::SP_MessageBoxInformation; break;
    default: label->clear(); return;
    }
    const int extent = std::min(view.rect.right - view.rect.left, view.rect.bottom - view.rect.top);
    label->setAlignment(Qt::AlignCenter);
    if (extent <= 0) label->clear();
    else label->setPixmap(label->style()->standardIcon(image, nullptr, label).pixmap(extent));
}

void QtDisplay::ApplyIconic(const win::WindowView& view, QWidget* widget) {
    if (!widget->isWindow() || !view.visible || widget->isMinimized() == view.iconic) return;
    if (view.iconic) widget->showMinimized();
    else widget->showNormal();
}

void QtDisplay::ReportActivate(QWidget* widget) {
    if (applying_) return;
    win::input::Activate(HwndOf(widget->window()));
}

// Each kind of event to its own handler. Input for a window a modal one blocks goes to none.
bool QtDisplay::eventFilter(QObject* watched, QEvent* event) {
    const HWND hwnd = HwndOf(watched);
    if (!hwnd) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (IsUserInput(event->type())) {
        if (const HWND modal = win::BlockingModal(hwnd)) return OnBlockedInput(hwnd, modal, widget, *event);
        if (Hold(widget, *event)) return true;
    }
    switch (event->type()) {
    case QEvent::KeyPress: return OnKeyPress(hwnd, *static_cast<QKeyEvent*>(event));
    case QEvent::FocusIn: OnFocusIn(hwnd, *static_cast<QFocusEvent*>(event)); return false;
    case QEvent::WindowActivate: OnWindowActivate(hwnd, widget); return false;
    case QEvent::Close: return OnClose(hwnd, widget, *event);
    case QEvent::Move: OnMove(hwnd, widget); return false;
    case QEvent::WindowStateChange: OnWindowStateChange(hwnd, widget); return false;
    default: return false;
    }
}

// The window waits on a modal one: nothing of this reaches it; a press brings the modal one
// to the front, as the core decides.
bool QtDisplay::OnBlockedInput(HWND hwnd, HWND modal, QWidget* widget, const QEvent& event) {
    const bool key = event.type() == QEvent::KeyPress;
    if (key || event.type() == QEvent::MouseButtonPress) {
        DEBUG_SAY(Input, "Qt %s in %#x dropped: modal %#x blocks it", key ? "key" : "click", hwnd.value, modal.value);
        ReportActivate(widget);
    }
    return true;
}

// The dialog manager's keys (Tab, Enter, Escape, and Space and the arrows where the control
// keeps none) go to the core: Qt must not move the focus or press buttons itself. Those the
// control keeps are its widget's: an edit's arrows and typing.
bool QtDisplay::OnKeyPress(HWND hwnd, const QKeyEvent& event) {
    const UINT key = DialogKeyOf(event.key());
    if (!key || win::KeysKeptBy(hwnd).Keeps(key)) return false;
    win::input::Key(hwnd, key, (event.modifiers() & Qt::ShiftModifier) != 0);
    return true;
}

// A click moved Qt's focus: the core decides, after what came before the click.
void QtDisplay::OnFocusIn(HWND hwnd, const QFocusEvent& event) {
    if (applying_ || event.reason() != Qt::MouseFocusReason) return;
    if (!held_.empty() && !releasing_) held_.push_back({WidgetFor(hwnd), nullptr});
    else ReportFocusByClick(hwnd);
}

// Where the core refuses, Qt's focus goes back to the core's.
void QtDisplay::ReportFocusByClick(HWND hwnd) {
    if (const View view(hwnd); !view || view->focused) return;
    if (win::input::Focus(hwnd)) return;
    const Applying applying(applying_);
    if (QWidget* focused = WidgetFor(win::FocusedWindow())) focused->setFocus(Qt::OtherFocusReason);
}

// Qt gives a key to the widget with Qt's focus as it comes, and a burst of keys in one turn
// of its loop: a Tab reported before a key may still wait in the core's queue, and the core
// moves the focus only as it takes the Tab. So while the core has something to take, input
// waits (and all after it, in order), and goes once the core has taken all before it.
bool QtDisplay::Hold(QWidget* widget, QEvent& event) {
    if (releasing_ || event.type() == QEvent::ShortcutOverride) return false;
    if (held_.empty() && !win::InputPending()) return false;
    DEBUG_SAY(Input, "Qt %s in %#x held: the core has not taken what came before", InputKindOf(event.type()), HwndOf(widget).value);
    QWidget* focus = widget->window()->focusWidget();
    const bool key = event.type() == QEvent::KeyPress || event.type() == QEvent::KeyRelease;
    held_.push_back({widget, std::unique_ptr<QEvent>(event.clone()), key && widget == (focus ? focus : widget->window())});
    event.accept();  // taken here: not offered to the widgets it lies in as well
    return true;
}

// One piece at a time, until the core has something to take again: a key typed at the focus
// to the control with the focus now in the window it was typed in, as Qt would give it now;
// anything else to where it was given. Input for a window that has gone goes with it.
void QtDisplay::ReleaseHeldInput() {
    while (!held_.empty() && !win::InputPending()) {
        const HeldInput input = std::move(held_.front());
        held_.pop_front();
        if (!input.widget) continue;
        const Applying releasing(releasing_);
        if (!input.event) {
            ReportFocusByClick(HwndOf(input.widget));
            continue;
        }
        QWidget* to = input.widget;
        if (input.toFocus) {
            QWidget* window = to->window();
            to = window->focusWidget() ? window->focusWidget() : window;
        }
        QCoreApplication::sendEvent(to, input.event.get());
    }
}

void QtDisplay::OnWindowActivate(HWND hwnd, QWidget* widget) {
    if (!widget->isWindow()) return;
    // The desktop activated a window the core keeps blocked: the core answers with its modal.
    if (win::BlockingModal(hwnd)) {
        ReportActivate(widget);
    } else if (QWidget* focused = WidgetFor(win::FocusedWindow()); focused && focused->window() == widget) {
        // Active at last: the core's focus, not what Qt remembers of the window, drawn as
        // ApplyFocus draws it. Where Qt remembers the same, Qt gives it the focus itself as
        // the activation goes on: given twice, a screen reader says it twice.
        const Applying applying(applying_);
        widget->setAttribute(Qt::WA_KeyboardFocusChange);
        if (widget->focusWidget() != focused) focused->setFocus(Qt::OtherFocusReason);
    }
}

// The close box: the core decides whether the window goes.
bool QtDisplay::OnClose(HWND hwnd, QWidget* widget, QEvent& event) {
    if (!widget->isWindow()) return false;
    event.ignore();
    if (const HWND modal = win::BlockingModal(hwnd)) {
        DEBUG_SAY(Input, "Qt close box of %#x: modal %#x blocks it", hwnd.value, modal.value);
        ReportActivate(widget);
    } else if (!applying_) {
        win::input::CloseBox(hwnd);
    }
    return true;
}

// Where the desktop put a window, dragged there or placed by the window manager. A Wayland
// client never learns its place: there the compositor's placement of dialogs stands, and
// nothing is reported.
void QtDisplay::OnMove(HWND hwnd, QWidget* widget) {
    if (!widget->isWindow() || !widget->isVisible() || QGuiApplication::platformName() == QLatin1String("wayland")) return;
    const QPoint at = widget->pos();
    win::input::Moved(hwnd, POINT{at.x(), at.y()});
}

// Minimized or restored by the desktop; where the core refuses, the window shows the core's state.
void QtDisplay::OnWindowStateChange(HWND hwnd, QWidget* widget) {
    const View view(hwnd);
    if (applying_ || !widget->isWindow() || !view || view->iconic == widget->isMinimized()) return;
    if (win::input::Minimize(hwnd, widget->isMinimized())) return;
    const Applying applying(applying_);
    ApplyIconic(*view, widget);
}

QMenu* QtDisplay::MenuFor(HMENU menu) const {
    const auto it = menus_.find(menu.value);
    return it == menus_.end() ? nullptr : it->second.widget.data();
}

void QtDisplay::ShowMenu(const win::MenuView& view) {
    CloseMenu(view.menu);
    for (HostDrawnMenu* host : HostDrawnMenus(this))
        if (host->Show(view)) return;  // the notification area that asked for it draws it
    auto* menu = new QMenu;
    for (const win::MenuItemView& item : view.items) {
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(ToQt(item.text));
        action->setData(QVariant::fromValue<uint>(item.command));
        if (item.isDefault) menu->setDefaultAction(action);  // Qt's styles draw it bold
    }
    const HMENU handle = view.menu;
    menus_[handle.value] = OpenMenu{menu, std::nullopt};
    connect(menu, &QMenu::triggered, this, [this, handle](QAction* action) {
        if (const auto it = menus_.find(handle.value); it != menus_.end())
            it->second.chosen = action->data().toUInt();
    });
    // Qt hides a menu before it tells which action was triggered: the outcome is known
    // only once the events of the closing have been handled.
    connect(menu, &QMenu::aboutToHide, this, [this, handle, menu] {
        QMetaObject::invokeMethod(this, [this, handle, menu] { MenuClosed(handle, menu); }, Qt::QueuedConnection);
    });
    // A Wayland client places no window at a point of the screen, and a menu with no shown
    // window of the program's to hang from is a window of its own, which a tiling compositor
    // stretches over the screen: at its own fixed size it is placed as a dialog is.
    if (QGuiApplication::platformName() == QLatin1String("wayland")) menu->setFixedSize(menu->sizeHint());
    // Returns at once; the core's loop goes on pumping while the menu is open.
    menu->popup(QPoint(view.at.x, view.at.y));
}

void QtDisplay::MenuClosed(HMENU handle, const QMenu* closed) {
    const auto it = menus_.find(handle.value);
    if (it == menus_.end() || it->second.widget != closed) return;  // taken away by the core, or reported
    const OpenMenu menu = std::move(it->second);
    menus_.erase(it);
    if (menu.widget) menu.widget->deleteLater();
    if (menu.chosen) win::input::MenuChosen(handle, *menu.chosen);
    else win::input::MenuDismissed(handle);
}

void QtDisplay::CloseMenu(HMENU handle) {
    for (HostDrawnMenu* host : HostDrawnMenus(this)) host->Close(handle);
    const auto it = menus_.find(handle.value);
    if (it == menus_.end()) return;
    const QPointer<QMenu> menu = it->second.widget;
    menus_.erase(it);  // first, so that its closing reports nothing
    if (!menu) return;
    menu->hide();
    menu->deleteLater();
}

void QtDisplay::SetBusy(bool busy) {
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Handed to the display server now, not when the thread next waits: it is about to
        // block. Nothing the user does is taken meanwhile.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    } else if (QApplication::overrideCursor()) {
        QApplication::restoreOverrideCursor();
    }
}

POINT QtDisplay::CursorPosition() {
    const QPoint at = QCursor::pos();
    return POINT{at.x(), at.y()};
}

// Qt shows a tray icon over D-Bus, as a StatusNotifierItem, when a StatusNotifierWatcher on
// the session bus says that a host is registered with it (on X11; elsewhere there is
// nothing else), and otherwise over XEmbed, as a window docked in the notification area's.
// Qt asks once for each icon, when it is made; so does AddTrayIcon, the same way.
bool QtDisplay::StatusNotifierTray() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
    const QString watcherName = QStringLiteral("org.kde.StatusNotifierWatcher");
    QDBusInterface watcher(watcherName, QStringLiteral("/StatusNotifierWatcher"), watcherName, QDBusConnection::sessionBus());
    return watcher.isValid() && watcher.property("IsStatusNotifierHostRegistered").toBool();
}

bool QtDisplay::AddTrayIcon(const win::TrayIconView& view) {
    const auto key = std::make_pair(view.window.value, view.id);
    const bool area = QSystemTrayIcon::isSystemTrayAvailable();
    // From the first icon on, the area's going and starting is followed.
    if (!areaWatch_) areaWatch_ = new NotificationAreaWatch(this, area);
    areaWatch_->Seen(area);
    if (trayIcons_.contains(key) || !area) return false;
    const bool statusNotifier = StatusNotifierTray();
    auto* icon = new QSystemTrayIcon(this);
    if (const QImage image = ToImage(win::DescribeIcon(view.icon)); !image.isNull())
        icon->setIcon(QIcon(QPixmap::fromImage(image)));
    icon->setToolTip(ToQt(view.tip));
    const HWND window = view.window;
    const UINT id = view.id;
    // A StatusNotifierItem's menu is the host's to draw, where the host can: Qt exports it.
    QPointer<HostDrawnMenu> host;
    if (statusNotifier) {
        host = new HostDrawnMenu(window, [window, id] { win::input::TrayEvent(window, id, WM_RBUTTONUP); }, icon);
        icon->setContextMenu(host->Menu());
    }
    connect(icon, &QSystemTrayIcon::activated, this, [this, window, id, statusNotifier, host](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Context && host) {
            if (host->Open()) return;  // the host's own opening
            host->Withdraw();  // a right click of its own: an opening never answered is over
        }
        if (const UINT message = TrayMouseMessage(reason, statusNotifier)) {
            win::input::TrayEvent(window, id, message);
        }
    });
    icon->show();
    trayIcons_[key] = icon;
    return true;
}

void QtDisplay::RemoveTrayIcon(HWND window, UINT id) {
    const auto it = trayIcons_.find(std::make_pair(window.value, id));
    if (it == trayIcons_.end()) return;
    const QPointer<QSystemTrayIcon> icon = it->second;
    trayIcons_.erase(it);
    if (!icon) return;
    for (HostDrawnMenu* host : HostDrawnMenus(icon)) host->Withdraw();
    icon->hide();  // out of the area now, whatever else the process does next
    icon->deleteLater();
}

UINT QtDisplay::TrayMouseMessage(QSystemTrayIcon::ActivationReason reason, bool statusNotifier) {
    switch (reason) {
    case QSystemTrayIcon::Context: return WM_RBUTTONUP;
    case QSystemTrayIcon::DoubleClick: return WM_LBUTTONDBLCLK;
    // A StatusNotifierItem host knows no double click: its primary click (Activate) is the
    // gesture that brings a window back, so it stands for one.
    case QSystemTrayIcon::Trigger: return statusNotifier ? WM_LBUTTONDBLCLK : WM_LBUTTONUP;
    case QSystemTrayIcon::MiddleClick: return kMiddleButtonUp;
    case QSystemTrayIcon::Unknown: break;
    }
    return 0;
}

void QtDisplay::Wait(std::optional<std::uint64_t> deadline) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The core waits: it has taken all it was given.
    ReleaseHeldInput();
    if (win::InputPending()) return;
    if (deadline && TickMilliseconds() >= *deadline) {
        // A core behind its timers waits for nothing: what is already there first, so that
        // it still gets painted.
        QCoreApplication::processEvents();
        ReconcileEdits();
        return;
    }
    ReconcileEdits();
    while (!win::InputPending()) {
        ReleaseHeldInput();
        if (win::InputPending() || (deadline && TickMilliseconds() >= *deadline)) return;
        ArmDeadline(deadline);
        if (!startUpMemoryReturned_) {
            // The first time there is nothing to do, start-up is over: what it freed goes back
            // to the system, not kept in the heap for the rest of a long idle life.
            startUpMemoryReturned_ = true;
            malloc_trim(0);
        }
        // One turn of Qt's own loop: it handles what is there, else sleeps until something
        // comes (input, the deadline's timer, a signal's byte). With no loop of ours to
        // quit, nothing wakes it a second time.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        deadline_.stop();
        ReconcileEdits();
    }
}

void QtDisplay::ArmDeadline(std::optional<std::uint64_t> deadline) {
    if (deadlineFd_ < 0) {
        if (deadline)
            deadline_.start(static_cast<int>(std::min<std::uint64_t>(*deadline - std::min(*deadline, TickMilliseconds()), INT_MAX)));
        return;
    }
    // Set already for this moment: one call of the kernel less a turn. Once passed, it
    // stays passed (and read) until set for another.
    if (armedFor_ == deadline) return;
    itimerspec at{};  // all zero: none
    if (deadline) {
        at.it_value.tv_sec = static_cast<time_t>(*deadline / 1000);
        at.it_value.tv_nsec = static_cast<long>(*deadline % 1000 * 1'000'000) + 1;  // never all zero
    }
    timerfd_settime(deadlineFd_, TFD_TIMER_ABSTIME, &at, nullptr);
    armedFor_ = deadline;
}

}  // namespace qtdriver
