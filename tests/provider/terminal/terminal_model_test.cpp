/*
 * Drives a terminal model with escape sequences and plain text, then reads back its rows, cells,
 * cursor and stored lines. Small writes are taken in before the call returns, so those tests check
 * at once. Tests that write a thousand lines or more first wait until no input is pending, since
 * the remainder is taken in on later turns of the event loop.
 */
#include "provider/terminal_model.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

// Waits until a write larger than one slice has been taken in whole.
void takeAll(TerminalModel& model) {
    ASSERT_TRUE(test::waitUntil([&] { return !model.hasPendingInput(); }, 30000));
}

// Maps each byte to the character of the same value, so "\xC3" becomes U+00C3. It stops at the
// first NUL, so text holding a zero byte has to be built another way.
QString bytes(const char* text) {
    return QString::fromLatin1(text);
}

TEST(TerminalModel, StartsAt80By24WithNothingStored) {
    test::TestPlatform platform;
    Registry registry(platform.platform());
    const auto& model = registry.read(terminalProvider)->value();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->cols(), 80);
    EXPECT_EQ(model->rows(), 24);
    EXPECT_EQ(model->scrollbackCount(), 0);
    // The rows on screen count towards the thousand lines, which leaves 976 for the store.
    EXPECT_EQ(model->scrollbackCapacity(), 1000 - 24);
    EXPECT_EQ(model->rowText(0), "");
}

TEST(TerminalModel, WritesTextAndNotifies) {
    TerminalModel model;
    int changes = 0;
    QObject::connect(&model, &TerminalModel::changed, [&] { ++changes; });
    model.write(bytes("hello\r\nworld"));
    // One write gives one notification, however many lines it touches.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(model.rowText(0), "hello");
    EXPECT_EQ(model.rowText(1), "world");
    EXPECT_EQ(model.cursorRow(), 1);
    EXPECT_EQ(model.cursorCol(), 5);
}

TEST(TerminalModel, EraseDisplayClearsTheScreen) {
    TerminalModel model;
    model.write(bytes("abc\r\ndef\r\nghi"));
    model.write(bytes("\x1b[2J"));
    for (int row = 0; row < model.rows(); ++row) {
        EXPECT_EQ(model.rowText(row), "") << "row " << row;
    }
}

TEST(TerminalModel, EachByteIsOneLatinOneCharacter) {
    TerminalModel model;
    model.write(QString(QChar(0xE9)));
    EXPECT_EQ(model.rowText(0), QStringLiteral(u"\u00E9"));
    // The two bytes of UTF-8 "é" are not joined: they show as two characters.
    model.write(bytes("\r\n\xC3\xA9"));
    EXPECT_EQ(model.rowText(1), QStringLiteral(u"\u00C3\u00A9"));
    EXPECT_EQ(model.cursorCol(), 2);
}

TEST(TerminalModel, EveryByteValueIsAccepted) {
    TerminalModel model;
    QString all;
    for (int b = 0; b < 256; ++b) {
        all += QChar(b);
    }
    model.write(all);
    // The literal is split after the escape byte because a hex escape takes in every hex digit
    // that follows, and "c" is one. The reset makes the result independent of the state the 256
    // values left behind.
    model.write(
        bytes("\x1b"
              "c"
              "still here"));  // full reset, then text
    EXPECT_EQ(model.rowText(0), "still here");
}

TEST(TerminalModel, ColoursAndAttributesReachTheCells) {
    TerminalModel model;
    // The resets between letters keep one cell's looks out of the next. Codes 31 and 44 give
    // palette indexes 1 and 4, and the direct colour 1;2;3 is stored with full alpha as
    // 0xFF010203.
    model.write(bytes("\x1b[31mR\x1b[0m\x1b[1;44mB\x1b[0m\x1b[38;2;1;2;3mT\x1b[0mp"));
    const TerminalCell red = model.cell(0, 0);
    EXPECT_EQ(red.text, "R");
    EXPECT_EQ(red.fg.kind, TerminalColor::Kind::indexed);
    EXPECT_EQ(red.fg.index, 1);
    EXPECT_EQ(red.bg.kind, TerminalColor::Kind::defaultColor);
    const TerminalCell bold = model.cell(0, 1);
    EXPECT_TRUE(bold.bold);
    EXPECT_EQ(bold.bg.kind, TerminalColor::Kind::indexed);
    EXPECT_EQ(bold.bg.index, 4);
    const TerminalCell rgb = model.cell(0, 2);
    EXPECT_EQ(rgb.fg.kind, TerminalColor::Kind::rgb);
    EXPECT_EQ(rgb.fg.rgb, 0xFF010203u);
    const TerminalCell plain = model.cell(0, 3);
    EXPECT_EQ(plain.fg.kind, TerminalColor::Kind::defaultColor);
    EXPECT_FALSE(plain.bold);
    // A cell that was never written reads as empty text, not as a space.
    EXPECT_EQ(model.cell(0, 4).text, "");
}

TEST(TerminalModel, KeepsAtMostAThousandLines) {
    TerminalModel model;
    QString text;
    for (int i = 0; i < 1500; ++i) {
        text += QStringLiteral("line %1\r\n").arg(i);
    }
    model.write(text);
    takeAll(model);
    // 1500 lines and an empty cursor row: 1477 scrolled off, the newest 976 kept.
    ASSERT_EQ(model.scrollbackCount(), 1000 - 24);
    // 1477 scrolled off less 976 kept makes 501 the oldest line left.
    EXPECT_EQ(model.scrollbackLineText(0), "line 501");
    EXPECT_EQ(model.scrollbackLineText(975), "line 1476");
    EXPECT_EQ(model.scrollbackCell(0, 0).text, "l");
    EXPECT_EQ(model.rowText(0), "line 1477");
    EXPECT_EQ(model.rowText(22), "line 1499");
}

TEST(TerminalModel, ResizeKeepsTheLineLimit) {
    TerminalModel model;
    QString text;
    for (int i = 0; i < 1200; ++i) {
        text += QStringLiteral("%1\r\n").arg(i);
    }
    model.write(text);
    takeAll(model);
    model.resize(40, 100);
    EXPECT_EQ(model.rows(), 40);
    EXPECT_EQ(model.cols(), 100);
    EXPECT_LE(model.scrollbackCount() + model.rows(), 1000);
    model.resize(10, 20);
    EXPECT_EQ(model.rows(), 10);
    EXPECT_EQ(model.cols(), 20);
    // Growing to 40 rows takes 16 lines back from the 976 stored, leaving 960; shrinking to 10
    // pushes 30 out again, which fills the store to 1000 - 10.
    EXPECT_EQ(model.scrollbackCount(), 990);
    // The newest line is still the one just above the cursor row.
    EXPECT_EQ(model.rowText(model.cursorRow() - 1), "1199");
}

}  // namespace
}  // namespace quillon
