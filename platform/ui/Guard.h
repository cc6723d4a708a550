// The one guard through which every window handler and library widget event runs. Qt must never
// see an exception: whatever a handler throws is handed to the application object's exception
// handling (which drops the silent abort) and the event ends normally.
#pragma once

#include <exception>
#include <utility>

namespace zorva {

// Hands an exception to Application::Instance().HandleException. Never throws.
void HandleException(std::exception_ptr error) noexcept;

template <class F> void Guard(F&& fn) noexcept
{
    try {
        std::forward<F>(fn)();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

// A callable for QObject::connect that runs `fn` inside the guard.
template <class F> auto Guarded(F fn)
{
    return [fn = std::move(fn)](auto&&... args) mutable {
        Guard([&] { fn(std::forward<decltype(args)>(args)...); });
    };
}

// Runs `fn` inside the guard and returns its result, or `fallback` when it threw (for event()
// overrides and model callbacks that must answer something).
template <class R, class F> R GuardReturn(R fallback, F&& fn) noexcept
{
    try {
        return std::forward<F>(fn)();
    } catch (...) {
        HandleException(std::current_exception());
        return fallback;
    }
}

} // namespace zorva
