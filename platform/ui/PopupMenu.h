// A pop-up menu of a window or a control, with named items. The items' shortcuts act anywhere in
// the window (a window's menu) or anywhere inside the control (a control's menu); the control's own
// menu wins over the window's. The right mouse button opens it.
#pragma once

#include "platform/ui/Guard.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include <functional>

namespace zorva {

class MenuItem : public QAction {
    Q_OBJECT
public:
    MenuItem(QObject* parent, const char* name, const QString& caption, const QKeySequence& shortCut = {});

    QString Caption() const { return text(); }
    QKeySequence ShortCut() const { return shortcut(); }
    // Runs the bound handler; its exceptions pass to the caller.
    void Click();

    std::function<void(QObject* sender)> OnClick;
};

class PopupMenu : public QMenu {
    Q_OBJECT
public:
    PopupMenu(QWidget* parent, const char* name);

    MenuItem* AddItem(const char* name, const QString& caption, const QKeySequence& shortCut = {});
    void AddSeparator(const char* name);
    MenuItem* Item(const char* name) const;
    // The enabled item whose shortcut is the key, or nullptr.
    MenuItem* FindShortCut(const QKeySequence& key) const;

protected:
    bool event(QEvent* e) override;
};

} // namespace zorva
