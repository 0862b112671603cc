/*
 * Loads and saves the record by running the helper once per call. Each method sends its command
 * through the client, then maps the answer's word and parts to the store's own types; an answer of
 * any other shape goes to unexpected(), which throws.
 */
#include "recordhelper/helperstore.h"

#include "recordhelper/protocol.h"

#include <optional>
#include <utility>

namespace recordhelper {

HelperRecordStore::HelperRecordStore(QByteArray helper, QList<QByteArray> environment, records::LockPause pause)
    : m_client(std::move(helper), std::move(environment), std::move(pause))
{
}

records::StoredRecord HelperRecordStore::load()
{
    const Message answer = m_client.ask(kLoadCommand, {}, kAnswerLimit);
    if (answer.word != kRecordAnswer || answer.parts.size() != 2)
        m_client.unexpected(answer);
    const std::optional<QString> score = fromUtf8(answer.parts[0]);
    const std::optional<QString> holder = fromUtf8(answer.parts[1]);
    // One part that fromUtf8 refuses makes the whole answer unusable, so no half-decoded record
    // gets out.
    if (!score || !holder)
        m_client.unexpected(answer);
    return {*score, *holder};
}

records::SaveResult HelperRecordStore::save(const QString &scoreText, const QString &holderName)
{
    const QByteArray request = encodeMessage(saveMessage({scoreText, holderName}));
    const Message answer = m_client.ask(kSaveCommand, request, kAnswerLimit);
    if (!answer.parts.isEmpty())
        m_client.unexpected(answer);
    if (answer.word == kSavedAnswer)
        return records::SaveResult::Saved;
    if (answer.word == kKeptAnswer)
        return records::SaveResult::Kept;
    if (answer.word == kBusyAnswer)
        return records::SaveResult::Busy;
    // unexpected() never returns, so an unknown word needs no result of its own.
    m_client.unexpected(answer);
}

} // namespace recordhelper
