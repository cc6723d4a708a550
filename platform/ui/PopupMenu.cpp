#include "platform/ui/PopupMenu.h"

namespace zorva {

MenuItem::MenuItem(QObject* parent, const char* name, const QString& caption, const QKeySequence& shortCut)
    : QAction(caption, parent)
{
    setObjectName(QString::fromUtf8(name));
    // Shown in the menu; the window's key dispatch acts on it, not Qt's shortcut map, so that a
    // control's menu can take precedence over the window's without ambiguity.
    setShortcut(shortCut);
    setShortcutContext(Qt::WidgetShortcut);
    connect(this, &QAction::triggered, this, [this] { Guard([this] { Click(); }); });
}

void MenuItem::Click()
{
    if (OnClick) OnClick(this);
}

PopupMenu::PopupMenu(QWidget* parent, const char* name) : QMenu(parent)
{
    setObjectName(QString::fromUtf8(name));
}

MenuItem* PopupMenu::AddItem(const char* name, const QString& caption, const QKeySequence& shortCut)
{
    auto* item = new MenuItem(this, name, caption, shortCut);
    addAction(item);
    return item;
}

void PopupMenu::AddSeparator(const char* name)
{
    addSeparator()->setObjectName(QString::fromUtf8(name));
}

MenuItem* PopupMenu::Item(const char* name) const
{
    return findChild<MenuItem*>(QString::fromUtf8(name), Qt::FindDirectChildrenOnly);
}

MenuItem* PopupMenu::FindShortCut(const QKeySequence& key) const
{
    for (QAction* a : actions()) {
        auto* item = qobject_cast<MenuItem*>(a);
        if (item && item->isEnabled() && item->isVisible() && !item->shortcut().isEmpty() &&
            item->shortcut().matches(key) == QKeySequence::ExactMatch)
            return item;
    }
    return nullptr;
}

bool PopupMenu::event(QEvent* e)
{
    return GuardReturn(true, [&] { return QMenu::event(e); });
}

} // namespace zorva
