/*
 * Wraps SQLite's C calls so that an error code becomes a thrown Failure, and opens databases
 * either by path or through an already open descriptor. For the latter, openDescriptor writes the
 * descriptor's number into a URI, a small file system registered here takes it out again in
 * openOnDescriptor, and SQLite's reads then end in readFile. Such a connection goes through defend
 * before its caller gets it. A Deadline set on a connection interrupts queries that run past its
 * time, which reaches the caller as a Failure of kind TooLong.
 */
#include "history/sqlitedb.h"


#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace history::sqlite {

namespace {

// VM instructions between two looks at the clock of a Deadline.
constexpr int kInstructionsBetweenLooks = 1000;

// What a history holds at most in one value, one statement, one query; far
// above our own (a name of 256 characters, a schema of a few hundred bytes),
// far below what would let a file hold the reader up.
constexpr std::pair<int, int> kLimits[] = {
    {SQLITE_LIMIT_LENGTH, 1'000'000},   {SQLITE_LIMIT_SQL_LENGTH, 100'000},
    {SQLITE_LIMIT_COLUMN, 100},         {SQLITE_LIMIT_EXPR_DEPTH, 20},
    {SQLITE_LIMIT_COMPOUND_SELECT, 3},  {SQLITE_LIMIT_VDBE_OP, 25'000},
    {SQLITE_LIMIT_FUNCTION_ARG, 8},     {SQLITE_LIMIT_ATTACHED, 0},
    {SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 50}, {SQLITE_LIMIT_VARIABLE_NUMBER, 20},
    {SQLITE_LIMIT_TRIGGER_DEPTH, 1},
};

// A read-only file system of one file, the descriptor named by the URI's
// "descriptor": SQLite's own unix one would reopen the file by its name (it
// resolves even /proc/self/fd/N back to the name), so a file swapped after
// our checks would be read instead.
constexpr char kDescriptorVfs[] = "quorvella-descriptor";

// SQLite allocates this and hands it around as a sqlite3_file pointer, so base must stay the first
// member for the casts to hold.
struct DescriptorFile {
    sqlite3_file base;
    int fd;
};

int descriptorOf(sqlite3_file *file)
{
    return reinterpret_cast<DescriptorFile *>(file)->fd;
}

// The descriptor stays open: it belongs to whoever called openDescriptor, who must keep it open as
// long as the connection reads.
int closeFile(sqlite3_file *)
{
    return SQLITE_OK;
}

// pread leaves the descriptor's own offset alone and may return fewer bytes than asked, hence the
// loop.
int readFile(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    auto *bytes = static_cast<char *>(buffer);
    int done = 0;
    while (done < amount) {
        const ssize_t n = ::pread(descriptorOf(file), bytes + done, size_t(amount - done), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return SQLITE_IOERR_READ;
        if (n == 0)
            break;
        done += int(n);
    }
    if (done == amount)
        return SQLITE_OK;
    // SQLite requires the missing part of a short read to be zeroed. With 4096 bytes asked at
    // offset 8192 of a 10000-byte file, 1808 are read and 2288 are set to zero.
    std::memset(bytes + done, 0, size_t(amount - done));
    return SQLITE_IOERR_SHORT_READ;
}

int refuseWrite(sqlite3_file *, const void *, int, sqlite3_int64)
{
    return SQLITE_READONLY;
}

int refuseTruncate(sqlite3_file *, sqlite3_int64)
{
    return SQLITE_READONLY;
}

int syncNothing(sqlite3_file *, int)
{
    return SQLITE_OK;
}

int sizeOfFile(sqlite3_file *file, sqlite3_int64 *size)
{
    struct stat info {};
    if (::fstat(descriptorOf(file), &info) != 0)
        return SQLITE_IOERR_FSTAT;
    *size = info.st_size;
    return SQLITE_OK;
}

int lockNothing(sqlite3_file *, int)
{
    return SQLITE_OK;
}

int noReservedLock(sqlite3_file *, int *reserved)
{
    *reserved = 0;
    return SQLITE_OK;
}

// SQLITE_NOTFOUND is the answer for an operation a file system does not know, and SQLite then
// carries on without it.
int noFileControl(sqlite3_file *, int, void *)
{
    return SQLITE_NOTFOUND;
}

int sectorSize(sqlite3_file *)
{
    return 4096;
}

// Tells SQLite that the file cannot change, so it neither locks it nor looks for changes by
// others.
int immutableFile(sqlite3_file *)
{
    return SQLITE_IOCAP_IMMUTABLE;
}

// Version 1: no shared memory (no WAL) and no memory map.
const sqlite3_io_methods kDescriptorMethods = {
    .iVersion = 1,
    .xClose = closeFile,
    .xRead = readFile,
    .xWrite = refuseWrite,
    .xTruncate = refuseTruncate,
    .xSync = syncNothing,
    .xFileSize = sizeOfFile,
    .xLock = lockNothing,
    .xUnlock = lockNothing,
    .xCheckReservedLock = noReservedLock,
    .xFileControl = noFileControl,
    .xSectorSize = sectorSize,
    .xDeviceCharacteristics = immutableFile,
    .xShmMap = nullptr,
    .xShmLock = nullptr,
    .xShmBarrier = nullptr,
    .xShmUnmap = nullptr,
    .xFetch = nullptr,
    .xUnfetch = nullptr,
};

sqlite3_vfs *systemVfs(sqlite3_vfs *vfs)
{
    return static_cast<sqlite3_vfs *>(vfs->pAppData);
}

int openOnDescriptor(sqlite3_vfs *vfs, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    // SQLite calls xClose only when pMethods is set, so it stays null on the refusals below.
    file->pMethods = nullptr;
    if (!name) {
        // A temporary file of a query (a sort) is the system's own.
        sqlite3_vfs *system = systemVfs(vfs);
        return system->xOpen(system, name, file, flags, outFlags);
    }
    // Nothing beside the file: no journal, no WAL, no other name.
    const sqlite3_int64 fd = sqlite3_uri_int64(name, "descriptor", -1);
    // A journal or WAL comes without the main database flag, and a URI without a descriptor gives
    // -1: both are refused.
    if (!(flags & SQLITE_OPEN_MAIN_DB) || fd < 0 || fd > INT_MAX)
        return SQLITE_CANTOPEN;
    reinterpret_cast<DescriptorFile *>(file)->fd = int(fd);
    file->pMethods = &kDescriptorMethods;
    if (outFlags)
        *outFlags = SQLITE_OPEN_READONLY;
    return SQLITE_OK;
}

int refuseDelete(sqlite3_vfs *, const char *, int)
{
    return SQLITE_IOERR_DELETE;
}

// SQLite asks here whether a journal or WAL exists; answering no keeps it from trying to roll one
// back.
int nothingBeside(sqlite3_vfs *, const char *, int, int *found)
{
    *found = 0;
    return SQLITE_OK;
}

// The name in the URI is only a label, so it is not resolved against the current directory.
int nameAsGiven(sqlite3_vfs *, const char *name, int size, char *out)
{
    sqlite3_snprintf(size, out, "%s", name);
    return SQLITE_OK;
}

void *noLibrary(sqlite3_vfs *, const char *)
{
    return nullptr;
}

void noLibraryError(sqlite3_vfs *, int size, char *out)
{
    sqlite3_snprintf(size, out, "no extensions");
}

void (*noSymbol(sqlite3_vfs *, void *, const char *))()
{
    return nullptr;
}

void closeNoLibrary(sqlite3_vfs *, void *) {}

// This and the next three calls pass the system's own structure, not ours, because its functions
// expect their own data in it.
int randomness(sqlite3_vfs *vfs, int size, char *out)
{
    return systemVfs(vfs)->xRandomness(systemVfs(vfs), size, out);
}

int sleepFor(sqlite3_vfs *vfs, int microseconds)
{
    return systemVfs(vfs)->xSleep(systemVfs(vfs), microseconds);
}

int currentTime(sqlite3_vfs *vfs, double *now)
{
    return systemVfs(vfs)->xCurrentTime(systemVfs(vfs), now);
}

int lastError(sqlite3_vfs *vfs, int size, char *out)
{
    return systemVfs(vfs)->xGetLastError(systemVfs(vfs), size, out);
}

// The descriptor file system's name, registered on first use. SQLite keeps
// its file systems in one list for the process: this one is made once and
// never changes.
const char *descriptorVfs()
{
    // SQLite keeps a pointer to this structure, so it must live as long as the process. szOsFile
    // is the larger of the two file types' sizes, since a temporary file is opened by the system's
    // xOpen in the same space.
    static sqlite3_vfs vfs = [] {
        sqlite3_vfs *system = sqlite3_vfs_find(nullptr);
        return sqlite3_vfs{
            .iVersion = 1,
            .szOsFile = std::max(int(sizeof(DescriptorFile)), system->szOsFile),
            .mxPathname = system->mxPathname,
            .pNext = nullptr,
            .zName = kDescriptorVfs,
            .pAppData = system,
            .xOpen = openOnDescriptor,
            .xDelete = refuseDelete,
            .xAccess = nothingBeside,
            .xFullPathname = nameAsGiven,
            .xDlOpen = noLibrary,
            .xDlError = noLibraryError,
            .xDlSym = noSymbol,
            .xDlClose = closeNoLibrary,
            .xRandomness = randomness,
            .xSleep = sleepFor,
            .xCurrentTime = currentTime,
            .xGetLastError = lastError,
            .xCurrentTimeInt64 = nullptr,
            .xSetSystemCall = nullptr,
            .xGetSystemCall = nullptr,
            .xNextSystemCall = nullptr,
        };
    }();
    // The 0 leaves the system's file system as the default for other connections. The result is
    // kept, so a failed registration is thrown again at each call.
    static const int registered = sqlite3_vfs_register(&vfs, 0);
    if (registered != SQLITE_OK)
        throw failureOf(nullptr, registered);
    return kDescriptorVfs;
}

Db opened(sqlite3 *raw, int code)
{
    // Db takes the handle before the code is checked, because sqlite3_open_v2 usually gives one
    // even when it fails, and that one must be closed too.
    Db db(raw);
    check(db.get(), code);
    sqlite3_extended_result_codes(db.get(), 1);
    return db;
}

} // namespace

Failure failureOf(sqlite3 *db, int code)
{
    const QString detail = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
    // Extended codes carry the primary code in their low byte: SQLITE_BUSY_SNAPSHOT, 517, gives 5,
    // SQLITE_BUSY. The Failure keeps the full code.
    switch (code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_TOOBIG:
        return {Failure::Kind::Corrupt, detail, code};
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return {Failure::Kind::Busy, detail, code};
    case SQLITE_INTERRUPT:
        return {Failure::Kind::TooLong, detail, code};
    default:
        return {Failure::Kind::Other, detail, code};
    }
}

// SQLITE_ROW and SQLITE_DONE are how sqlite3_step reports success, so they pass as well as
// SQLITE_OK.
void check(sqlite3 *db, int code)
{
    if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW)
        throw failureOf(db, code);
}

Statement::Statement(sqlite3 *db, const char *sql) : m_db(db)
{
    check(db, sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr));
}

Statement &Statement::bind(int index, qint64 value)
{
    check(m_db, sqlite3_bind_int64(m_statement, index, value));
    return *this;
}

Statement &Statement::bind(int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once; utf8 is gone when this function
    // returns, long before the statement runs.
    check(m_db, sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
    return *this;
}

bool Statement::step()
{
    const int code = sqlite3_step(m_statement);
    check(m_db, code);
    return code == SQLITE_ROW;
}

// Rows are read and dropped until the statement is done; the reset then lets it be bound and run
// again. A failing step throws before the reset.
void Statement::run()
{
    while (step()) {
    }
    reset();
}

QString Statement::text(int column) const
{
    // The text must be fetched before its length: fetching may convert the value, and the length
    // is then that of the UTF-8 form. A NULL gives an empty string.
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return QString::fromUtf8(bytes, sqlite3_column_bytes(m_statement, column));
}

void execute(sqlite3 *db, const char *sql)
{
    check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr));
}

