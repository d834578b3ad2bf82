// The style of the read-only edits that show the panel's figures. Each new figure repaints
// its edit, and the desktop's style draws the edit's panel (its background and rounded,
// antialiased frame) anew each time: more than the text itself costs. The panel of an edit
// whose size, state and colours are the same as before is the same picture, so it is drawn
// once, by the style the rest of the program wears, and copied after.
#pragma once

#include <QHash>
#include <QPixmap>
#include <QProxyStyle>

namespace qtdriver {

class CachedPanelStyle final : public QProxyStyle {
public:
    // Over a style of its own of the kind the application wears, or over `base`, which it
    // then owns.
    explicit CachedPanelStyle(QStyle* base = nullptr);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;

private:
    // What the style's drawing of a panel depends on.
    struct PanelKey {
        QSize size;
        qreal pixelRatio;
        unsigned state;
        int direction;
        int lineWidth;
        int midLineWidth;
        qint64 palette;
        friend bool operator==(const PanelKey&, const PanelKey&) = default;
        friend size_t qHash(const PanelKey& key, size_t seed) {
            return qHashMulti(seed, key.size.width(), key.size.height(), key.pixelRatio, key.state, key.direction,
                              key.lineWidth, key.midLineWidth, key.palette);
        }
    };
    // A panel as it was drawn, or, when every column between its two ends is the same (a
    // frame round a plain fill), its two ends and one such column: the same picture in a
    // fraction of the memory.
    struct Panel {
        QPixmap whole;
        QPixmap left, column, right;
    };
    static Panel Keep(const QImage& drawn, qreal pixelRatio);
    // A few edits' sizes in a few states: let go of all at once if it ever grows past that.
    static constexpr qsizetype kMostPanels = 64;
    mutable QHash<PanelKey, Panel> panels_;
};

}  // namespace qtdriver
