#include "qt/CachedPanelStyle.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

namespace qtdriver {

CachedPanelStyle::CachedPanelStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

void CachedPanelStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const {
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    if (element != PE_PanelLineEdit || !frame || option->rect.isEmpty()) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const qreal ratio = painter->device()->devicePixelRatio();
    const PanelKey key{option->rect.size(),   ratio,           static_cast<unsigned>(option->state),
                       option->direction,     frame->lineWidth, frame->midLineWidth,
                       option->palette.cacheKey()};
    auto found = panels_.constFind(key);
    if (found == panels_.cend()) {
        QPixmap panel(option->rect.size() * ratio);
        panel.setDevicePixelRatio(ratio);
        panel.fill(Qt::transparent);
        QStyleOptionFrame atOrigin = *frame;
        atOrigin.rect.moveTopLeft(QPoint(0, 0));
        QPainter drawing(&panel);
        QProxyStyle::drawPrimitive(element, &atOrigin, &drawing, widget);
        drawing.end();
        if (panels_.size() >= kMostPanels) panels_.clear();
        found = panels_.insert(key, panel);
    }
    painter->drawPixmap(option->rect.topLeft(), *found);
}

}  // namespace qtdriver
