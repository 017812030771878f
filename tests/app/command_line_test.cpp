/*
 * Tests parseCommandLine() without starting the program: argument lists are run through it and the
 * returned outcome is compared with what is expected. An outcome takes one of three forms here: a
 * run with link, connect flag and files; an error with exit code 2; or printed text with exit code
 * 0. The start folder is passed in as /work/here, so the expected paths do not depend on where the
 * tests run.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <optional>

namespace quillon {
namespace {

// One accepted argument list. `link` is nullopt when the arguments name no link, which holds for
// --connect on its own too.
struct GoodCase {
    const char* label;
    QStringList arguments;
    std::optional<ConnectionSettings> link;
    bool connect;
    QStringList files;
};

ConnectionSettings tcpLink(const QString& host, int port) {
    ConnectionSettings settings;
    settings.connType = ConnectionType::tcp;
    settings.ipAddr = host;
    settings.ipPort = port;
    return settings;
}

// The row without --baud passes 115200 here, which pins the parser's default rate.
ConnectionSettings serialLink(const QString& port, int baud) {
    ConnectionSettings settings;
    settings.connType = ConnectionType::serial;
    settings.serialPort = port;
    settings.baudrate = baud;
    return settings;
}

// File names come out absolute and tidied: sub/c d.json becomes /work/here/sub/c d.json and
// /tmp/x/../b.json becomes /tmp/b.json. After -- even --tcp is a file. In the Qt row offscreen is
// taken as the value of -platform, while -reverse takes none, so x.json is the only file.
TEST(CommandLineParser, GoodArgumentsGiveTheRunTheyDescribe) {
    const GoodCase cases[] = {
        {"nothing", {}, std::nullopt, false, {}},
        {"tcp", {"--tcp", "127.0.0.1:4001"}, tcpLink("127.0.0.1", 4001), false, {}},
        {"tcp with =", {"--tcp=reader.local:23"}, tcpLink("reader.local", 23), false, {}},
        {"tcp bracketed IPv6", {"--tcp", "[::1]:65535"}, tcpLink("::1", 65535), false, {}},
        {"serial at the default rate",
         {"--serial", "/dev/ttyUSB0"},
         serialLink("/dev/ttyUSB0", 115200),
         false,
         {}},
        {"serial with a rate",
         {"--serial", "/dev/ttyACM1", "--baud", "9600", "--connect"},
         serialLink("/dev/ttyACM1", 9600),
         true,
         {}},
        {"connect alone uses the saved link", {"--connect"}, std::nullopt, true, {}},
        {"files relative and absolute",
         {"a.json", "/tmp/x/../b.json", "sub/c d.json"},
         std::nullopt,
         false,
         {"/work/here/a.json", "/tmp/b.json", "/work/here/sub/c d.json"}},
        {"a file after --", {"--", "--tcp"}, std::nullopt, false, {"/work/here/--tcp"}},
        {"Qt's own options are let through",
         {"-platform", "offscreen", "-reverse", "x.json"},
         std::nullopt,
         false,
         {"/work/here/x.json"}},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The program name stands first, as in argv, and must not turn up among the files.
        const CommandLineOutcome outcome =
            parseCommandLine(QStringList{"quillon_2"} + c.arguments, "/work/here");
        // ASSERT, because the lines below dereference run.
        ASSERT_TRUE(outcome.run.has_value()) << outcome.error.toStdString();
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_TRUE(outcome.error.isEmpty());
        EXPECT_EQ(outcome.run->link, c.link);
        EXPECT_EQ(outcome.run->connect, c.connect);
        EXPECT_EQ(outcome.run->files, c.files);
    }
}

struct BadCase {
    QStringList arguments;
    const char* message;  // a part of what standard error must say
};

// The rows probe the edges of what is accepted. Ports 0 and 65536 fail while 65535 passes in the
// table above; ::1:4001 fails where [::1]:65535 passes, as without brackets the host's end is
// unclear; 12345 is a number but not an accepted rate.
TEST(CommandLineParser, BadArgumentsExitWithStatusTwoAndSayWhy) {
    const BadCase cases[] = {
        {{"--bogus"}, "Unknown option 'bogus'"},
        {{"-x"}, "Unknown option 'x'"},
        {{"--tcp"}, "Missing value after '--tcp'"},
        {{"--tcp", "localhost"}, "Invalid TCP address 'localhost'"},
        {{"--tcp", "localhost:0"}, "Invalid TCP address 'localhost:0'"},
        {{"--tcp", "localhost:65536"}, "Invalid TCP address 'localhost:65536'"},
        {{"--tcp", "localhost:http"}, "Invalid TCP address 'localhost:http'"},
        {{"--tcp", ":4001"}, "Invalid TCP address ':4001'"},
        {{"--tcp", "::1:4001"}, "Invalid TCP address '::1:4001'"},
        {{"--tcp", "a:1", "--tcp", "b:2"}, "--tcp given more than once"},
        {{"--serial", "/dev/ttyS0", "--tcp", "a:1"}, "--serial and --tcp cannot be used together"},
        {{"--serial", " "}, "--serial needs a port name"},
        {{"--baud", "9600"}, "--baud needs --serial"},
        {{"--serial", "/dev/ttyS0", "--baud", "12345"}, "Invalid baud rate '12345'"},
        {{"--serial", "/dev/ttyS0", "--baud", "fast"}, "Invalid baud rate 'fast'"},
        {{"--connect=yes"}, "Unexpected value after '--connect'"},
        {{""}, "An empty file name was given"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CommandLineOutcome outcome =
            parseCommandLine(QStringList{"quillon_2"} + c.arguments, "/work/here");
        // A refused command line yields no run at all, so a caller cannot act on half of it.
        EXPECT_FALSE(outcome.run.has_value());
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_TRUE(outcome.output.isEmpty());
        EXPECT_TRUE(outcome.error.contains(QString::fromUtf8(c.message)))
            << outcome.error.toStdString();
        // Whatever the mistake, the message also points to --help.
        EXPECT_TRUE(outcome.error.contains("--help")) << outcome.error.toStdString();
    }
}

// --bogus after the help option has no effect: a user asking for help gets it, not an
// unknown-option error.
TEST(CommandLineParser, HelpAndVersionPrintAndExitWithStatusZero) {
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const CommandLineOutcome outcome =
            parseCommandLine({"quillon_2", option, "--bogus"}, "/work/here");
        EXPECT_FALSE(outcome.run.has_value());
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_TRUE(outcome.error.isEmpty());
        for (const char* shown : {"Usage: quillon_2", "--serial <PORT>", "--baud <N>",
                                  "--tcp <HOST:PORT>", "--connect", "--version", "files"}) {
            EXPECT_TRUE(outcome.output.contains(QString::fromUtf8(shown))) << shown;
        }
        EXPECT_FALSE(outcome.output.contains("platform")) << "Qt's options are not ours to show";
    }
    for (const char* option : {"--version", "-v"}) {
        SCOPED_TRACE(option);
        const CommandLineOutcome outcome = parseCommandLine({"quillon_2", option}, "/work/here");
        EXPECT_FALSE(outcome.run.has_value());
        EXPECT_EQ(outcome.exitCode, 0);
        // Compared whole, line end included, unlike the help text, of which only parts are fixed.
        EXPECT_EQ(outcome.output, QStringLiteral("Quillon 2 %1\n").arg(QUILLON_VERSION));
    }
}

}  // namespace
}  // namespace quillon
