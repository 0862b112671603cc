// What the referee's service reads from a client, and the client from the
// service: a stream of messages, read as its bytes arrive. Whatever the
// bytes and however they are cut, the reader takes the same messages (or
// fewer, broken where one arrival holds more than one message), each
// the only form of the bytes it was read from and within its word's shape,
// holds no more than the largest message, and once broken stays broken.
// The first byte says how the rest is cut.

#include "check.h"
#include "history/gamerecord.h"
#include "referee/protocol.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

using namespace referee::protocol;

namespace {

struct Read {
    QList<Message> messages;
    MessageReader::Status last = MessageReader::Status::Empty;
};

const Shape *shapeOf(std::span<const Shape> shapes, const QByteArray &word)
{
    for (const Shape &shape : shapes)
        if (QByteArrayView(shape.word.data(), qsizetype(shape.word.size())) == word)
            return &shape;
    return nullptr;
}

// Feeds the stream in chunks of at most chunk bytes, never more than the
// reader has room for (as the service reads), taking each whole message.
Read readAll(std::span<const Shape> shapes, QByteArrayView stream, qsizetype chunk, qsizetype largest)
{
    MessageReader reader(shapes);
    Read read;
    qsizetype at = 0;
    qsizetype messageStart = 0;
    while (at < stream.size() && reader.status() != MessageReader::Status::Broken) {
        FUZZ_CHECK(reader.room() > 0);
        const qsizetype size = std::min({chunk, reader.room(), stream.size() - at});
        reader.add(stream.sliced(at, size));
        at += size;
        FUZZ_CHECK(at - messageStart <= largest);
        if (reader.status() != MessageReader::Status::Whole)
            continue;
        const Message message = reader.take();
        const QByteArrayView bytes = stream.sliced(messageStart, at - messageStart);
        FUZZ_CHECK(encodeMessage(message) == bytes);
        FUZZ_CHECK(parseMessage(bytes) == message);
        const Shape *shape = shapeOf(shapes, message.word);
        FUZZ_CHECK(shape && message.parts.size() == shape->parts);
        for (const QByteArray &part : message.parts)
            FUZZ_CHECK(part.size() <= shape->partLimit);
        read.messages.append(message);
        messageStart = at;
    }
    read.last = reader.status();
    if (read.last == MessageReader::Status::Broken) {
        FUZZ_CHECK(reader.room() == 0);
        FUZZ_CHECK(reader.add("next\n") == MessageReader::Status::Broken);
    }
    return read;
}

// What the service makes of a request's texts: a text only when the bytes
// are its UTF-8, an ending only by its own key.
void interpret(const Message &request)
{
    for (const QByteArray &part : request.parts) {
        const std::optional<QString> text = fromUtf8(part);
        if (!text)
            continue;
        FUZZ_CHECK(utf8(*text) == part);
        if (request.word == kEnd)
            if (const std::optional<history::Ending> how = history::endingFromKey(*text))
                FUZZ_CHECK(history::endingKey(*how).toUtf8() == part);
    }
}

void checkStream(std::span<const Shape> shapes, QByteArrayView stream, qsizetype chunk, qsizetype largest)
{
    const Read byteByByte = readAll(shapes, stream, 1, largest);
    const Read inChunks = readAll(shapes, stream, chunk, largest);
    // Bytes of the next message in the same arrival break the stream there
    // (nothing may come before its answer); otherwise the cut changes nothing.
    FUZZ_CHECK(inChunks.messages == byteByByte.messages.first(inChunks.messages.size()));
    FUZZ_CHECK(inChunks.messages.size() == byteByByte.messages.size() || inChunks.last == MessageReader::Status::Broken);
    if (inChunks.messages.size() == byteByByte.messages.size())
        FUZZ_CHECK(inChunks.last == byteByByte.last || inChunks.last == MessageReader::Status::Broken);
    for (const Message &message : inChunks.messages)
        interpret(message);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype chunk = 1 + qsizetype(data[0]) * 7;
    const QByteArrayView stream(reinterpret_cast<const char *>(data) + 1, qsizetype(size) - 1);
    checkStream(requestShapes(), stream, chunk, kLargestRequest);
    checkStream(answerShapes(), stream, chunk, kLargestAnswer);
    return 0;
}
