// Every settings reader over any file content. A file is read as the program
// reads it: parsed as JSON, then taken by the strict reader, which may refuse
// it with an exception but nothing worse. What a reader accepts is written
// back as the program writes it, and that must read back the same.
#include "fuzz_check.h"
#include "model/comm_settings.h"
#include "model/connection_settings.h"
#include "model/program_settings.h"
#include "model/repeat_settings.h"
#include "model/tag_plot_settings.h"
#include "model/tag_settings.h"
#include "model/terminal_settings.h"
#include "model/view_settings.h"

#include <cstdint>
#include <exception>
#include <string>

using namespace quillon;

namespace {

template <class Settings>
void readAndWriteBack(const nlohmann::json& document) {
    Settings settings;
    try {
        settings = Settings::fromJson(document);
    } catch (const std::exception&) {
        return;  // refused: logged and ignored by the program
    }
    const std::string written = settings.toMap().dump();
    const Settings again = Settings::fromJson(nlohmann::json::parse(written));
    FUZZ_CHECK(again.toMap().dump() == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(bytes.cbegin(), bytes.cend());
    } catch (const nlohmann::json::exception&) {
        document = nullptr;  // not JSON: the readers still see a value
    }
    readAndWriteBack<CommSettings>(document);
    readAndWriteBack<ConnectionSettings>(document);
    readAndWriteBack<ViewSettings>(document);
    readAndWriteBack<ProgramSettings>(document);
    readAndWriteBack<RepeatSettings>(document);
    readAndWriteBack<TagSettings>(document);
    readAndWriteBack<TagPlotSettings>(document);
    readAndWriteBack<TerminalSettings>(document);

    // The program settings are read from the file's bytes directly.
    try {
        const ProgramSettings settings = ProgramSettings::fromDocument(bytes);
        FUZZ_CHECK(ProgramSettings::fromDocument(settings.toDocument()) == settings);
    } catch (const std::exception&) {
    }
    return 0;
}
