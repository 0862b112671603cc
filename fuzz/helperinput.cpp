// What the record helper reads from its caller: a message, and in it a save's
// request. Whatever the bytes, a message read is the only form of those bytes,
// and a request taken holds a score of digits only and a bounded, valid name
// that the game's own encoding stores and reads back unchanged.

#include "check.h"
#include "platform/codepage.h"
#include "recordhelper/protocol.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <optional>

using namespace recordhelper;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<Message> message = parseMessage(bytes);
    if (!message)
        return 0;
    FUZZ_CHECK(encodeMessage(*message) == bytes);
    FUZZ_CHECK(message->parts.size() <= kMessagePartLimit);

    const std::optional<SaveRequest> request = saveRequestOf(*message);
    if (!request)
        return 0;
    const QString &score = request->score;
    FUZZ_CHECK(!score.isEmpty() && score.size() <= kScoreDigitsLimit);
    FUZZ_CHECK(std::all_of(score.begin(), score.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }));
    FUZZ_CHECK(request->holder.isValidUtf16());
    // What the game sends for this request is these very bytes.
    FUZZ_CHECK(encodeMessage(saveMessage(*request)) == bytes);
    const QByteArray stored = platform::encodeStoredText(request->holder);
    FUZZ_CHECK(stored.size() <= kNameBytesLimit);
    FUZZ_CHECK(platform::decodeStoredText(stored) == request->holder);
    return 0;
}
