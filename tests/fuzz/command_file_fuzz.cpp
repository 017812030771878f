// The command file reader over any file content: it may refuse a document
// with an exception, nothing worse; a document it accepts is written back as
// the program saves it, and that reads back as the same lines.
#include "fuzz_check.h"
#include "model/command_file.h"

#include <cstdint>
#include <exception>

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    CommandFile file;
    try {
        file =
            CommandFile::fromDocument(bytes, QStringLiteral("fuzz"), QStringLiteral("/fuzz.json"));
    } catch (const std::exception&) {
        return 0;
    }
    FUZZ_CHECK(!file.changed);
    const QByteArray saved = file.toDocument();
    const CommandFile again =
        CommandFile::fromDocument(saved, QStringLiteral("fuzz"), QStringLiteral("/fuzz.json"));
    FUZZ_CHECK(again.cmdLines == file.cmdLines);
    FUZZ_CHECK(again.toDocument() == saved);
    return 0;
}
