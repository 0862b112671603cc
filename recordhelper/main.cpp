// quorvella-record: the one program that writes the shared record directory.
// Installed setgid to the record group, it runs for any user of the machine,
// so it trusts nothing of its caller: see sandbox.h for what it resets, and
// protocol.h for its command line, input, answers and exit statuses.

#include "platform/runtime.h"
#include "recordhelper/commands.h"
#include "recordhelper/protocol.h"
#include "recordhelper/sandbox.h"
#include "records/recordfiles.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdio>
#include <exception>
#include <optional>

#ifdef QUORVELLA_SANITIZED
// LeakSanitizer stops the threads by tracing them, which a process that is
// not dumpable (this one, on purpose) forbids: it would fail every exit.
extern "C" const char *__lsan_default_options()
{
    return "detect_leaks=0";
}
#endif

namespace {

using namespace recordhelper;

// Every command the helper knows. A file of commands adds its own here.
constexpr std::array kCommands{&kLoadRecord, &kSaveRecord, &kAddGame, &kReadHistory};

int fail(Exit status, const char *why)
{
    std::fprintf(stderr, "quorvella-record: %s\n", why);
    return int(status);
}

int failUsage(const char *why)
{
    QByteArray names;
    for (const Command *command : kCommands)
        names += (names.isEmpty() ? "" : "|") + QByteArray(command->name.data(), qsizetype(command->name.size()));
    std::fprintf(stderr, "quorvella-record: %s; usage: quorvella-record %s\n", why, names.constData());
    return int(Exit::Usage);
}

const Command *commandNamed(const char *name)
{
    for (const Command *command : kCommands)
        if (command->name == name)
            return command;
    return nullptr;
}

// The installed directory; without privilege the caller's, when given (the
// tests, a build tree), created as the game would create it.
QByteArray recordDirectory(const Start &start)
{
    if (start.callerRecordDir.isEmpty())
        return QByteArray(QUORVELLA_MACHINE_RECORD_DIR "/");
    return records::resolveRecordDirectory(start.callerRecordDir, {}, {}, {});
}

std::optional<Message> requestFor(const Command &command)
{
    if (command.inputLimit == 0)
        return Message{};
    QByteArray input;
    if (readInput(command.inputLimit, input) != ReadResult::Whole)
        return std::nullopt;
    std::optional<Message> request = parseMessage(input);
    const QByteArray name(command.name.data(), qsizetype(command.name.size()));
    if (!request || request->word != name || !command.accepts(*request))
        return std::nullopt;
    return request;
}

Message errorAnswer(const platform::RuntimeError &error)
{
    const int number = errorNumberOf(error.reason());
    const QByteArray reason = number ? QByteArray() : utf8(error.reason());
    return {kErrorAnswer, {QByteArray::number(number), utf8(error.subject()), reason}};
}

} // namespace

int main(int argc, char *argv[])
{
    Start start;
    if (!secureStart(start))
        return fail(Exit::Failed, "cannot set up a safe start");
    if (argc != 2)
        return failUsage("one command, and nothing else");
    const Command *command = commandNamed(argv[1]);
    if (!command)
        return failUsage("unknown command");
    // With privilege the installed directory only: a path of the caller's
    // would point the group's power wherever the caller likes.
    if (start.privileged && !start.callerRecordDir.isEmpty())
        return fail(Exit::Usage, "QUORVELLA_RECORD_DIR is refused: the shared record has one place");
    if (QByteArray(QUORVELLA_MACHINE_RECORD_DIR).isEmpty() && start.callerRecordDir.isEmpty())
        return fail(Exit::Usage, "built without a shared record directory");
    const std::optional<Message> request = requestFor(*command);
    if (!request)
        return fail(Exit::BadInput, "the input is not a valid request");

    Message answer;
    Exit status = Exit::Answered;
    try {
        if (!takePrivilege())
            return fail(Exit::Failed, "cannot take the record group's privilege");
        answer = command->run(recordDirectory(start), *request);
    } catch (const platform::RuntimeError &error) {
        if (error.kind() != platform::RuntimeError::Kind::File) {
            dropPrivilegeForGood();
            return fail(Exit::Failed, "internal error");
        }
        answer = errorAnswer(error);
        status = Exit::FileError;
    } catch (const std::exception &error) {
        dropPrivilegeForGood();
        return fail(Exit::Failed, error.what());
    }
    if (!dropPrivilegeForGood())
        return fail(Exit::Failed, "cannot give up the record group's privilege");
    writeOutput(encodeMessage(answer));
    return int(status);
}
