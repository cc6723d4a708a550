// Internal: the application-wide event filter that gives controls their enter, exit and key events,
// windows their key preview, and pop-up menus their shortcuts. It tracks, per window, the control
// that last entered, so an exit runs only when the focus really leaves it within the window.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <utility>
#include <vector>

class QKeyEvent;
class QFocusEvent;

namespace zorva {

class Dispatcher : public QObject {
public:
    // Created on first use, installed on the application, destroyed by Application::Shutdown.
    static Dispatcher& Instance();
    ~Dispatcher() override;

    QWidget* Tracked(QWidget* window);
    void SetTracked(QWidget* window, QWidget* control);

    static void RunEnter(QWidget* control);
    static void RunExit(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Dispatcher() = default;
    void Focus(QWidget* widget, QFocusEvent* event);
    bool Key(QWidget* widget, QKeyEvent* event);

    std::vector<std::pair<QPointer<QWidget>, QPointer<QWidget>>> tracked_;
    bool replaying_ = false;
};

} // namespace zorva
