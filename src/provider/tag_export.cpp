/*
 * Turns a snapshot of tag counts and field values into CSV text and writes it to a file, either on
 * the calling thread or on a pool thread. Rendering is one pass over sorted row pointers, with
 * tags, field names and last values going through a shared quoting step. The header and the rows
 * both take their number of columns from the snapshot's per-field numeric flag, so the two must be
 * changed together.
 */
#include "provider/tag_export.h"

#include "core/file_io.h"
#include "core/off_loop_task.h"

#include <algorithm>
#include <exception>

namespace quillon {

namespace {

// Rounds microseconds down to milliseconds on both sides of zero, where plain division would round
// negatives up: 1999 gives 1, -1 gives -1 and -1500 gives -2.
QByteArray timeText(qint64 us) {
    const qint64 ms = us >= 0 ? us / 1000 : -((-us + 999) / 1000);
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime)
        .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"))
        .toLatin1();
}

void appendText(QByteArray& out, const QByteArray& text) {
    const bool quote =
        text.contains(',') || text.contains('"') || text.contains('\n') || text.contains('\r');
    if (!quote) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        // A quote inside a quoted value is doubled, so a"b is written as "a""b".
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

void appendField(QByteArray& out, QByteArrayView bytes) {
    // The device's bytes are Latin-1 text; the file is UTF-8.
    appendText(out, QString::fromLatin1(bytes).toUtf8());
}

// The field's columns: its last value, and for a field of numbers its least,
// mean and greatest, each a column of its own.
void appendFieldCells(QByteArray& out, const TagFieldsSnapshot& fields, qsizetype id) {
    for (int f = 0; f < fields.count(); ++f) {
        const TagFieldCell& cell = fields.cell(id, f);
        out += ',';
        if (cell.hasValue()) {
            appendField(out, fields.last(cell));
        }
        // The commas are written even when this tag had no number, so later columns stay aligned
        // with the header.
        if (fields.numeric[std::size_t(f)]) {
            for (const double figure : {cell.min, cell.mean(), cell.max}) {
                out += ',';
                if (cell.numbers > 0) {
                    out += figureText(figure);
                }
            }
        }
    }
}

QByteArray header(const TagFieldsSnapshot& fields) {
    QByteArray out = "tag,count,first_seen,last_seen";
    for (int f = 0; f < fields.count(); ++f) {
        const QByteArray name = fields.names[f].toUtf8();
        out += ',';
        appendText(out, name);
        if (fields.numeric[std::size_t(f)]) {
            for (const char* figure : {"_min", "_mean", "_max"}) {
                out += ',';
                appendText(out, name + figure);
            }
        }
    }
    return out + '\n';
}

}  // namespace

QString tagExportFileName(const QDateTime& localTime) {
    return localTime.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) + QStringLiteral("_tags.csv");
}

QByteArray renderTagCsv(const TagSnapshot& tags) {
    std::vector<const TagSnapshot::Row*> order;
    order.reserve(tags.rows.size());
    for (const auto& row : tags.rows) {
        order.push_back(&row);
    }
    // Equal first times fall back to the tag, since std::sort does not promise to keep equal
    // elements in their input order.
    std::sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
        if (a->firstUs != b->firstUs) {
            return a->firstUs < b->firstUs;
        }
        return a->tag() < b->tag();
    });
    QByteArray out = header(tags.fields);
    // A size guess to limit reallocation; longer rows still fit because the array grows.
    out.reserve(out.size() + qsizetype(order.size()) * (80 + 16 * tags.fields.count()));
    for (const auto* row : order) {
        appendField(out, row->tag());
        out += ',';
        out += QByteArray::number(row->count);
        out += ',';
        out += timeText(row->firstUs);
        out += ',';
        out += timeText(row->lastUs);
        appendFieldCells(out, tags.fields, qsizetype(row->id));
        out += '\n';
    }
    return out;
}

std::optional<QString> writeTagCsv(const QString& path, const TagSnapshot& tags) {
    return writeFileAtomic(path, renderTagCsv(tags));
}

// Both arguments are taken by value and moved into the closure, so the work does not depend on the
// caller's objects.
QCoro::Task<std::optional<QString>> exportTagsInBackground(QString path, TagSnapshot tags) {
    return runOffLoop([path = std::move(path), tags = std::move(tags)]() -> std::optional<QString> {
        try {
            return writeTagCsv(path, tags);
        } catch (const std::exception& e) {
            // An exception comes back as error text, the same form a failed write has, so the
            // caller has one result to check.
            return QString::fromUtf8(e.what());
        }
    });
}

}  // namespace quillon
