#pragma once

#include "core/file_io.h"
#include "model/cmd_line.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace quillon {

// One open command file: what its tab shows, its lines and scroll offset, and
// where its JSON document lives. Name and path are not part of the document.
// Plain value; any thread.
struct CommandFile {
    QString name;
    // None for a new file before its first edit and for a document whose
    // "cmdLines" is null or missing.
    std::optional<std::vector<CmdLine>> cmdLines;
    double scrollPosition = 0.0;  // logical pixels
    QString path;
    bool changed = false;
    // Not stored: what this window last read from or wrote to `path` (none
    // before either), and whether writes wait for the user's answer because
    // the document changed elsewhere.
    std::optional<FileStamp> disk;
    bool saveHeld = false;
    // Not stored: the document this window read or wrote is no longer on
    // disk. Only the user's save writes it again.
    bool goneFromDisk = false;

    // {"cmdLines":[...] or null,"scrollPosition":<float>}, keys in that order.
    nlohmann::ordered_json toMap() const;
    // The document as written to disk: compact UTF-8 JSON, no final newline.
    QByteArray toDocument() const;

    // Strict: throws std::runtime_error when "scrollPosition" is missing or not
    // a floating-point number, or a line is malformed. `changed` is false.
    static CommandFile fromJson(const nlohmann::json& object, const QString& name,
                                const QString& path);
    // Parses a whole document; throws std::runtime_error when it is no JSON
    // object or fromJson rejects it.
    static CommandFile fromDocument(const QByteArray& document, const QString& name,
                                    const QString& path);

    // The last "/"-separated component of `path` up to its first ".":
    // ".../list.old.json" gives "list".
    static QString nameFromPath(const QString& path);
};

}  // namespace quillon
