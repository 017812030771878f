// One key typed into the middle of a command file and taken back with
// Backspace, through the real command editor offscreen (text and hexadecimal
// mode), against the same two keys in a bare QPlainTextEdit holding the same
// text. Files of 1,000 and 100,000 lines: the cost of a key must not grow
// with the file.
#include "core/registry.h"
#include "pages/command_pane/command_editor.h"
#include "pages/command_pane/command_highlighter.h"
#include "pages/command_pane/command_text_layout.h"
#include "provider/command_file_notifier.h"
#include "provider/program_settings_notifier.h"
#include "provider/view_settings_notifier.h"
#include "support/temp_documents.h"
#include "view_logic/command_text.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace quillon;

class StillWindow : public WindowControl {
public:
    QRectF bounds() const override { return {0, 0, 1280, 720}; }
    void setBounds(const QRectF&) override {}
    void setMinimumSize(const QSizeF&) override {}
    void setPreventClose(bool) override {}
    void destroy() override {}
};

// Lines as people write them: a command, its arguments and a comment.
QString fileText(int lines, bool hex) {
    QString text;
    for (int i = 0; i < lines; ++i) {
        if (i > 0) {
            text += u'\n';
        }
        text += hex ? QStringLiteral("41 54 2B 52 45 41 44 3D %1 // tag read")
                          .arg(i % 100, 2, 10, QLatin1Char('0'))
                    : QStringLiteral("AT+READ=%1,0,8 // tag read").arg(i);
    }
    return text;
}

// Where the key goes: the end of the pairs of the middle line, before its
// comment, so that neither mode corrects the key or lets the line grow.
void placeCaret(QPlainTextEdit& edit, int lines) {
    const QTextBlock middle = edit.document()->findBlockByNumber(lines / 2);
    QTextCursor cursor(middle);
    cursor.setPosition(middle.position() + static_cast<int>(middle.text().indexOf(u'/')));
    edit.setTextCursor(cursor);
    edit.ensureCursorVisible();
}

void typeAndTakeBack(benchmark::State& state, QPlainTextEdit& edit, Qt::Key key) {
    for (auto _ : state) {
        QTest::keyClick(&edit, key);
        QCoreApplication::processEvents();
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.SetBytesProcessed(state.iterations() * 2);
}

void BM_BaselineEditorInsert(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const bool hex = state.range(1) != 0;
    QPlainTextEdit edit;
    edit.resize(800, 600);
    edit.setPlainText(fileText(lines, hex));
    edit.show();
    placeCaret(edit, lines);
    QCoreApplication::processEvents();
    typeAndTakeBack(state, edit, hex ? Qt::Key_4 : Qt::Key_X);
}

// Where the time goes: the bare field with only the tall-line layout, or only
// the comment colouring, of the command editor.
void BM_PartsEditorInsert(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const bool tallLines = state.range(1) == 0;
    QPlainTextEdit edit;
    if (tallLines) {
        edit.document()->setDocumentLayout(new CommandTextLayout(edit.document()));
    } else {
        new CommandHighlighter(edit.document(), lightTheme().commentText);
    }
    edit.resize(800, 600);
    edit.setPlainText(fileText(lines, false));
    edit.show();
    placeCaret(edit, lines);
    QCoreApplication::processEvents();
    typeAndTakeBack(state, edit, Qt::Key_X);
}

void BM_CommandEditorInsert(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const bool hex = state.range(1) != 0;
    Platform platform;
    platform.documents = std::make_shared<bench::TempDocuments>();
    platform.window = std::make_shared<StillWindow>();
    Registry registry(platform);
    auto* settings = registry.read(programSettingsProvider);
    while (!settings->isLoaded()) {
        QCoreApplication::processEvents();
    }
    settings->changeAutoSave(false);  // no file writes inside the measurement
    auto* store = registry.read(commandProvider);
    registry.read(viewSettingProvider)->txAsHex(hex);
    store->changeFileCmdLines(store->selectedFile(),
                              CommandText::deriveLines(fileText(lines, hex), hex));
    {
        CommandEditor editor(registry);
        editor.resize(800, 600);
        editor.show();
        placeCaret(editor, lines);
        QCoreApplication::processEvents();
        typeAndTakeBack(state, editor, hex ? Qt::Key_4 : Qt::Key_X);
        if (editor.toPlainText().size() != fileText(lines, hex).size()) {
            state.SkipWithError("the text did not return to its start");
        }
    }
}

BENCHMARK(BM_BaselineEditorInsert)
    ->ArgsProduct({{1000, 100000}, {0, 1}})
    ->ArgNames({"lines", "hex"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PartsEditorInsert)
    ->ArgsProduct({{1000, 100000}, {0, 1}})
    ->ArgNames({"lines", "highlighter"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommandEditorInsert)
    ->ArgsProduct({{1000, 100000}, {0, 1}})
    ->ArgNames({"lines", "hex"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
