/*
 * Turns messages into bytes and back, accepting only bytes in the exact form that encodeMessage
 * writes. parseMessage checks the framing alone: the word, the sizes and the total length.
 * saveRequestOf then applies what a save demands of its two parts, with fromUtf8 deciding on the
 * name. Refused input comes back as nullopt, and no state is kept between calls.
 */
#include "recordhelper/protocol.h"

#include <QStringDecoder>

#include <algorithm>

namespace recordhelper {

namespace {

// Sizes fit in nine digits: no message comes near a gigabyte.
constexpr qsizetype kSizeDigitsLimit = 9;

bool isDigits(const QByteArray &text, qsizetype limit)
{
    return !text.isEmpty() && text.size() <= limit
           && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isWord(const QByteArray &text)
{
    return !text.isEmpty() && text.size() <= kMessageWordLimit && text.front() != '-'
           && std::all_of(text.begin(), text.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; });
}

} // namespace

// Checks nothing: a word or part count that parseMessage refuses is encoded all the same. The word
// save with the parts 12 and Ann becomes "save 2 3", a line break, then "12Ann".
QByteArray encodeMessage(const Message &message)
{
    QByteArray bytes = message.word;
    for (const QByteArray &part : message.parts)
        bytes += ' ' + QByteArray::number(part.size());
    bytes += '\n';
    for (const QByteArray &part : message.parts)
        bytes += part;
    return bytes;
}

std::optional<Message> parseMessage(const QByteArray &bytes)
{
    const qsizetype end = bytes.indexOf('\n');
    // The head line is a word and the sizes: short, whatever the parts hold.
    if (end < 0 || end > kMessageWordLimit + kMessagePartLimit * (1 + kSizeDigitsLimit))
        return std::nullopt;
    // split gives at least one element, so front() is there even for an empty head; a doubled
    // space gives an empty size, which isDigits refuses.
    const QList<QByteArray> head = bytes.left(end).split(' ');
    if (!isWord(head.front()) || head.size() - 1 > kMessagePartLimit)
        return std::nullopt;
    Message message{head.front(), {}};
    qsizetype at = end + 1;
    for (qsizetype i = 1; i < head.size(); ++i) {
        // Canonical sizes only ("0", never "00"), so that one message has one form.
        if (!isDigits(head[i], kSizeDigitsLimit) || (head[i].size() > 1 && head[i].front() == '0'))
            return std::nullopt;
        const qsizetype size = head[i].toLongLong();
        // Comparing with the bytes left keeps at within bytes.size(), so the next subtraction
        // never goes negative.
        if (size > bytes.size() - at)
            return std::nullopt;
        message.parts.append(bytes.mid(at, size));
        at += size;
    }
    if (at != bytes.size())
        return std::nullopt;
    return message;
}

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

std::optional<QString> fromUtf8(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end an error, where the decoder would otherwise
    // wait for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder(bytes);
    // The round trip refuses whatever the decoder let through as a stand-in.
    if (decoder.hasError() || text.toUtf8() != bytes)
        return std::nullopt;
    return text;
}

Message saveMessage(const SaveRequest &request)
{
    return {kSaveCommand, {utf8(request.score), utf8(request.holder)}};
}

std::optional<SaveRequest> saveRequestOf(const Message &message)
{
    if (message.word != kSaveCommand || message.parts.size() != 2)
        return std::nullopt;
    const QByteArray &score = message.parts[0];
    const QByteArray &holder = message.parts[1];
    // An empty score is refused, an empty holder accepted.
    if (!isDigits(score, kScoreDigitsLimit) || holder.size() > kNameBytesLimit)
        return std::nullopt;
    const std::optional<QString> name = fromUtf8(holder);
    if (!name)
        return std::nullopt;
    return SaveRequest{QString::fromLatin1(score), *name};
}

} // namespace recordhelper
