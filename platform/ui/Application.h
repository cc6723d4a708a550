// The module's application object: the exception slot (`OnException`), the dropping of the silent
// abort, processing of waiting messages, and ownership of the shared windows, which it destroys
// when the module shuts down.
//
// It exists only while a QApplication exists (created on first use, destroyed by `Shutdown`), and
// holds no Qt object at namespace scope.
#pragma once

#include "platform/core/Exceptions.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <vector>

class QWidget;

namespace zorva {

class Application {
public:
    static Application& Instance();
    // Destroys every owned window and the object itself (the library's unload).
    static void Shutdown();
    static bool Exists();

    // The exception slot; empty means the standard error box.
    std::function<void(QObject* sender, const Exception& error)> OnException;
    // The standard error box, used when `OnException` is empty: an error message box through the
    // modal seam. Replaceable.
    std::function<void(const Exception& error)> ShowException;

    // Drops EAbort; hands anything else to `OnException` (or the standard box). An error raised
    // while one is being handled is reported to stderr instead of recursing.
    void HandleException(std::exception_ptr error, QObject* sender = nullptr) noexcept;

    // Runs the events waiting in the queue (and deferred deletions).
    void ProcessMessages();

    // Windows owned by the application object are destroyed at `Shutdown`, newest first. A window
    // destroyed earlier leaves the list by itself.
    void Own(QWidget* window);
    void Disown(QWidget* window);
    // The entries held: one per live owned window.
    int OwnedCount() const;
    // Helper objects of the platform (the event dispatcher), destroyed at `Shutdown` after the windows.
    void Adopt(QObject* helper);

    // Qt's own texts (the print dialog, the standard buttons, a text field's context menu) in
    // `language` ("pt_BR", "es"), from Qt's translation files, in place of the one loaded before;
    // false, leaving Qt's English, when the language is empty or its file is missing.
    bool LoadQtTranslation(const QString& language);

    // Counts what reached the handler, for tests and diagnostics.
    int HandledCount() const { return handled_; }

private:
    Application();
    ~Application();
    std::vector<QPointer<QWidget>> owned_;
    std::vector<QPointer<QObject>> helpers_;
    QPointer<QObject> qtTranslator_;
    bool handling_ = false;
    int handled_ = 0;
};

} // namespace zorva
