// Helpers of the widget tests: showing a window until it is active, typing into whatever has the
// focus (as a user does), answering modal requests from a queue, and catching what reaches the
// application's exception handler or Qt's own.
#pragma once

#include "platform/ui/Application.h"
#include "platform/ui/Modal.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace zorva::test {

inline void ShowActive(QWidget* w)
{
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

// A key as the user types it: to the widget that has the focus.
inline void Type(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget* target =
        QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, static_cast<Qt::Key>(key), mods);
}

inline void TypeText(const char* text)
{
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClicks(target, QString::fromUtf8(text));
}

inline void ClickOn(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

// Records what reaches the application's handler, and every warning Qt prints about an exception
// it caught (which would mean one escaped a guard).
class Caught {
public:
    Caught()
    {
        Application::Instance().OnException = [this](QObject*, const Exception& e) {
            messages.push_back(e.Message());
        };
        qtWarnings() = 0;
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& msg) {
            if (msg.contains(QLatin1String("exception"), Qt::CaseInsensitive)) ++qtWarnings();
        });
    }
    ~Caught()
    {
        Application::Instance().OnException = nullptr;
        qInstallMessageHandler(previous_);
    }
    static int& qtWarnings()
    {
        static int n = 0;
        return n;
    }
    std::vector<std::string> messages;

private:
    QtMessageHandler previous_;
};

// Answers modal requests from a queue of answers; records each request.
class ModalScript {
public:
    struct Seen {
        ModalRequest::Kind kind;
        std::string text;
        MsgDlgType type;
        MsgDlgButtons buttons;
        QWidget* window;
    };
    using Answer = std::function<int(ModalRequest&)>;

    ModalScript()
        : hook_([this](ModalRequest& r) {
              seen.push_back({r.kind, r.Text.toStdString(), r.Type, r.Buttons, r.Window});
              if (answers.empty()) return r.kind == ModalRequest::Kind::Dialog ? 0 : static_cast<int>(mrOk);
              Answer a = std::move(answers.front());
              answers.pop_front();
              return a(r);
          })
    {
    }
    void Then(Answer a) { answers.push_back(std::move(a)); }
    void Then(int result)
    {
        answers.push_back([result](ModalRequest&) { return result; });
    }

    std::vector<Seen> seen;
    std::deque<Answer> answers;

private:
    ScopedModalHook hook_;
};

} // namespace zorva::test
