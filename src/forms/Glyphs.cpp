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
    }
    return {};
}

} // namespace sup055
