#include "src/forms/Glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

// The resources live in the module's static library: nothing else would pull them in.
static void InitGlyphResources()
{
    Q_INIT_RESOURCE(Glyphs);
}

namespace sup055 {
namespace {

// A green check mark on 16 x 16, drawn as a path so that it stays sharp at any scale.
QIcon CheckMark()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.moveTo(2.5, 8.5);
    path.lineTo(6.5, 12.5);
    path.lineTo(13.5, 3.5);
    p.setPen(QPen(QColor(0x2e, 0x5c, 0x0e), 3.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(QColor(0x73, 0xd2, 0x16), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.end();
    return QIcon(pixmap);
}

// The selection buttons of the multi-select lookup, drawn by us on 16 x 16: a stack of ticked
// boxes (select all), of empty boxes (clear all), and a ticked box beside an empty one with arrows
// between them (invert).
void Box(QPainter& p, const QRectF& r, bool ticked)
{
    p.setPen(QPen(QColor(0x55, 0x57, 0x53), 1.0));
    p.setBrush(Qt::white);
    p.drawRect(r);
    if (!ticked) return;
    QPainterPath tick;
    tick.moveTo(r.left() + 1.5, r.center().y());
    tick.lineTo(r.left() + r.width() * 0.42, r.bottom() - 1.5);
    tick.lineTo(r.right() - 1.2, r.top() + 1.2);
    p.setPen(QPen(QColor(0x2e, 0x5c, 0x0e), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
}

QIcon SelectionGlyph(GlyphKind kind)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (kind == GlyphKind::Invert) {
        Box(p, QRectF(0.5, 4.5, 6, 6), true);
        Box(p, QRectF(9.5, 4.5, 6, 6), false);
        p.setPen(QPen(QColor(0x20, 0x4a, 0x87), 1.2));
        p.drawLine(QPointF(3.5, 2.5), QPointF(12.5, 2.5));
        p.drawLine(QPointF(10.5, 0.8), QPointF(12.5, 2.5));
        p.drawLine(QPointF(3.5, 13.5), QPointF(12.5, 13.5));
        p.drawLine(QPointF(5.5, 15.2), QPointF(3.5, 13.5));
    } else {
        const bool ticked = kind == GlyphKind::SelectAll;
        Box(p, QRectF(0.5, 0.5, 7, 7), ticked);
        Box(p, QRectF(8.5, 0.5, 7, 7), ticked);
        Box(p, QRectF(0.5, 8.5, 7, 7), ticked);
        Box(p, QRectF(8.5, 8.5, 7, 7), ticked);
    }
    p.end();
    return QIcon(pixmap);
}

} // namespace

QIcon Glyph(GlyphKind kind)
{
    static const bool loaded = (InitGlyphResources(), true);
    (void)loaded;
    switch (kind) {
    case GlyphKind::Lookup:
        return QIcon(QStringLiteral(":/glyphs/lookup.png"));
    case GlyphKind::Cancel:
        return QIcon(QStringLiteral(":/glyphs/cancel.png"));
    case GlyphKind::Ok:
        return CheckMark();
    case GlyphKind::SelectAll:
    case GlyphKind::ClearAll:
    case GlyphKind::Invert:
        return SelectionGlyph(kind);
    }
    return {};
}

} // namespace sup055
