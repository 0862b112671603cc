#pragma once
// Where the game hands each finished game. Keeping it must never stop the
// game: a writer that fails says so in one line on stderr and returns.

#include "history/gamerecord.h"

#include <QByteArray>
#include <QList>

#include <functional>

namespace history {

class HistoryWriter {
public:
    virtual ~HistoryWriter() = default;
    virtual void keep(const GameRecord &game) noexcept = 0;
    // Several games at once; a writer that can keeps them in one write.
    virtual void keepAll(const QList<GameRecord> &games) noexcept
    {
        for (const GameRecord &game : games)
            keep(game);
    }
};

// Appends to this machine's history file in a directory given, in the
// system's bytes, when a game ends (the record directory the game loaded from).
class DirectoryHistoryWriter final : public HistoryWriter {
public:
    explicit DirectoryHistoryWriter(std::function<QByteArray()> directory) : m_directory(std::move(directory)) {}
    void keep(const GameRecord &game) noexcept override { keepAll({game}); }
    void keepAll(const QList<GameRecord> &games) noexcept override;

private:
    std::function<QByteArray()> m_directory;
};

} // namespace history
