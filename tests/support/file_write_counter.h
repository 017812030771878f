#pragma once

#include <QString>

namespace quillon::test {

// Counts the times a file is replaced or written and closed, as the kernel
// reports them (inotify on its folder), so a test can tell how often the
// program wrote it. The folder must exist when the counter is made.
class FileWriteCounter {
public:
    explicit FileWriteCounter(const QString& filePath);
    ~FileWriteCounter();
    FileWriteCounter(const FileWriteCounter&) = delete;
    FileWriteCounter& operator=(const FileWriteCounter&) = delete;

    // Empty when watching, else why not.
    const QString& error() const { return _error; }
    // Writes seen so far.
    int count();

private:
    QString _error;
    QByteArray _name;
    int _fd = -1;
    int _count = 0;
};

}  // namespace quillon::test
