// How the command editor shows stored lines and reads them back, over any
// bytes: a stored line shown as text or as hexadecimal reads back as the
// same bytes; what Enter sends is trimmed, and a selection sends no line
// break and no empty command.
// Input: bit 0 of the first byte picks hexadecimal, the rest is the line.
#include "fuzz_check.h"
#include "view_logic/command_text.h"

#include <cstdint>

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const bool hex = data[0] & 1;
    const QByteArray payload(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const QString shown = CommandText::displayLine(payload, hex);
    FUZZ_CHECK(CommandText::deriveLine(7, shown, hex).payload == payload);

    const QString sent = CommandText::enterCommand(payload);
    FUZZ_CHECK(sent == sent.trimmed());

    // Editor text with this line in it splits into lines at "\n" only.
    const QString text = QString::fromLatin1(payload);
    const auto lines = CommandText::deriveLines(text, hex);
    FUZZ_CHECK(qsizetype(lines.size()) == text.count(u'\n') + 1);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        FUZZ_CHECK(lines[i].lineNo == qint64(i) + 1);
    }
    for (const QString& command : CommandText::selectionCommands(text)) {
        FUZZ_CHECK(!command.isEmpty() && !command.contains(u'\n'));
    }
    return 0;
}
