/*
 * Keeps the single application object through which errors, waiting events and shared windows
 * pass. It is made on first request and lasts until Shutdown; a later request makes a new one.
 * Errors arrive as exception pointers, are turned into an Exception and end at the bound handler
 * or the standard box, with stderr as the last resort. Windows and helpers are held by QPointer,
 * so one deleted elsewhere reads as null instead of dangling.
 */
#include "platform/ui/Application.h"

#include "platform/ui/Form.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Modal.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QWidget>

#include <cstdio>
#include <new>

namespace zorva {
namespace {

Application* instance = nullptr;

// Returning by value copies only the Exception part of a derived error, so a handler gets the
// message but not the original class. A test on the class, as for EAbort below, has to come before
// this call.
Exception ToException(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e;
    } catch (const std::bad_alloc&) {
        return Exception(kOutOfMemoryMessage);
    } catch (const std::exception& e) {
        return Exception(e.what());
    } catch (...) {
        return Exception("Unknown error");
    }
}

} // namespace

void HandleException(std::exception_ptr error) noexcept
{
    if (!QCoreApplication::instance()) {
        std::fprintf(stderr, "unhandled error without an application: %s\n", ToException(error).what());
        return;
    }
    Application::Instance().HandleException(error);
}

Application& Application::Instance()
{
    if (!instance) instance = new Application();
    return *instance;
}

bool Application::Exists()
{
    return instance != nullptr;
}

void Application::Shutdown()
{
    delete instance;
    instance = nullptr;
}

Application::Application()
{
    ShowException = [](const Exception& e) { MessageDlg(e.Message(), mtError, mbOK); };
}

Application::~Application()
{
    // Newest first, so a window created by another is gone before its creator. The list is taken
    // apart first: each window leaves it as it goes.
    const std::vector<QPointer<QWidget>> owned = std::move(owned_);
    owned_.clear();
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
        if (!*it) continue;
        if (auto* form = qobject_cast<Form*>(it->data()))
            form->Free();
        else
            delete it->data();
    }
    for (auto it = helpers_.rbegin(); it != helpers_.rend(); ++it)
        delete it->data();
    helpers_.clear();
}

bool Application::LoadQtTranslation(const QString& language)
{
    // Deleting a translator takes it out of the application.
    delete qtTranslator_.data();
    if (language.isEmpty()) return false;
    auto* translator = new QTranslator;
    if (!translator->load(QStringLiteral("qtbase_") + language,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    qtTranslator_ = translator;
    // Adopt keeps the translator until Shutdown; qtTranslator_ only remembers which one to replace
    // next.
    Adopt(translator);
    return true;
}

void Application::Adopt(QObject* helper)
{
    helpers_.emplace_back(helper);
}

void Application::HandleException(std::exception_ptr error, QObject* sender) noexcept
{
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        return;
    } catch (...) {
    }
    const Exception e = ToException(error);
    // An event run while a handler shows its box can fail and come back here. Without this test a
    // repeating error would stack box upon box. Such an error is not counted in handled_.
    if (handling_) {
        std::fprintf(stderr, "error while handling an error: %s\n", e.what());
        return;
    }
    handling_ = true;
    ++handled_;
    try {
        if (OnException)
            OnException(sender, e);
        else if (ShowException)
            ShowException(e);
    } catch (const std::exception& inner) {
        std::fprintf(stderr, "error in the exception handler: %s\n", inner.what());
    } catch (...) {
        std::fprintf(stderr, "unknown error in the exception handler\n");
    }
    // Both catches above swallow, so this line is reached after a failing handler too; left set,
    // the flag would send later errors to stderr.
    handling_ = false;
}

void Application::ProcessMessages()
{
    // processEvents can leave deferred deletions waiting, so they are delivered first. An object
    // passed to deleteLater may be gone when this returns.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void Application::Own(QWidget* window)
{
    owned_.emplace_back(window);
    // The entry goes with its window, so windows freed meanwhile (one report window per call)
    // leave nothing behind.
    QObject::connect(window, &QObject::destroyed, [window] {
        // The window is already being torn down here, so its address is only compared, never
        // followed. The test covers a disowned window that outlives Shutdown.
        if (instance) instance->Disown(window);
    });
}

void Application::Disown(QWidget* window)
{
    std::erase_if(owned_, [window](const QPointer<QWidget>& w) { return w.isNull() || w.data() == window; });
}

int Application::OwnedCount() const
{
    return static_cast<int>(owned_.size());
}

} // namespace zorva
