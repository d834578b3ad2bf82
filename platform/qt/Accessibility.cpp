#include "qt/Accessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QRadioButton>

#include "qt/QtDisplay.h"
#include "text/Cp1251.h"

namespace qtdriver {

namespace {

// A top-level window as the core knows it: Qt sees a bare widget and calls it a client
// area ("filler" to AT-SPI). Read from the core when asked: Qt may ask while the widget is
// being made, before it stands for a window.
class WindowAccessible final : public QAccessibleWidget {
public:
    explicit WindowAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Client) {}

    QAccessible::Role role() const override {
        const auto view = win::Describe(QtDisplay::HandleOf(widget()));
        switch (view ? view->role : win::WindowRole::None) {
        case win::WindowRole::Frame: return QAccessible::Window;
        case win::WindowRole::Dialog: return QAccessible::Dialog;
        case win::WindowRole::Alert: return QAccessible::AlertMessage;
        case win::WindowRole::None: break;
        }
        return QAccessible::Client;
    }

    // Active as the core has it. Qt tells a screen reader of a frame losing the desktop's
    // focus while it still counts the frame active itself, which the reader takes for the
    // frame being activated; the core has activated the next window by then.
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (const HWND window = QtDisplay::HandleOf(widget())) state.active = win::ActiveWindow() == window;
        return state;
    }
};

// Qt calls a radio button that does not uncheck the others of its group itself a check
// box; the core does that unchecking here, and to the user it is a radio button all the
// same: its text, its check mark, and a click to choose it.
class RadioButtonAccessible final : public QAccessibleWidget {
public:
    explicit RadioButtonAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::RadioButton) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            // Without the mnemonic marks: "&&" is a "&", "&x" an x.
            if (const auto view = win::Describe(QtDisplay::HandleOf(widget())))
                return QString::fromStdString(text::ToUtf8(win::WithoutPrefixes(view->text)));
            return button()->text();
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button()->isChecked();
        return state;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (widget()->isEnabled()) names.prepend(toggleAction());
        return names;
    }
    void doAction(const QString& name) override {
        if (name != toggleAction()) return QAccessibleWidget::doAction(name);
        if (widget()->isEnabled()) button()->click();  // reported as a click is
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    // Asked by the most derived class first; a radio button is asked as one while it is
    // being made, before the driver turns off Qt's own unchecking.
    if (className == QLatin1String("QRadioButton")) return new RadioButtonAccessible(static_cast<QRadioButton*>(widget));
    if (className == QLatin1String("QWidget") && widget->isWindow()) return new WindowAccessible(widget);
    return nullptr;
}

}  // namespace

void InstallAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

}  // namespace qtdriver
