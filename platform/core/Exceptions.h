// The exceptions of the platform. Messages are the texts users see; `EAbort` is the silent abort that
// ends a user action without any message.
#pragma once

#include <stdexcept>
#include <string>

namespace zorva {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const noexcept { return message_; }
    void SetMessage(std::string message) { message_ = std::move(message); }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// The silent abort: the application object drops it without showing anything.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};

// A database failure. `Message` is the database's own text ("ORA-00942: table or view does not
// exist"); `NativeCode` is the engine's error number when it gives one.
class EDatabaseError : public Exception {
public:
    explicit EDatabaseError(std::string message, int nativeCode = 0)
        : Exception(std::move(message)), nativeCode_(nativeCode)
    {
    }
    int NativeCode() const noexcept { return nativeCode_; }

private:
    int nativeCode_;
};

// A value that cannot be converted to the kind asked for.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// What the user reads when the system refuses memory (std::bad_alloc) anywhere in an action.
inline constexpr const char* kOutOfMemoryMessage = "memória insuficiente para concluir a operação";

// Raises the silent abort.
[[noreturn]] void Abort();

} // namespace zorva
