#pragma once

#include "provider/tag_tally.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace quillon {

// Name of a tag export made at `localTime`: "yyyy-MM-dd_HH-mm-ss_tags.csv".
QString tagExportFileName(const QDateTime& localTime);

// The CSV text of a tally, UTF-8: the header "tag,count,first_seen,last_seen"
// and for each field its name, and for a field of numbers also name_min,
// name_mean and name_max; then one row per tag in the order first seen (ties
// by tag), the times in local ISO 8601 with milliseconds, a field's last value
// as read, its figures in the shortest form that reads back exactly, cells of
// a field the tag never had empty. A value with a comma, quote or line break
// is quoted as CSV wants it. Rows end with a line feed.
QByteArray renderTagCsv(const TagSnapshot& tags);

// Writes renderTagCsv(tags) as the whole of `path` atomically, creating
// missing folders; returns an error text on failure, leaving no partial file
// and any earlier file as it was. Safe on any thread.
std::optional<QString> writeTagCsv(const QString& path, const TagSnapshot& tags);

// Runs writeTagCsv on a thread of the global pool and completes on the
// calling thread's event loop with its result.
QCoro::Task<std::optional<QString>> exportTagsInBackground(QString path, TagSnapshot tags);

}  // namespace quillon
