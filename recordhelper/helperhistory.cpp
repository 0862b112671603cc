/*
 * Hands finished games to the record helper and reads the whole history back through it. Both
 * directions make one HelperClient::ask, check the shape of the answer and pass any other to
 * unexpected(), which throws. They part on failure: keep() prints one line and returns, while the
 * reader turns a RuntimeError into an entry in the returned history's problems.
 */
#include "recordhelper/helperhistory.h"

#include "platform/runtime.h"
#include "recordhelper/protocol.h"

#include <cstdio>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace recordhelper {

namespace {

constexpr qsizetype kGameKeptAnswerLimit = 1024;

QString describe(const platform::RuntimeError &error)
{
    return error.reason().isEmpty() ? error.subject() : error.subject() + u": "_s + error.reason();
}

} // namespace

HelperHistoryWriter::HelperHistoryWriter(QByteArray helper, QList<QByteArray> environment, records::LockPause pause)
    : m_client(std::move(helper), std::move(environment), std::move(pause))
{
}

void HelperHistoryWriter::keep(const history::GameRecord &game) noexcept
{
    try {
        // The game travels as a snapshot of a history holding just it, the form in which the
        // helper's add-game command opens and checks it.
        const QByteArray request = encodeMessage({kAddGameCommand, {history::snapshotOf({{game}, {}})}});
        const Message answer = m_client.ask(kAddGameCommand, request, kGameKeptAnswerLimit);
        if (answer.word != kGameKeptAnswer || !answer.parts.isEmpty())
            m_client.unexpected(answer);
    } catch (const platform::RuntimeError &error) {
        std::fprintf(stderr, "quorvella: history not kept: %s\n", describe(error).toLocal8Bit().constData());
    } catch (...) {
        // The function is noexcept, so an exception of another type escaping here would terminate
        // the game.
        std::fputs("quorvella: history not kept\n", stderr);
    }
}

history::History readHistoryThroughHelper(const QByteArray &helper, QList<QByteArray> environment,
                                          records::LockPause pause)
{
    try {
        const HelperClient client(helper, std::move(environment), std::move(pause));
        const Message answer = client.ask(kReadHistoryCommand, {}, kHistoryAnswerLimit);
        // The count matters as much as the word: front() below needs a part to exist.
        if (answer.word != kHistoryAnswer || answer.parts.size() != 1)
            client.unexpected(answer);
        return history::openSnapshot(answer.parts.front());
    } catch (const platform::RuntimeError &error) {
        history::History failed;
        failed.problems.append(u"Non posso leggere la storia condivisa: %1."_s.arg(describe(error)));
        return failed;
    }
}

} // namespace recordhelper
