#pragma once

#include "model/resp_snapshot.h"
#include "model/view_settings.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace quillon {

class RespCollection;

// Name of an export file made at `now`: the local date and time as
// "YYYY-MM-DDTHH:MM:SS.mmm", three more digits when the microseconds are not
// zero, then "_rx-data.txt".
QString exportFileName(std::chrono::system_clock::time_point now);

// The text of an export, UTF-8: every line of `lines` (commands too, no
// filter, no limit) as "Command: " or "Response: ", the time stamp and two
// spaces unless the format is none, the rendering without "³" markers, and
// the line ending when shown; lines joined by single line feeds.
QByteArray renderExport(const RespSnapshot& lines, const ViewSettings& settings);
// The same text handed to `take` in pieces of about a megabyte, in order;
// stops early, returning false, when `take` answers false.
bool renderExportPieces(const RespSnapshot& lines, const ViewSettings& settings,
                        const std::function<bool(QByteArrayView)>& take);
QByteArray renderExport(const RespCollection& collection, const ViewSettings& settings);
// Lines [first, last) of `lines` in the same text, each ending with a line
// feed, so text rendered for consecutive ranges can be appended to a file.
bool renderExportLines(const RespSnapshot& lines, qsizetype first, qsizetype last,
                       const ViewSettings& settings,
                       const std::function<bool(QByteArrayView)>& take);

// Renders the export of `lines` piece by piece straight into `path`,
// atomically: returns an error text on failure, leaving no partial file and
// any earlier file as it was. Safe on any thread: it reads only the snapshot.
std::optional<QString> exportToFile(const QString& path, const RespSnapshot& lines,
                                    const ViewSettings& settings);

// Runs exportToFile on a thread of the global pool over `lines` as they are
// now, and completes on the calling thread's event loop with its result, so
// the loop goes on answering meanwhile.
QCoro::Task<std::optional<QString>> exportInBackground(QString path, RespSnapshot lines,
                                                       ViewSettings settings);

}  // namespace quillon
