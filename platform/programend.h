#pragma once
// Ending the program from inside an event handler, and the boundary at which
// Qt calls our handlers.
//
// endProgram() unwinds the calling handler at once (nothing after the call
// runs) up to its EventGuard, which hands the exit status to the Terminator
// and from then on refuses to run any further handler. No exception ever
// crosses Qt code: every handler the window connects runs through
// EventGuard::run.

#include "platform/numbers.h"

#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace platform {

class Dialogs;

// Thrown by endProgram() and endProgramTelling(); caught only by EventGuard.
struct ProgramEnd {
    int status = 0;
    std::optional<QString> told; // shown in a box before the program ends
};

[[noreturn]] void endProgram(int status = 0);
// Ends the program as endProgram() does, once a message box has told the
// player why; no handler runs behind the box.
[[noreturn]] void endProgramTelling(const QString &why, int status);

class Terminator {
public:
    virtual ~Terminator() = default;
    // Called once, when a handler has ended the program.
    virtual void terminate(int status) = 0;
};

// Leaves every running event loop with the status. A program that ends before
// its event loop starts asks hasEnded() instead of starting one.
class ApplicationTerminator final : public Terminator {
public:
    void terminate(int status) override;
    bool hasEnded() const { return m_ended; }
    int status() const { return m_status; }

private:
    bool m_ended = false;
    int m_status = 0;
};

class EventGuard {
public:
    // Gives the text shown for a runtime error before the program ends.
    using ErrorText = std::function<QString(const RuntimeError &)>;

    EventGuard(Dialogs &dialogs, Terminator &terminator, ErrorText errorText)
        : m_dialogs(dialogs), m_terminator(terminator), m_errorText(std::move(errorText))
    {
    }

    // Runs one event handler. After the program has ended it runs nothing.
    // A runtime error is shown in a message box and ends the program with
    // status 1; endProgram() ends it with its own status, endProgramTelling()
    // after its box.
    template <typename Handler>
    void run(Handler &&handler) noexcept
    {
        if (m_ended)
            return;
        try {
            std::forward<Handler>(handler)();
        } catch (const ProgramEnd &end) {
            finish(end.status, end.told);
        } catch (const RuntimeError &error) {
            fail(error);
        } catch (const std::exception &error) {
            fail(RuntimeError(RuntimeError::Kind::Internal, QString::fromLocal8Bit(error.what())));
        } catch (...) {
            fail(RuntimeError(RuntimeError::Kind::Internal, QString()));
        }
    }

    bool hasEnded() const { return m_ended; }

private:
    void finish(int status, const std::optional<QString> &told) noexcept;
    void fail(const RuntimeError &error) noexcept;

    Dialogs &m_dialogs;
    Terminator &m_terminator;
    ErrorText m_errorText;
    bool m_ended = false;
};

} // namespace platform
