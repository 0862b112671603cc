#include "records/labfolder.h"

#include "platform/codepage.h"
#include "platform/posixfiles.h"
#include "platform/numbers.h"
#include "records/recordcheck.h"
#include "records/recordnames.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace records {

namespace {

using detail::nativeName;
using platform::Descriptor;
using platform::throwFileError;

// An identity is 128 random bits in hex; anything longer in its file is not one.
constexpr qsizetype kIdentityDigits = 32;
constexpr qint64 kIdentityLimit = 64;
constexpr qsizetype kLongestMachineName = 64;
constexpr mode_t kMachineFolderMode = 0755;
constexpr mode_t kIdentityMode = 0644;
// The clone's name carries this much of its identity.
constexpr qsizetype kCloneSuffixDigits = 8;

QByteArray machinesPath(const QByteArray &lab)
{
    return lab + nativeName(kMachinesFolderName);
}

void sleepFor(std::chrono::milliseconds pause)
{
    std::this_thread::sleep_for(pause);
}

// A directory below dirFd, never through a link, never blocking.
Descriptor openFolderBelow(int dirFd, const QByteArray &name)
{
    return Descriptor(::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
}

Descriptor openFolder(const QByteArray &path)
{
    Descriptor dir(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!dir.isValid())
        throwFileError(displayPath(path), errno);
    return dir;
}

// A small file below dirFd as hostile input: a regular file through no
// link, of at most limit bytes; nothing when it is absent or anything else.
std::optional<QByteArray> readSmallFile(int dirFd, const QByteArray &name, qint64 limit, struct stat *info = nullptr)
{
    const Descriptor file(platform::openNoFollow(dirFd, name.constData(), O_RDONLY));
    struct stat found {};
    // A file beyond the bound is no record of ours, whatever it begins with.
    if (!file.isValid() || ::fstat(file.get(), &found) != 0 || !S_ISREG(found.st_mode) || found.st_size > limit)
        return std::nullopt;
    if (info)
        *info = found;
    try {
        return platform::readUpTo(file.get(), limit, displayPath(name));
    } catch (const platform::RuntimeError &) {
        return std::nullopt;
    }
}

bool isHexDigits(const QByteArray &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A machine's folder name as this program makes them: hex digits and dashes.
bool isMachineName(const QByteArray &name)
{
    return !name.isEmpty() && name.size() <= kLongestMachineName && name.front() != '-'
           && std::all_of(name.cbegin(), name.cend(), [](char c) { return c == '-' || isHexDigits(QByteArray(1, c)); });
}

QByteArray newIdentity()
{
    std::array<quint32, 4> random{};
    QRandomGenerator::system()->fillRange(random.data(), random.size());
    return QByteArray(reinterpret_cast<const char *>(random.data()), sizeof random).toHex();
}

void writeSyncedFile(int fd, const QByteArray &bytes, const QString &subject)
{
    const Descriptor file(fd);
    platform::writeAll(file.get(), bytes, subject);
    if (::fsync(file.get()) != 0)
        throwFileError(subject, errno);
}

// The identity in a machine's folder, claimed for ours when there is none:
// the exclusive create decides who owns the folder.
bool ownsFolder(int folderFd, const QByteArray &identity, const QString &subject)
{
    const QByteArray name = nativeName(kIdentityFileName);
    const int created = platform::createExclusive(folderFd, name.constData(), O_WRONLY | O_CLOEXEC, kIdentityMode);
    if (created >= 0) {
        writeSyncedFile(created, identity + '\n', subject);
        return true;
    }
    if (errno != EEXIST)
        throwFileError(subject, errno);
    return readSmallFile(folderFd, name, kIdentityLimit).value_or(QByteArray()).trimmed() == identity;
}

QString withoutLineBreak(QString text)
{
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    return text;
}

bool isEmptyRecord(const StoredRecord &record)
{
    return withoutLineBreak(record.score).isEmpty();
}

// The better of two records as a reader shows them: the higher score, the first on a tie.
StoredRecord better(const StoredRecord &first, const StoredRecord &second)
{
    return platform::leadingNumericValue(first.score) < platform::leadingNumericValue(second.score) ? second : first;
}

QByteArray machineFolder(const QByteArray &lab, const QString &name)
{
    return machinesPath(lab) + '/' + QFile::encodeName(name) + '/';
}

// This machine's own pair on the share, as a record directory of its own.
class OwnPair {
public:
    OwnPair(const QByteArray &lab, const QString &name) : m_dir(machineFolder(lab, name)), m_store(m_dir, sleepFor) {}
    FileRecordStore &store() { return m_store; }

private:
    FixedRecordDirectory m_dir;
    FileRecordStore m_store;
};

// What a start-up's visit to the lab folder found.
struct Visit {
    StoredRecord best;
    bool writable = false;
    bool delivered = false; // the outbox's pending record is in this machine's pair
};

StoredRecord bestIn(const QList<MachineRecord> &records)
{
    return records.isEmpty() ? StoredRecord{} : records.front().record;
}

Visit visitForLoad(const QByteArray &lab, const QString &tag, const QByteArray &identity,
                   const std::optional<StoredRecord> &pending)
{
    Visit visit;
    try {
        OwnPair own(lab, claimMachineName(lab, tag, identity));
        const StoredRecord mine = own.store().load();
        visit.delivered = !pending || platform::leadingNumericValue(pending->score)
                                          <= platform::leadingNumericValue(mine.score);
        if (!visit.delivered) {
            const SaveResult result = own.store().save(withoutLineBreak(pending->score), withoutLineBreak(pending->holder));
            visit.delivered = result != SaveResult::Busy;
        }
        visit.writable = true;
    } catch (const platform::RuntimeError &error) {
        std::fprintf(stderr, "quorvella: %s: %s\n", qPrintable(error.subject()), qPrintable(error.reason()));
    }
    visit.best = bestIn(readLabRecords(lab));
    return visit;
}

SaveResult visitForSave(const QByteArray &lab, const QString &tag, const QByteArray &identity, const QString &score,
                        const QString &holder)
{
    const QString name = claimMachineName(lab, tag, identity);
    OwnPair own(lab, name);
    own.store().load();
    // Another machine may have stored a record as high since this game read it.
    if (!beatsRecord(bestIn(readLabRecords(lab)).score, score))
        return SaveResult::Kept;
    const SaveResult result = own.store().save(score, holder);
    if (result != SaveResult::Saved)
        return result;
    // Saved at the same moment as another machine's: the better one stands.
    // Our own pair unseen by this read (the server lost a moment) stands all
    // the same unless another machine's score is higher than ours: it is on
    // the share, and "kept" would hide a record every reader will show.
    const QList<MachineRecord> after = readLabRecords(lab);
    const auto ours = std::find_if(after.cbegin(), after.cend(), [&](const MachineRecord &found) { return found.name == name; });
    if (ours != after.cend())
        return ours == after.cbegin() ? SaveResult::Saved : SaveResult::Kept;
    const double ourScore = platform::leadingNumericValue(score);
    const bool higher = std::any_of(after.cbegin(), after.cend(), [&](const MachineRecord &other) {
        return platform::leadingNumericValue(other.record.score) > ourScore;
    });
    return higher ? SaveResult::Kept : SaveResult::Saved;
}

bool visitToWrite(const QByteArray &lab, const QString &tag, const QByteArray &identity)
{
    const QByteArray folder = machineFolder(lab, claimMachineName(lab, tag, identity));
    return ::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, 0) == 0;
}

} // namespace

LabSetting readLabSetting(const QByteArray &path)
{
    constexpr qint64 kSettingLimit = 4096;
    const QString shown = displayPath(path);
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash <= 0 ? QByteArray("/") : path.left(slash);
    const Descriptor file(platform::openNoFollow(AT_FDCWD, path.constData(), O_RDONLY));
    if (!file.isValid()) {
        if (errno == ENOENT)
            return {};
        return {{}, shown + u": "_s + QString::fromLocal8Bit(std::strerror(errno))};
    }
    struct stat info {};
    struct stat parent {};
    if (::fstat(file.get(), &info) != 0 || ::stat(folder.constData(), &parent) != 0 || !S_ISREG(info.st_mode))
        return {{}, shown + u": "_s + QString::fromUtf16(platform::kNotARegularFile)};
    const auto onlyRootWrites = [](const struct stat &s) { return s.st_uid == 0 && !(s.st_mode & (S_IWGRP | S_IWOTH)); };
    if (!onlyRootWrites(info) || !onlyRootWrites(parent))
        return {{}, shown + u": non è scritto solo da root, non lo seguo"_s};
    QByteArray text;
    try {
        text = platform::readUpTo(file.get(), kSettingLimit, shown);
    } catch (const platform::RuntimeError &error) {
        return {{}, shown + u": "_s + error.reason()};
    }
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (!line.startsWith('/'))
            return {{}, shown + u": la cartella condivisa va data con il percorso intero"_s};
        return {line.endsWith('/') ? line : line + '/', {}};
    }
    return {};
}

