/*
 * Draws a line edit's panel once through the base style, keeps the picture in a hash under
 * everything it depends on, and paints later requests from there. drawPrimitive looks the key up
 * and on a miss draws into an image, which Keep stores whole or as two ends and a column. Other
 * elements go straight to the base style.
 */
#include "qt/CachedPanelStyle.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

#include <cmath>

namespace qtdriver {
namespace {

// How wide each end of a panel is kept, in the widget's pixels: past the frame and its
// rounded corners in any style we know of. Whether the rest is all one column is checked.
constexpr int kEndWidth = 8;

}  // namespace

// A new instance, because QProxyStyle takes ownership of its base and the application's style
// already has an owner.
CachedPanelStyle::CachedPanelStyle(QStyle* base)
    : QProxyStyle(base ? base : QStyleFactory::create(QApplication::style()->name())) {}

CachedPanelStyle::Panel CachedPanelStyle::Keep(const QImage& drawn, qreal pixelRatio) {
    Panel panel;
    // Ends cut at whole pixels of the screen's, whatever its scale.
    const qreal ratio = std::round(pixelRatio);
    const int end = kEndWidth * static_cast<int>(ratio);
    const int width = drawn.width();
    // A fractional scale such as 1.25 keeps the picture whole. At ratio 2 an end is 16 pixels, so
    // the width must exceed 34.
    bool columnsAlike = ratio == pixelRatio && width > 2 * end + static_cast<int>(ratio);
    for (int y = 0; columnsAlike && y < drawn.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(drawn.constScanLine(y));
        // Pixels are compared along each row only, so a fill that changes from top to bottom still
        // counts as alike columns.
        for (int x = end + 1; columnsAlike && x < width - end; ++x) columnsAlike = line[x] == line[end];
    }
    if (!columnsAlike) {
        panel.whole = QPixmap::fromImage(drawn);
        panel.whole.setDevicePixelRatio(pixelRatio);
        return panel;
    }
    const auto slice = [&](int x, int w) {
        QPixmap part = QPixmap::fromImage(drawn.copy(x, 0, w, drawn.height()));
        part.setDevicePixelRatio(pixelRatio);
        return part;
    };
    panel.left = slice(0, end);
    panel.column = slice(end, static_cast<int>(ratio));
    panel.right = slice(width - end, end);
    return panel;
}

void CachedPanelStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const {
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    // The cast gives null for a null option, so the frame is tested before the rectangle is read.
    if (element != PE_PanelLineEdit || !frame || option->rect.isEmpty()) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const qreal ratio = painter->device()->devicePixelRatio();
    // The position is left out: edits alike in the rest share one picture wherever they stand.
    const PanelKey key{option->rect.size(),   ratio,           static_cast<unsigned>(option->state),
                       option->direction,     frame->lineWidth, frame->midLineWidth,
                       option->palette.cacheKey()};
    auto found = panels_.constFind(key);
    if (found == panels_.cend()) {
        QImage drawn(option->rect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        drawn.setDevicePixelRatio(ratio);
        drawn.fill(Qt::transparent);
        QStyleOptionFrame atOrigin = *frame;
        atOrigin.rect.moveTopLeft(QPoint(0, 0));
        QPainter drawing(&drawn);
        QProxyStyle::drawPrimitive(element, &atOrigin, &drawing, widget);
        // Painting must end before Keep reads the image.
        drawing.end();
        // Cleared before the insertion, so that found points to a live entry.
        if (panels_.size() >= kMostPanels) panels_.clear();
        found = panels_.insert(key, Keep(drawn, ratio));
    }
    const QRect& at = option->rect;
    if (!found->whole.isNull()) {
        painter->drawPixmap(at.topLeft(), found->whole);
        return;
    }
    painter->drawPixmap(at.topLeft(), found->left);
    const QRectF middle(at.left() + kEndWidth, at.top(), at.width() - 2 * kEndWidth, at.height());
    painter->drawPixmap(middle, found->column, QRectF(QPointF(0, 0), found->column.deviceIndependentSize()));
    // QRect's right() is the last pixel inside: with left 10 and width 100 it is 109, and this end
    // covers 102 to 109, next to a middle of 18 to 101.
    painter->drawPixmap(at.right() + 1 - kEndWidth, at.top(), found->right);
}

}  // namespace qtdriver
