// The terminal model's feed: the input guard and the real libvterm behind it.
// Input: rows, columns, a chunk size (its top bit: read the bytes as UTF-8),
// then the received bytes. They are
// written in chunks and whole into two models, which must show the same
// screen; then the screen is resized and everything readable is read.
#include "fuzz_check.h"
#include "provider/terminal_model.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using quillon::TerminalGridCell;
using quillon::TerminalModel;

namespace {

// Cursor and every cell of the screen, as the view reads them.
std::string screenOf(const TerminalModel& model) {
    std::string out = std::to_string(model.cursorRow()) + "," + std::to_string(model.cursorCol());
    std::vector<TerminalGridCell> cells;
    for (int row = 0; row < model.rows(); ++row) {
        model.lineCells(model.scrollbackCount() + row, cells);
        for (const TerminalGridCell& c : cells) {
            out += std::to_string(c.ch) + ":" + std::to_string(c.width) + ":" +
                   std::to_string(c.attrs) + ":" + std::to_string(int(c.fg.kind)) +
                   std::to_string(c.fg.index) + std::to_string(c.fg.rgb) +
                   std::to_string(int(c.bg.kind)) + std::to_string(c.bg.index) +
                   std::to_string(c.bg.rgb) + "|";
        }
    }
    return out;
}

void checkReadable(TerminalModel& model) {
    FUZZ_CHECK(model.cursorRow() >= 0 && model.cursorRow() < model.rows());
    FUZZ_CHECK(model.cursorCol() >= 0 && model.cursorCol() <= model.cols());
    FUZZ_CHECK(model.scrollbackCount() <= model.scrollbackCapacity());
    const auto damage = model.takeDamage();
    // Damage is by line number: never past the bottom row of the screen.
    for (const auto& span : damage.spans()) {
        FUZZ_CHECK(span.first >= 0 && span.first <= span.last &&
                   span.last < model.scrolledLineCount() + model.lineCount());
    }
    std::vector<TerminalGridCell> cells;
    for (int i = 0; i < model.lineCount(); ++i) {
        model.lineText(i);
        model.lineCells(i, cells);
        FUZZ_CHECK(int(cells.size()) == model.cols());
    }
}

// Lets the model take in what waits for later slices.
void drain(TerminalModel& model) {
    while (model.hasPendingInput()) {
        QCoreApplication::processEvents();
    }
    FUZZ_CHECK(model.backlogBytes() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The model's timers need an application object; one for the whole run.
    new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const int rows = 1 + data[0] % 40;
    const int cols = 1 + data[1] % 120;
    const std::size_t chunk = 1 + data[2] % 32;
    const bool utf8 = (data[2] & 0x80) != 0;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 3), qsizetype(size - 3));

    TerminalModel split;
    TerminalModel whole;
    split.resize(rows, cols);
    whole.resize(rows, cols);
    split.setUtf8(utf8);
    whole.setUtf8(utf8);
    for (qsizetype at = 0; at < bytes.size(); at += qsizetype(chunk)) {
        split.write(bytes.sliced(at, std::min(qsizetype(chunk), bytes.size() - at)));
    }
    whole.write(bytes);
    drain(split);
    drain(whole);
    // A sequence split across writes acts as if it came whole; nothing is
    // lost or taken twice.
    FUZZ_CHECK(screenOf(split) == screenOf(whole));
    FUZZ_CHECK(split.bytesTakenIn() == bytes.size() && whole.bytesTakenIn() == bytes.size());
    checkReadable(split);

    split.resize(cols % 40 + 1, rows * 3);
    checkReadable(split);
    // The same bytes as Latin-1 text, through the other way in, read the other way.
    split.setUtf8(!utf8);
    split.write(QString::fromLatin1(bytes));
    drain(split);
    checkReadable(split);
    return 0;
}