// A query without rows gives 0, so a caller cannot tell that from a stored 0.
qint64 integerOf(sqlite3 *db, const char *sql)
{
    Statement statement(db, sql);
    return statement.step() ? statement.integer(0) : 0;
}

Db openPath(const QByteArray &path, int flags)
{
    sqlite3 *raw = nullptr;
    // SQLITE_OPEN_NOFOLLOW makes the open fail when the path contains a symbolic link.
    const int code = sqlite3_open_v2(path.constData(), &raw, flags | SQLITE_OPEN_NOFOLLOW, nullptr);
    return opened(raw, code);
}

// The "unix-none" file system takes no file locks, so the caller must already have made sure that
// no one else writes; two writers at once could corrupt the database.
Db openForTheOneWriter(const QByteArray &path, int flags)
{
    sqlite3 *raw = nullptr;
    const int code = sqlite3_open_v2(path.constData(), &raw, flags | SQLITE_OPEN_NOFOLLOW, "unix-none");
    return opened(raw, code);
}

Db openDescriptor(int fd)
{
    // Descriptor 7 gives "file:storia?mode=ro&immutable=1&descriptor=7", from which
    // openOnDescriptor reads the 7.
    const QByteArray uri = "file:storia?mode=ro&immutable=1&descriptor=" + QByteArray::number(fd);
    sqlite3 *raw = nullptr;
    // The connection lives and dies in its reader's thread: no lock of its
    // own on each of the millions of columns a large history reads.
    const int code = sqlite3_open_v2(uri.constData(), &raw,
                                     SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, descriptorVfs());
    Db db = opened(raw, code);
    defend(db.get());
    return db;
}

