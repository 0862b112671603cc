/*
 * Keeps a lab machine's games on its own disk first and moves them to the lab folder in stages:
 * outbox, delivery folder, lab file. A rename separates games still being added from those being
 * handed over, and the local copy is removed only after the append has succeeded. Work on the lab
 * folder runs on the bounded worker, while the local folders are prepared on the calling thread.
 * Failures become warnings on stderr and leave the games where they are for a later delivery.
 */
#include "referee/labhistory.h"

#include "history/historystore.h"
#include "platform/posixfiles.h"
#include "platform/numbers.h"
#include "records/labfolder.h"
#include "records/recordfiles.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace referee {

namespace {

constexpr mode_t kFolderMode = 0755;

void warn(const QString &what)
{
    std::fprintf(stderr, "quorvella: history: %s\n", qPrintable(what));
}

QByteArray outboxOf(const QByteArray &localDir)
{
    return localDir + QFile::encodeName(QString::fromUtf16(records::kOutboxFolderName)) + '/';
}

QByteArray deliveryOf(const QByteArray &localDir)
{
    return outboxOf(localDir) + QFile::encodeName(QString::fromUtf16(kDeliveryFolderName)) + '/';
}

// A folder of the machine's own, made when absent.
platform::Descriptor ownFolder(const QByteArray &path)
{
    // EEXIST passes whatever already has the name; the open below then insists that it is a
    // directory.
    if (::mkdir(path.constData(), kFolderMode) != 0 && errno != EEXIST)
        platform::throwFileError(records::displayPath(path), errno);
    platform::Descriptor dir(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.isValid())
        platform::throwFileError(records::displayPath(path), errno);
    return dir;
}

bool exists(int dirFd, const QByteArray &name)
{
    struct stat info {};
    // Only ENOENT counts as absent. After any other failure the name is taken as present, so
    // deliver() does not move a file over one it could not examine.
    return ::fstatat(dirFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

// The games waiting in the delivery folder, appended to the lab folder's
// file of this machine's name, and the delivery folder's file removed once
// they are there. False, the file kept for the next time, on any failure.
bool deliverGames(const QByteArray &lab, const QByteArray &localDir, const QString &tag, const QByteArray &identity)
{
    const QByteArray delivery = deliveryOf(localDir);
    history::History waiting = history::readPaths({records::displayPath(delivery)});
    // One unreadable part stops the whole delivery: going on would remove the file together with
    // games that were never read.
    if (!waiting.problems.isEmpty()) {
        warn(waiting.problems.join(u' '));
        return false;
    }
    const QString name = records::claimMachineName(lab, tag, identity);
    if (name != tag) {
        // Only the leading tag is exchanged: with tag "a1" and name "a1x", "a1-7" becomes "a1x-7".
        // The waiting file keeps the old ids, so a repeat under the same name makes the same new
        // ones and the append can recognise them.
        for (history::GameRecord &game : waiting.games)
            game.id = name + game.id.mid(tag.size());
    }
    // The lab folder is not created here: when it is absent the open throws, and the delivery file
    // goes on waiting.
    const platform::Descriptor labFd(::open(lab.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!labFd.isValid())
        platform::throwFileError(records::displayPath(lab), errno);
    if (const std::optional<QString> failure = history::appendGamesAs(labFd.get(), name, waiting.games)) {
        warn(*failure);
        return false;
    }
    // The local files carry the machine's tag even when the lab file took another name. If a
    // removal fails, the games are appended again next time, which adds none twice.
    const QString file = history::historyFileName(tag);
    for (const QString &done : {file, history::writersTurnFileName(file)})
        ::unlink((delivery + QFile::encodeName(done)).constData());
    return true;
}

} // namespace

QStringList labHistoryPaths(const QByteArray &lab, const QByteArray &localDir)
{
    QStringList paths{records::displayPath(lab)};
    // The outbox's folders are made at the first game kept: none yet, nothing to tell.
    for (const QByteArray &own : {outboxOf(localDir), deliveryOf(localDir)}) {
        if (exists(AT_FDCWD, own))
            paths.append(records::displayPath(own));
    }
    // A game can be in two of these places at once, between its append to the lab file and the
    // removal of the delivery file, so readers must go by its id.
    return paths;
}

LabHistoryWriter::LabHistoryWriter(QByteArray lab, QByteArray localDir, QString tag, platform::BoundedWorker &worker)
    : m_lab(std::move(lab)), m_local(std::move(localDir)), m_tag(std::move(tag)), m_worker(worker)
{
}

void LabHistoryWriter::keepAll(const QList<history::GameRecord> &games) noexcept
{
    try {
        const platform::Descriptor outbox = ownFolder(outboxOf(m_local));
        if (const std::optional<QString> failure = history::appendGamesAs(outbox.get(), m_tag, games))
            warn(*failure);
    } catch (const platform::RuntimeError &error) {
        warn(error.subject() + u": "_qs + error.reason());
    }
    // Tried even when the append failed, since earlier games may still be waiting.
    deliver();
}

void LabHistoryWriter::deliver() noexcept
{
    // A visit that is still running may yet read or remove the delivery file, so neither folder is
    // touched until it is over.
    if (m_worker.isBusy())
        return;
    try {
        // The delivery folder lies inside the outbox and mkdir makes one level at a time, so the
        // outbox must come first.
        const platform::Descriptor outbox = ownFolder(outboxOf(m_local));
        const platform::Descriptor delivery = ownFolder(deliveryOf(m_local));
        const QByteArray file = QFile::encodeName(history::historyFileName(m_tag));
        const QByteArray journal = file + "-journal";
        const QByteArray identity = records::privateIdentity(m_local, m_tag);
        // What a cut-off delivery left goes first, then the outbox.
        for (int round = 0; round < 2; ++round) {
            // A journal beside the outbox's file is a crashed write, which the next write rolls back.
            if (!exists(delivery.get(), file) && exists(outbox.get(), file) && !exists(outbox.get(), journal)
                && ::renameat(outbox.get(), file.constData(), delivery.get(), file.constData()) != 0)
                platform::throwFileError(records::displayPath(outboxOf(m_local) + file), errno);
            // With a leftover, the first round delivers it and the second takes the outbox. With
            // none, the first round takes the outbox and the second ends here, as does a round
            // whose move was held back by a journal.
            if (!exists(delivery.get(), file))
                return;
            // Everything is captured by value because the worker may still be inside this work
            // after run() has given up and the locals here, or even the writer, are gone.
            const std::optional<bool> delivered = m_worker.run<bool>([lab = m_lab, local = m_local, tag = m_tag, identity] {
                try {
                    return deliverGames(lab, local, tag, identity);
                } catch (const platform::RuntimeError &error) {
                    warn(error.subject() + u": "_qs + error.reason());
                    return false;
                }
            });
            // No answer in time and a failed delivery both end the loop; the outbox must not
            // follow while the delivery file may still be there.
            if (!delivered.value_or(false))
                return;
        }
    } catch (const platform::RuntimeError &error) {
        warn(error.subject() + u": "_qs + error.reason());
    }
}

} // namespace referee