bool isLabFolder(const QByteArray &dir)
{
    struct stat info {};
    return ::fstatat(AT_FDCWD, machinesPath(dir).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
           && S_ISDIR(info.st_mode);
}

void makeLabFolder(const QByteArray &dir)
{
    if (::mkdir(machinesPath(dir).constData(), kMachineFolderMode) != 0 && errno != EEXIST)
        throwFileError(displayPath(machinesPath(dir)), errno);
    if (!isLabFolder(dir))
        throwFileError(displayPath(machinesPath(dir)), ENOTDIR);
}

QByteArray privateIdentity(const QByteArray &localDir, const QString &tag)
{
    const QByteArray name = nativeName(kIdentityFileName) + '-' + QFile::encodeName(tag);
    const QString subject = displayPath(localDir + name);
    const Descriptor dir = openFolder(localDir);
    // Twice at most: a second copy's link may win the first time; after that
    // whatever stands at the name and cannot be read is no identity.
    for (int attempt = 0;; ++attempt) {
        if (const std::optional<QByteArray> kept = readSmallFile(dir.get(), name, kIdentityLimit)) {
            const QByteArray identity = kept->trimmed();
            if (identity.size() != kIdentityDigits || !isHexDigits(identity))
                throwFileError(subject, u"non è un'identità di questa macchina"_s);
            return identity;
        }
        if (attempt == 2)
            throwFileError(subject, u"non è un'identità di questa macchina"_s);
        // Written whole under a name of its own, then linked into place: two
        // copies starting together take the one that was linked first.
        const QByteArray identity = newIdentity();
        const QByteArray temporary = '.' + name + '.' + newIdentity().left(kCloneSuffixDigits) + ".new";
        const int fd = platform::createExclusive(dir.get(), temporary.constData(), O_WRONLY | O_CLOEXEC, kIdentityMode);
        if (fd < 0)
            throwFileError(subject, errno);
        writeSyncedFile(fd, identity + '\n', subject);
        int linked = ::linkat(dir.get(), temporary.constData(), dir.get(), name.constData(), 0);
        // A file system without hard links: the machine's own disk has one writer at a time.
        if (linked != 0 && (errno == EPERM || errno == EOPNOTSUPP))
            linked = ::renameat(dir.get(), temporary.constData(), dir.get(), name.constData());
        const int error = errno;
        ::unlinkat(dir.get(), temporary.constData(), 0);
        if (linked != 0 && error != EEXIST)
            throwFileError(subject, error);
        if (::fsync(dir.get()) != 0 && errno != EINVAL)
            throwFileError(subject, errno);
    }
}

QString claimMachineName(const QByteArray &lab, const QString &tag, const QByteArray &identity)
{
    const QByteArray machines = machinesPath(lab);
    const Descriptor machinesFd = openFolder(machines);
    for (const QString &name : {tag, tag + u'-' + QString::fromLatin1(identity.left(kCloneSuffixDigits))}) {
        const QByteArray encoded = QFile::encodeName(name);
        const QString subject = displayPath(machines + '/' + encoded);
        if (::mkdirat(machinesFd.get(), encoded.constData(), kMachineFolderMode) != 0 && errno != EEXIST)
            throwFileError(subject, errno);
        const Descriptor folder = openFolderBelow(machinesFd.get(), encoded);
        // A link or a file at our name is none of ours: the next name, as for a clone.
        if (folder.isValid() && ownsFolder(folder.get(), identity, subject))
            return name;
    }
    throwFileError(displayPath(machines + '/' + QFile::encodeName(tag)),
                   u"è già di altre macchine con lo stesso identificativo"_s);
}

bool standsBefore(const MachineRecord &a, const MachineRecord &b)
{
    const double first = platform::leadingNumericValue(a.record.score);
    const double second = platform::leadingNumericValue(b.record.score);
    if (first != second)
        return first > second;
    if (a.writtenNs != b.writtenNs)
        return a.writtenNs < b.writtenNs;
    return a.name < b.name;
}

namespace {

qint64 writtenNsOf(const struct stat &info)
{
    return qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

// Whether the file at name is still the one read (info): a roll forward
// renames a new file over it.
bool stillTheFileRead(int folderFd, const QByteArray &name, const struct stat &info)
{
    struct stat now {};
    return ::fstatat(folderFd, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_ino == info.st_ino
           && now.st_size == info.st_size && writtenNsOf(now) == writtenNsOf(info);
}

// One machine's pair as its own reader would show it: while its journal
// stands and checks out, the journal's pair (its files may be half rolled
// forward: the new score beside the old holder), else both files, read again
// when either was replaced meanwhile. The journal is read as data, bounded,
// and never obeyed: rolling it forward is its machine's alone.
std::optional<MachineRecord> readMachineRecord(int folderFd, const QString &name)
{
    constexpr int kConsistentReadTries = 3;
    constexpr qint64 kJournalLimit = 2 * FileRecordStore::kReadLimit + 256;
    const QByteArray journalName = nativeName(kJournalFileName);
    const auto journalled = [&]() -> std::optional<MachineRecord> {
        struct stat written {};
        const std::optional<QByteArray> bytes = readSmallFile(folderFd, journalName, kJournalLimit, &written);
        const std::optional<StoredRecord> record = bytes ? recordInJournal(*bytes) : std::nullopt;
        if (!record)
            return std::nullopt;
        return MachineRecord{name, *record, writtenNsOf(written)};
    };
    for (int attempt = 1;; ++attempt) {
        if (std::optional<MachineRecord> record = journalled())
            return record;
        struct stat scoreRead {};
        struct stat holderRead {};
        const std::optional<QByteArray> score =
            readSmallFile(folderFd, nativeName(kScoreFileName), FileRecordStore::kReadLimit, &scoreRead);
        const std::optional<QByteArray> holder =
            score ? readSmallFile(folderFd, nativeName(kNameFileName), FileRecordStore::kReadLimit, &holderRead)
                  : std::nullopt;
        if (!holder)
            return std::nullopt;
        if (std::optional<MachineRecord> record = journalled())
            return record;
        const bool whole = stillTheFileRead(folderFd, nativeName(kScoreFileName), scoreRead)
                           && stillTheFileRead(folderFd, nativeName(kNameFileName), holderRead);
        if (whole || attempt == kConsistentReadTries)
            return MachineRecord{name, {platform::decodeStoredText(*score), platform::decodeStoredText(*holder)},
                                 writtenNsOf(scoreRead)};
    }
}

} // namespace

QList<MachineRecord> readLabRecords(const QByteArray &lab)
{
    const Descriptor machines = openFolder(machinesPath(lab));
    const int listed = ::fcntl(machines.get(), F_DUPFD_CLOEXEC, 0);
    DIR *dir = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!dir) {
        const int error = errno;
        if (listed >= 0)
            ::close(listed);
        throwFileError(displayPath(machinesPath(lab)), error);
    }
    QList<MachineRecord> records;
    int looked = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!isMachineName(name))
            continue;
        if (++looked > kMostMachines)
            break;
        const Descriptor folder = openFolderBelow(machines.get(), name);
        if (!folder.isValid())
            continue;
        std::optional<MachineRecord> record = readMachineRecord(folder.get(), QString::fromLatin1(name));
        if (record && !isEmptyRecord(record->record))
            records.append(std::move(*record));
    }
    ::closedir(dir);
    std::sort(records.begin(), records.end(), standsBefore);
    return records;
}

