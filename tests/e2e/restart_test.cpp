// Closing the window and starting again: the window's bounds, the split, the
// open command files with the selected one, and every settings file come back.

#include "e2e_fixture.h"

namespace quillon {
namespace {

using test::ProgramFixture;

class Restart : public ProgramFixture {
protected:
    // A home as a user leaves it: two command files, the second selected,
    // auto-save off, a split, bounds and non-default settings of every kind.
    void seedHome() {
        first = commandDir() + "first.json";
        second = commandDir() + "second list.json";
        firstDoc =
            R"({"cmdLines":[{"lineNo":1,"payload":"ver"},{"lineNo":2,"payload":"rd 0\\#1"}],)"
            R"("scrollPosition":0.0})";
        // Bytes from 0x80 on are written as their two-byte UTF-8 form.
        secondDoc =
            "{\"cmdLines\":[{\"lineNo\":1,\"payload\":\"\xc3\xa9t\xc3\xbf\"}],"
            "\"scrollPosition\":0.0}";
        writeFile(first, firstDoc);
        writeFile(second, secondDoc);
        writeFile(appDir() + "program_settings.json",
                  QStringLiteral(R"({"openedFiles":["%1","%2"],"windowSplit":[0.3,0.7],)"
                                 R"("selectedFile":"%2","autoSave":false,)"
                                 R"("applicationBounds":[120.0,80.0,900.0,640.0]})")
                      .arg(first, second)
                      .toUtf8());
        commDoc =
            R"({"auto_reconnect":false,"tx_line_ending":3,"rx_line_ending":1,"rx_timeout":250,)"
            R"("ctrl_chars":true,"recon_timeout":1500,"term_emu":false})";
        viewDoc =
            R"({"chat_style":false,"ts_format":2,"rx_hex":true,"tx_hex":false,"show_cmd":true,)"
            R"("show_line_endings":true,"font_size":15.0,"orientation":0,"response_limit":3000})";
        connectionDoc =
            R"({"connType":0,"ipAddr":"127.0.0.1","ipPort":4011,"serialPort":null,"baudrate":57600})";
        writeFile(appDir() + "comm_settings.json", commDoc);
        writeFile(appDir() + "view_settings.json", viewDoc);
        writeFile(appDir() + "connection_settings.json", connectionDoc);
    }

    nlohmann::json programSettings() {
        return readJson(appDir() + "program_settings.json").value_or(nlohmann::json());
    }

    // Everything the run must have kept, apart from the bounds.
    void expectEverythingKept() {
        const nlohmann::json settings = programSettings();
        EXPECT_EQ(settings["openedFiles"],
                  nlohmann::json::array({first.toStdString(), second.toStdString()}))
            << settings.dump();
        EXPECT_EQ(settings["selectedFile"], second.toStdString());
        EXPECT_EQ(settings["windowSplit"], nlohmann::json::parse("[0.3,0.7]"));
        EXPECT_EQ(settings["autoSave"], false);
        EXPECT_EQ(readFile(first), firstDoc);
        EXPECT_EQ(readFile(second), secondDoc);
        EXPECT_EQ(readFile(appDir() + "comm_settings.json"), commDoc);
        EXPECT_EQ(readFile(appDir() + "view_settings.json"), viewDoc);
        EXPECT_EQ(readJson(appDir() + "connection_settings.json"),
                  nlohmann::json::parse(connectionDoc.toStdString()));
    }

    QString first, second;
    QByteArray firstDoc, secondDoc, commDoc, viewDoc, connectionDoc;
};

TEST_F(Restart, BoundsSplitFilesSelectionAndSettingsComeBack) {
    seedHome();

    // First run: the remembered bounds are applied; the user moves and resizes.
    test::ProgramRun& firstRun = launch();
    ASSERT_TRUE(started);
    EXPECT_TRUE(test::waitUntil([&] { return firstRun.geometry() == QRect(120, 80, 900, 640); }))
        << "window at " << firstRun.geometry().x() << "," << firstRun.geometry().y() << " "
        << firstRun.geometry().width() << "x" << firstRun.geometry().height();
    ASSERT_TRUE(firstRun.moveWindow(260, 140));
    ASSERT_TRUE(firstRun.resizeWindow(1000, 700));
    const auto movedBounds = nlohmann::json::parse("[260.0,140.0,1000.0,700.0]");
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return programSettings().value("applicationBounds", nlohmann::json()) == movedBounds;
        },
        15000))
        << "the move was not written: " << programSettings().dump();
    closeAndWait();
    expectEverythingKept();
    EXPECT_EQ(programSettings()["applicationBounds"], movedBounds);

    // Second run: the window comes back where the user left it.
    test::ProgramRun& secondRun = launch();
    ASSERT_TRUE(started);
    EXPECT_TRUE(test::waitUntil([&] { return secondRun.geometry() == QRect(260, 140, 1000, 700); }))
        << "window at " << secondRun.geometry().x() << "," << secondRun.geometry().y() << " "
        << secondRun.geometry().width() << "x" << secondRun.geometry().height();
    // On screen: both tabs, the selected file's lines in the editor, the split
    // at 0.3, the device the settings name.
    EXPECT_FALSE(widget("label", "first").isNull());
    EXPECT_FALSE(widget("label", "second list").isNull());
    const test::AccessibleRef editor = widget("text", "Command editor");
    ASSERT_FALSE(editor.isNull());
    EXPECT_TRUE(test::waitUntil([&] {
        return reader->text(editor) == QStringLiteral("\u00e9t\u00ff");
    })) << "the editor shows \""
        << reader->text(editor).toStdString() << "\"";
    const QRect left = reader->extents(editor);
    const QRect right = reader->extents(widget("list", "Received lines"));
    ASSERT_GT(left.width() + right.width(), 0);
    EXPECT_NEAR(double(left.width()) / (left.width() + right.width()), 0.3, 0.03)
        << left.width() << " : " << right.width();
    EXPECT_FALSE(widget("label", "127.0.0.1:4011").isNull());
    closeAndWait();
    expectEverythingKept();
    EXPECT_EQ(programSettings()["applicationBounds"], movedBounds);
}

}  // namespace
}  // namespace quillon
