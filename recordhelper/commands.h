#pragma once
// The commands of the record helper. Each is a name, the most input it
// reads, a check of that input made before any privilege is taken, and the
// work done with the record group's privilege on the record directory.
// main.cpp lists them (kCommands). Another pair of commands, for another
// file of the directory, is a file of its own beside recordcommands.cpp that
// defines its Command values, declared here and added to that list; the
// game asks them through HelperClient (helperclient.h).

#include "recordhelper/protocol.h"

#include <QByteArray>

#include <string_view>

namespace recordhelper {

struct Command {
    std::string_view name;
    // 0: the command reads no input at all.
    qsizetype inputLimit = 0;
    // Whether the request (the input's message; an empty one when it reads
    // none) is one the command takes. Runs without privilege.
    bool (*accepts)(const Message &request) = nullptr;
    // Does the work in the record directory (its path ending in "/") and
    // gives the answer. A RuntimeError::File it throws becomes the "error"
    // answer and Exit::FileError.
    Message (*run)(const QByteArray &recordDir, const Message &request) = nullptr;
};

// The record's two commands (recordcommands.cpp).
extern const Command kLoadRecord;
extern const Command kSaveRecord;
// The history's two (historycommands.cpp).
extern const Command kAddGame;
extern const Command kReadHistory;

} // namespace recordhelper
