// load and save: the record store's own work, in the shared directory.

#include "recordhelper/commands.h"

#include "records/recordstore.h"

#include <utility>

namespace recordhelper {

namespace {

Message load(const QByteArray &recordDir, const Message &)
{
    records::FixedRecordDirectory directory(recordDir);
    records::FileRecordStore store(directory);
    const records::StoredRecord record = store.load();
    return {kRecordAnswer, {utf8(record.score), utf8(record.holder)}};
}

bool isSaveRequest(const Message &request)
{
    return saveRequestOf(request).has_value();
}

Message save(const QByteArray &recordDir, const Message &request)
{
    // Dereferenced unchecked: the request must already have passed isSaveRequest, which
    // kSaveRecord pairs with this function.
    const SaveRequest wanted = *saveRequestOf(request);
    records::FixedRecordDirectory directory(recordDir);
    records::FileRecordStore store(directory);
    switch (store.save(wanted.score, wanted.holder)) {
    case records::SaveResult::Saved:
        return {kSavedAnswer, {}};
    case records::SaveResult::Kept:
        return {kKeptAnswer, {}};
    // Busy shares the return after the switch, which gives the function a result on every path.
    case records::SaveResult::Busy:
        break;
    }
    return {kBusyAnswer, {}};
}

} // namespace

const Command kLoadRecord{kLoadCommand, 0, nullptr, load};
// The longest valid save has the 13-byte head "save 5 65534" with its line break, then 5 and 65534
// bytes, so it fits the limit, which leaves 64 bytes for the head.
const Command kSaveRecord{kSaveCommand, kSaveInputLimit, isSaveRequest, save};

} // namespace recordhelper