LabRecordStore::LabRecordStore(QByteArray lab, QByteArray localDir, QString tag, platform::BoundedWorker &worker)
    : m_lab(std::move(lab)), m_local(std::move(localDir)), m_tag(std::move(tag)), m_worker(worker)
{
}

QByteArray LabRecordStore::outboxPath() const
{
    // One folder a tag, should machines share one disk for their own state.
    const QByteArray outbox = m_local + nativeName(kOutboxFolderName);
    const QByteArray path = outbox + "/record-" + QFile::encodeName(m_tag);
    for (const QByteArray &folder : {outbox, path}) {
        if (::mkdir(folder.constData(), kMachineFolderMode) != 0 && errno != EEXIST)
            throwFileError(displayPath(folder), errno);
    }
    return path + '/';
}

void LabRecordStore::clearOutbox(const StoredRecord &delivered)
{
    FixedRecordDirectory outbox(outboxPath());
    FileRecordStore pending(outbox, sleepFor);
    if (pending.load().score != delivered.score)
        return;
    const QByteArray dir = outbox.path();
    for (const char16_t *name : {kScoreFileName, kNameFileName})
        ::unlink((dir + nativeName(name)).constData());
}

StoredRecord LabRecordStore::load()
{
    FixedRecordDirectory outbox(outboxPath());
    const StoredRecord pending = FileRecordStore(outbox, sleepFor).load();
    const QByteArray identity = privateIdentity(m_local, m_tag);
    const std::optional<StoredRecord> toDeliver = isEmptyRecord(pending) ? std::nullopt : std::optional(pending);
    std::optional<Visit> visit;
    try {
        visit = m_worker.run<Visit>([lab = m_lab, tag = m_tag, identity, toDeliver] {
            return visitForLoad(lab, tag, identity, toDeliver);
        });
    } catch (const platform::RuntimeError &) {
        visit.reset();
    }
    m_away = !visit || !visit->writable;
    if (visit)
        m_lastSeen = visit->best;
    if (visit && visit->delivered && toDeliver) {
        clearOutbox(pending);
        return visit->best;
    }
    return better(m_lastSeen.value_or(StoredRecord{}), pending);
}

SaveResult LabRecordStore::save(const QString &scoreText, const QString &holderName)
{
    const QByteArray identity = privateIdentity(m_local, m_tag);
    std::optional<SaveResult> result;
    try {
        result = m_worker.run<SaveResult>([lab = m_lab, tag = m_tag, identity, scoreText, holderName] {
            return visitForSave(lab, tag, identity, scoreText, holderName);
        });
    } catch (const platform::RuntimeError &) {
        result.reset();
    }
    m_away = !result;
    if (result)
        return *result;
    // Kept on this machine, for the next visit that reaches the folder.
    FixedRecordDirectory outbox(outboxPath());
    FileRecordStore pending(outbox, sleepFor);
    pending.load();
    pending.save(scoreText, holderName);
    return SaveResult::Away;
}

bool LabRecordStore::reachable()
{
    const QByteArray identity = privateIdentity(m_local, m_tag);
    std::optional<bool> writable;
    try {
        writable = m_worker.run<bool>(
            [lab = m_lab, tag = m_tag, identity] { return visitToWrite(lab, tag, identity); });
    } catch (const platform::RuntimeError &) {
        writable.reset();
    }
    m_away = !writable.value_or(false);
    return !m_away;
}

} // namespace records
