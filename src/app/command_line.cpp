/*
 * Turns the raw arguments into either a checked CommandLine or text to print with an exit status.
 * parseCommandLine declares the options, parses once, then checks in order: help, version, parse
 * errors, repeated options, conflicting options and last the values. The first check that fails
 * returns through usageError, so one mistake is reported per run. The link is filled in before the
 * --run checks, which depend on it.
 */
#include "app/command_line.h"

#include "device/comm/tcp_endpoint.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace quillon {

namespace {

// The help text of --run also promises 2 for bad options, so the two must change together.
constexpr int kUsageError = 2;

// Leaves run empty, which tells runApp to print the error and exit instead of starting.
CommandLineOutcome usageError(const QString& message) {
    CommandLineOutcome outcome;
    outcome.error = QStringLiteral("quillon_2: %1\nTry 'quillon_2 --help' for more information.\n")
                        .arg(message);
    outcome.exitCode = kUsageError;
    return outcome;
}

// Feeds both the --baud help and its error message, so the two lists cannot differ.
QString offeredRates() {
    QStringList rates;
    for (const Baudrate rate : allBaudrates) {
        rates << QString::number(rateOf(rate));
    }
    return rates.join(QStringLiteral(", "));
}

}  // namespace

CommandLineOutcome parseCommandLine(const QStringList& arguments, const QString& workingFolder) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Quillon 2: a terminal for RFID reader devices over a serial port or TCP."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    const QCommandLineOption serial(
        QStringLiteral("serial"),
        QStringLiteral("Use the serial port PORT for this run: a device, a pseudo-terminal or a "
                       "link to one, such as /dev/serial/by-id/... or ./ttyV0."),
        QStringLiteral("PORT"));
    const QCommandLineOption baud(
        QStringLiteral("baud"),
        QStringLiteral("Baud rate for --serial (default 115200): one of %1.").arg(offeredRates()),
        QStringLiteral("N"));
    const QCommandLineOption tcp(
        QStringLiteral("tcp"),
        QStringLiteral("Use TCP to HOST:PORT for this run; an IPv6 address as [ADDRESS]:PORT."),
        QStringLiteral("HOST:PORT"));
    const QCommandLineOption connect(QStringLiteral("connect"),
                                     QStringLiteral("Connect once the window is shown."));
    const QCommandLineOption runFile(
        QStringLiteral("run"),
        QStringLiteral("Run the command file FILE as a sequence over --tcp or --serial, without a "
                       "window: one line per step and every received line on standard output; "
                       "exit status 0 passed, 1 failed, 2 bad options or file, 3 no link."),
        QStringLiteral("FILE"));
    parser.addOptions({help, version, serial, baud, tcp, connect, runFile});
    // Qt's own options reach the application object untouched; here they are
    // only let through. They are written with one dash, as Qt documents them.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // These take a value, so the word after them must be consumed: in "-platform offscreen a.txt"
    // only a.txt is left as a file. Declared without a value name, "offscreen" would become a file
    // to open too.
    for (const char* name : {"platform", "platformpluginpath", "platformtheme", "plugin",
                             "qwindowgeometry", "geometry", "qwindowtitle", "title", "qwindowicon",
                             "icon", "display", "style", "stylesheet", "session", "name"}) {
        QCommandLineOption qtOption(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        qtOption.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qtOption);
    }
    // Plain flags: the word after one of these stays a positional argument.
    for (const char* name : {"reverse", "nograb", "dograb", "sync", "widgetcount"}) {
        QCommandLineOption qtOption(QString::fromLatin1(name));
        qtOption.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qtOption);
    }
    parser.addPositionalArgument(QStringLiteral("files"),
                                 QStringLiteral("Command files to open as tabs."),
                                 QStringLiteral("[files...]"));

    // Help and version answer even beside a mistake, as asking for help after one is common.
    const bool parsed = parser.parse(arguments);
    if (parser.isSet(help)) {
        CommandLineOutcome outcome;
        // The program's own name, whatever Qt takes the executable to be.
        const QString text = parser.helpText();
        // Replaces only the first line of Qt's text: the part kept starts at the first line break,
        // so the new usage line needs none of its own.
        outcome.output = QStringLiteral("Usage: quillon_2 [options] [files...]") +
                         text.mid(text.indexOf(QLatin1Char('\n')));
        return outcome;
    }
    if (parser.isSet(version)) {
        CommandLineOutcome outcome;
        outcome.output = QStringLiteral("Quillon 2 %1\n").arg(QStringLiteral(QUILLON_VERSION));
        return outcome;
    }
    // parse only returns false on an unknown option or a missing value, where process would end
    // the program itself.
    if (!parsed) {
        return usageError(parser.errorText());
    }
    // value() gives only the last occurrence, so without this check "--tcp a:1 --tcp b:2" would
    // silently drop a:1. Repeating --connect changes nothing and is let through.
    for (const QCommandLineOption* once : {&serial, &baud, &tcp, &runFile}) {
        if (parser.values(*once).size() > 1) {
            return usageError(
                QStringLiteral("--%1 given more than once.").arg(once->names().constFirst()));
        }
    }
    // There is room for one link; the TCP block below would otherwise overwrite the serial one.
    if (parser.isSet(serial) && parser.isSet(tcp)) {
        return usageError(QStringLiteral("--serial and --tcp cannot be used together."));
    }
    // The rate is read only in the serial block, so alone it would be ignored without a word.
    if (parser.isSet(baud) && !parser.isSet(serial)) {
        return usageError(QStringLiteral("--baud needs --serial."));
    }

    CommandLine line;
    if (parser.isSet(serial)) {
        ConnectionSettings settings;
        settings.connType = ConnectionType::serial;
        const QString port = parser.value(serial);
        // "--serial=" parses without error but gives an empty value. Trimming serves this test
        // only; the name is kept as typed.
        if (port.trimmed().isEmpty()) {
            return usageError(QStringLiteral("--serial needs a port name."));
        }
        settings.serialPort = port;
        // Without --baud the default of ConnectionSettings stays; the help gives it as 115200, so
        // keep them in step.
        if (parser.isSet(baud)) {
            bool ok = false;
            const int rate = parser.value(baud).toInt(&ok);
            // Text such as "9600x" leaves ok false; a valid number must also be a rate
            // baudrateFromRate knows.
            if (!ok || !baudrateFromRate(rate)) {
                return usageError(QStringLiteral("Invalid baud rate '%1': use one of %2.")
                                      .arg(parser.value(baud), offeredRates()));
            }
            settings.baudrate = rate;
        }
        line.link = settings;
    }
    if (parser.isSet(tcp)) {
        const TcpTargetParse parse = parseTcpTarget(parser.value(tcp), std::nullopt);
        if (!parse.target) {
            // Both places are filled in one call, so a "%2" inside the typed address is not taken
            // for a placeholder.
            return usageError(QStringLiteral("Invalid TCP address '%1': %2. Use HOST:PORT or "
                                             "[IPv6]:PORT with a port from 1 to 65535.")
                                  .arg(parser.value(tcp), parse.error));
        }
        ConnectionSettings settings;
        settings.connType = ConnectionType::tcp;
        settings.ipAddr = parse.target->host;
        settings.ipPort = parse.target->port;
        line.link = settings;
    }
    // Accepted without --serial or --tcp, as no link option is required for it.
    line.connect = parser.isSet(connect);
    const QDir base(workingFolder);
    if (parser.isSet(runFile)) {
        if (!line.link) {
            return usageError(QStringLiteral("--run needs --tcp or --serial."));
        }
        if (line.connect || !parser.positionalArguments().isEmpty()) {
            return usageError(QStringLiteral("--run takes no --connect and no other files."));
        }
        if (parser.value(runFile).isEmpty()) {
            return usageError(QStringLiteral("--run needs a command file."));
        }
        // With base /home/u/work, "../a.txt" becomes /home/u/a.txt; an absolute path keeps its
        // place. Whether the file exists is not checked here.
        line.runFile = QDir::cleanPath(base.absoluteFilePath(parser.value(runFile)));
    }
    for (const QString& file : parser.positionalArguments()) {
        // An empty name would resolve to the working folder itself.
        if (file.isEmpty()) {
            return usageError(QStringLiteral("An empty file name was given."));
        }
        line.files << QDir::cleanPath(base.absoluteFilePath(file));
    }
    CommandLineOutcome outcome;
    // The only place run is set, so a caller that finds it filled knows that all the checks above
    // passed.
    outcome.run = std::move(line);
    return outcome;
}

}  // namespace quillon
