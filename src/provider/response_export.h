#pragma once

#include "model/view_settings.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

namespace quillon {

class RespCollection;

// Name of an export file made at `now`: the local date and time as
// "YYYY-MM-DDTHH:MM:SS.mmm", three more digits when the microseconds are not
// zero, then "_rx-data.txt".
QString exportFileName(std::chrono::system_clock::time_point now);

// The text of an export, UTF-8: every line of `collection` (commands too, no
// filter, no limit) as "Command: " or "Response: ", the time stamp and two
// spaces unless the format is none, the rendering without "³" markers, and
// the line ending when shown; lines joined by single line feeds.
QByteArray renderExport(const RespCollection& collection, const ViewSettings& settings);

// Writes `content` as the whole of `path` atomically; returns an error text on
// failure, leaving no partial file and any earlier file as it was.
std::optional<QString> writeExport(const QString& path, const QByteArray& content);

}  // namespace quillon
