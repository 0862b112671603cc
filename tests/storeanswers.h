#pragma once
// What an Exit that beats the record comes to, for each answer of the record
// store: one table for the window's tests, each checking its part of a row.

#include "records/recordstore.h"

#include <QtGlobal>

struct StoreAnswerAtExit {
    const char *row;
    records::SaveResult answer;
    bool fails;          // the save throws a file error instead of answering
    const char16_t *box; // the last box; none when nullptr
    int status;          // the program's exit status
    bool newRecord;      // as the history marks the game
};

inline constexpr StoreAnswerAtExit kStoreAnswersAtExit[] = {
    {"stored", records::SaveResult::Saved, false,
     u"Ok! Ho registrato il tuo record: C A M P I O N E", 0, true},
    {"another copy stored higher", records::SaveResult::Kept, false, nullptr, 0, false},
    {"the lock taken too long", records::SaveResult::Busy, false, records::kRecordBusyMessage, 1, false},
    {"the save fails", records::SaveResult::Saved, true,
     u"Errore con il file /r/tavrec6.txt: Input/output error.", 1, false},
};