void defend(sqlite3 *db)
{
    constexpr std::pair<int, int> settings[] = {
        {SQLITE_DBCONFIG_DEFENSIVE, 1},
        {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
        {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
        {SQLITE_DBCONFIG_ENABLE_VIEW, 0},
        {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
    };
    for (const auto &[setting, value] : settings) {
        int now = -1;
        check(db, sqlite3_db_config(db, setting, value, &now));
        // SQLite reports the value now in force; one that differs from the value asked for ends
        // the open instead of going on without the setting.
        if (now != value)
            throw Failure{Failure::Kind::Other, QStringLiteral("una difesa di SQLite non si applica")};
    }
    for (const auto &[limit, value] : kLimits)
        sqlite3_limit(db, limit, value);
    // Without a memory map, a file cut short during a read gives an error code rather than a
    // signal that kills the process.
    execute(db, "PRAGMA mmap_size = 0");
    // Makes SQLite check the cell sizes of each page as it is loaded, so a malformed page shows up
    // early as corruption.
    execute(db, "PRAGMA cell_size_check = ON");
}

Deadline::Deadline(sqlite3 *db, std::chrono::steady_clock::time_point at) : m_db(db), m_at(at)
{
    // SQLite keeps this address, so the Deadline must not move while the handler is set. A
    // connection has one handler: a second Deadline replaces the first.
    sqlite3_progress_handler(db, kInstructionsBetweenLooks, passed, this);
}

// Any value but 0 makes SQLite stop the running statement with SQLITE_INTERRUPT. The steady clock
// keeps a change of the system time from shortening or stretching the wait.
int Deadline::passed(void *deadline)
{
    return std::chrono::steady_clock::now() >= static_cast<Deadline *>(deadline)->m_at ? 1 : 0;
}

} // namespace history::sqlite
