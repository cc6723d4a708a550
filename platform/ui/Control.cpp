/*
 * Attaches event handlers and an alignment to widgets, whether or not their class was written for
 * it. A class deriving from ControlEvents carries its own handlers; another widget gets a hidden
 * child object that holds them. The alignment is stored as a dynamic property, which
 * ArrangeAligned reads when it lays out the children of a container.
 */
#include "platform/ui/Control.h"

#include <QVariant>

namespace zorva {
namespace {

const char* const holderName = "zorva_control_events";
const char* const alignProperty = "zorvaAlign";

// The events of a widget that is not one of our controls.
class EventsHolder : public QObject, public ControlEvents {
public:
    explicit EventsHolder(QWidget* widget) : QObject(widget)
    {
        setObjectName(QString::fromLatin1(holderName));
    }
};

} // namespace

ControlEvents::~ControlEvents() = default;

ControlEvents* FindEvents(QWidget* widget)
{
    if (!widget) return nullptr;
    if (auto* own = dynamic_cast<ControlEvents*>(widget)) return own;
    QObject* holder =
        widget->findChild<QObject*>(QString::fromLatin1(holderName), Qt::FindDirectChildrenOnly);
    return dynamic_cast<EventsHolder*>(holder);
}

ControlEvents& Events(QWidget* widget)
{
    if (ControlEvents* found = FindEvents(widget)) return *found;
    // The widget owns the new record as its child, so the reference stays valid as long as the
    // widget lives, and FindEvents returns the same record next time.
    return *new EventsHolder(widget);
}

void SetAlign(QWidget* widget, Align align)
{
    widget->setProperty(alignProperty, static_cast<int>(align));
    if (QWidget* parent = widget->parentWidget()) ArrangeAligned(parent);
}

Align GetAlign(const QWidget* widget)
{
    const QVariant v = widget->property(alignProperty);
    return v.isValid() ? static_cast<Align>(v.toInt()) : Align::None;
}

void ArrangeAligned(QWidget* container)
{
    // Each placed child shrinks this rectangle. In a 100 by 80 area, a top child 20 high leaves y
    // 20 to 79; a bottom child 10 high then goes to 79 + 1 - 10 = 70 and leaves y 20 to 69, so a
    // left child becomes 50 high.
    QRect free = container->contentsRect();
    const QObjectList& children = container->children();
    for (Align pass : {Align::Top, Align::Bottom, Align::Left, Align::Right, Align::Client}) {
        for (QObject* o : children) {
            if (!o->isWidgetType()) continue;
            auto* w = static_cast<QWidget*>(o);
            // isHidden is true only for a child hidden explicitly, so children are also arranged
            // before their window is first shown; isVisible would skip them then.
            if (w->isWindow() || w->isHidden() || GetAlign(w) != pass) continue;
            switch (pass) {
            case Align::Top:
                w->setGeometry(free.x(), free.y(), free.width(), w->height());
                free.setTop(free.top() + w->height());
                break;
            case Align::Bottom:
                w->setGeometry(free.x(), free.bottom() + 1 - w->height(), free.width(), w->height());
                free.setBottom(free.bottom() - w->height());
                break;
            case Align::Left:
                w->setGeometry(free.x(), free.y(), w->width(), free.height());
                free.setLeft(free.left() + w->width());
                break;
            case Align::Right:
                w->setGeometry(free.right() + 1 - w->width(), free.y(), w->width(), free.height());
                free.setRight(free.right() - w->width());
                break;
            case Align::Client:
                // The rectangle is not reduced here, so several client children lie on top of each
                // other.
                w->setGeometry(free);
                break;
            case Align::None:
                break;
            }
        }
    }
}

} // namespace zorva
