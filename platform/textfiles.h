#pragma once
// Sequential text files known by a file number, as the game's record code uses
// them. Files are opened without following a symbolic link in their last
// component, so a link planted in a shared directory is never written through.
// Files this creates are readable and writable by their group (0664), so every
// player of a shared record directory can later replace the record.
// Every failure is a RuntimeError::File naming the path and the system's reason.

#include <QString>

#include <map>

namespace platform {

enum class OpenMode {
    Input,  // the file must exist
    Output, // created, or emptied when present
    Append, // created when absent; writes go to the end
};

class TextFiles {
public:
    TextFiles() = default;
    ~TextFiles();
    TextFiles(const TextFiles &) = delete;
    TextFiles &operator=(const TextFiles &) = delete;

    // The lowest file number (from 1) not in use.
    qint16 freeFile() const;

    void open(const QString &path, qint16 fileNumber, OpenMode mode);
    // Writes the text, then CR LF.
    void printLine(qint16 fileNumber, const QString &text);
    // Length of the file in bytes.
    qint64 length(qint16 fileNumber) const;
    // Reads up to byteCount bytes from the current place and returns them as
    // text. A count of at least length() gives the whole content, line breaks
    // and every other character unchanged.
    QString read(qint64 byteCount, qint16 fileNumber);
    void close(qint16 fileNumber);

private:
    struct OpenFile {
        int fd = -1;
        QString path;
    };
    const OpenFile &file(qint16 fileNumber) const;

    std::map<qint16, OpenFile> m_open;
};

} // namespace platform
