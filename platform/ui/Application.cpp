#include "platform/ui/Application.h"

#include "platform/ui/Guard.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include <cstdio>

namespace zorva {
namespace {

Application* instance = nullptr;

Exception ToException(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e;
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
    ShowException = [](const Exception& e) {
        QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), QString::fromStdString(e.Message()),
                        QMessageBox::Ok);
        box.exec();
    };
}

Application::~Application()
{
    // Newest first, so a window created by another is gone before its creator.
    for (auto it = owned_.rbegin(); it != owned_.rend(); ++it)
        if (*it) delete it->data();
    owned_.clear();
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
    if (handling_) {
        std::fprintf(stderr, "error while handling an error: %s\n", e.what());
        return;
    }
    handling_ = true;
    ++handled_;
    try {
        if (OnException) OnException(sender, e);
        else if (ShowException) ShowException(e);
    } catch (const std::exception& inner) {
        std::fprintf(stderr, "error in the exception handler: %s\n", inner.what());
    } catch (...) {
        std::fprintf(stderr, "unknown error in the exception handler\n");
    }
    handling_ = false;
}

void Application::ProcessMessages()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void Application::Own(QWidget* window)
{
    owned_.emplace_back(window);
}

void Application::Disown(QWidget* window)
{
    for (auto& w : owned_)
        if (w == window) w = nullptr;
}

int Application::OwnedCount() const
{
    int n = 0;
    for (const auto& w : owned_)
        if (w) ++n;
    return n;
}

} // namespace zorva
