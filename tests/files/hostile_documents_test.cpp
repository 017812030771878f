// Seeded random damage to valid documents, fed through the readers the
// program uses on its settings and command files. Every damaged document must
// be either rejected with an exception the holders catch, or read into a record
// that the program can write and read back unchanged (nothing half-read,
// nothing the next start would lose). Crashes, hangs and leaks show up under
// the sanitizer build.

#include "core/file_io.h"
#include "model/comm_settings.h"
#include "model/command_file.h"
#include "model/connection_settings.h"
#include "model/program_settings.h"
#include "model/view_settings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <exception>
#include <functional>
#include <random>
#include <string>

namespace quillon {
namespace {

using Json = nlohmann::json;

// What reading a document gave: rejected, or read and written back.
struct Outcome {
    // Set as soon as the first read returns, before anything is written, so a record that fails to
    // write still counts as accepted and then fails the test through writtenReadsBack.
    bool accepted = false;
    bool writtenReadsBack = false;  // the written record reads back equal
    std::string written;
    // The what() of whichever step threw: the first read, the write or the second read. It stays
    // empty when the two records merely differ.
    std::string error;
};

// One reader under test. The seed must be a document it accepts, and read overwrites the file at
// path whenever it accepts, so the caller has to put the input back before each call.
struct ReaderCase {
    const char* name;
    const char* seed;
    std::function<Outcome(const QString& path)> read;
};

// Turns a failed read into an exception, so roundTrip handles an unreadable file like any other
// rejection.
QByteArray fileBytes(const QString& path) {
    QString error;
    auto bytes = readWholeFile(path, &error);
    if (!bytes) {
        throw std::runtime_error(error.toStdString());
    }
    return *bytes;
}

// A short write counts as a failure too. Called from the test body, the exception ends the test;
// inside roundTrip it is caught and shows up as an accepted record that did not read back.
void putFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        throw std::logic_error("cannot prepare " + path.toStdString());
    }
}

// Reads with `read`, writes the record with `write`, reads that again and
// compares the two records with `same`.
template <class Read, class Write, class Same>
Outcome roundTrip(const QString& path, Read read, Write write, Same same) {
    Outcome out;
    try {
        const auto first = read(path);
        out.accepted = true;
        out.written = write(first);
        // The record replaces the input in the same file, so the second read can see nothing but
        // what write produced.
        putFile(path, QByteArray::fromStdString(out.written));
        try {
            out.writtenReadsBack = same(first, read(path));
        } catch (const std::exception& e) {
            out.error = e.what();
        }
    } catch (const std::exception& e) {
        out.error = e.what();
    }
    return out;
}

// Adapter for records built from parsed JSON. An empty result from readJsonFile becomes an
// exception, so it counts as a rejection with a reason instead of being dereferenced.
template <class Record>
Record jsonRecord(const QString& path) {
    auto json = readJsonFile(path);
    if (!json) {
        throw std::runtime_error("no file");
    }
    return Record::fromJson(*json);
}

// NaN compares unequal to itself, so a plain == would report a NaN that came back as NaN as a lost
// value.
bool sameDouble(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Built on the first call and shared afterwards, so references into it stay valid. The position of
// a case is its test parameter and also shifts its random seed; reordering the cases changes the
// documents each one gets.
const std::vector<ReaderCase>& readers() {
    static const std::vector<ReaderCase> cases = {
        {"program_settings.json",
         R"({"openedFiles":["/home/u/Documents/quillon2/commands/a.json","/tmp/b c.json"],)"
         R"("windowSplit":[0.3,0.7],"selectedFile":"/tmp/b c.json","autoSave":false,)"
         R"("applicationBounds":[100.0,50.0,800.0,600.0]})",
         [](const QString& path) {
             return roundTrip(
                 path, [](const QString& p) { return ProgramSettings::fromDocument(fileBytes(p)); },
                 [](const ProgramSettings& s) { return s.toMap().dump(); },
                 [](const ProgramSettings& a, const ProgramSettings& b) { return a == b; });
         }},
        {"comm_settings.json",
         R"({"auto_reconnect":false,"tx_line_ending":3,"rx_line_ending":1,"rx_timeout":250,)"
         R"("ctrl_chars":true,"recon_timeout":1000,"term_emu":true})",
         [](const QString& path) {
             return roundTrip(
                 path, jsonRecord<CommSettings>,
                 [](const CommSettings& s) { return s.toMap().dump(); },
                 [](const CommSettings& a, const CommSettings& b) {
                     // The two timeouts are compared as members besides the maps, so a difference
                     // between the records that toMap() does not show still fails.
                     return a.toMap() == b.toMap() && a.rxTimeout == b.rxTimeout &&
                            a.reconnectTimeout == b.reconnectTimeout;
                 });
         }},
        {"view_settings.json",
         R"({"chat_style":true,"ts_format":3,"rx_hex":true,"tx_hex":false,"show_cmd":true,)"
         R"("show_line_endings":true,"font_size":17.5,"orientation":1,"response_limit":5000})",
         [](const QString& path) {
             return roundTrip(
                 path, jsonRecord<ViewSettings>,
                 [](const ViewSettings& s) { return s.toMap().dump(); },
                 [](const ViewSettings& a, const ViewSettings& b) { return a == b; });
         }},
        {"connection_settings.json",
         R"({"connType":0,"ipAddr":"127.0.0.1","ipPort":2001,"serialPort":"ttyUSB0",)"
         R"("baudrate":115200})",
         [](const QString& path) {
             return roundTrip(
                 path, jsonRecord<ConnectionSettings>,
                 [](const ConnectionSettings& s) { return s.toMap().dump(); },
                 [](const ConnectionSettings& a, const ConnectionSettings& b) { return a == b; });
         }},
        {"command file",
         R"({"cmdLines":[{"lineNo":1,"payload":"ver"},{"lineNo":2,"payload":"\u00ff\u0000\\#x"},)"
         R"({"lineNo":7,"payload":""}],"scrollPosition":12.5})",
         [](const QString& path) {
             return roundTrip(
                 path,
                 [](const QString& p) {
                     return CommandFile::fromDocument(fileBytes(p), QStringLiteral("a"), p);
                 },
                 [](const CommandFile& f) { return f.toDocument().toStdString(); },
                 [](const CommandFile& a, const CommandFile& b) {
                     // The name and path are passed in alike for both reads, so the comparison
                     // covers what comes from the document: the lines and the scroll position.
                     return a.cmdLines == b.cmdLines &&
                            sameDouble(a.scrollPosition, b.scrollPosition);
                 });
         }},
    };
    return cases;
}

// Raw text that takes the place of a JSON value: numbers no record can hold,
// tokens that are no JSON, other types, and very deep nesting.
std::string hostileValue(std::mt19937& rng) {
    // These are pieces of raw text, not Json values, because a Json object could not carry tokens
    // such as NaN or broken UTF-8 through dump().
    static const char* const tokens[] = {
        "1e400",
        "-1e400",
        "1e-400",
        "NaN",
        "-Infinity",
        "Infinity",
        "-0.0",
        "-1",
        "0",
        "2147483648",
        "-2147483649",
        "9223372036854775807",
        "9223372036854775808",
        "-9223372036854775809",
        "18446744073709551616",
        "123456789012345678901234567890",
        "0.5",
        "-0.5",
        "1.7976931348623157e308",
        "4.9e-324",
        "\"\"",
        "\"x\"",
        "\"\\u0000\"",
        "\"\\ud800\"",
        "\"\xc3\x28\"",
        "\"\xff\xfe\"",
        "true",
        "false",
        "null",
        "[]",
        "{}",
        "[1.0,2.0]",
        "[0.1,0.2,0.3,0.4]",
        "[\"a\",1]",
        "{\"lineNo\":1}",
        "[[[]]]",
        "[1e400,0.0,1.0,1.0]",
        "[-1.0,-1.0,-5.0,-5.0]",
        "[1e300,1e300,1e300,1e300]",
        "[0.0,0.0,0.0,0.0]",
        "[NaN]",
    };
    // The upper bound is inclusive, which gives one draw more than there are tokens: with 41
    // tokens, 0 to 40 pick a token and 41 goes on to the deep nesting below.
    std::uniform_int_distribution<int> pick(0, int(std::size(tokens)));
    const int i = pick(rng);
    if (i < int(std::size(tokens))) {
        return tokens[i];
    }
    const int depth = std::uniform_int_distribution<int>(1000, 60000)(rng);
    const bool objects = rng() % 2 == 0;
    std::string deep;
    for (int d = 0; d < depth; ++d) {
        deep += objects ? "{\"a\":" : "[";
    }
    deep += "0";
    // Closes exactly as many levels as were opened, so the text is well formed and depth is its
    // one difficulty: depth 2 gives [[0]] or {"a":{"a":0}}.
    for (int d = 0; d < depth; ++d) {
        deep += objects ? "}" : "]";
    }
    return deep;
}

// All values reachable in `node`, as JSON pointers.
void collectPointers(const Json& node, const Json::json_pointer& at,
                     std::vector<Json::json_pointer>& out) {
    // The node goes in before its children, so the list always holds at least the root. For
    // {"a":[1]} it becomes "", "/a", "/a/0".
    out.push_back(at);
    if (node.is_object()) {
        for (const auto& [key, value] : node.items()) {
            collectPointers(value, at / key, out);
        }
    } else if (node.is_array()) {
        for (size_t i = 0; i < node.size(); ++i) {
            collectPointers(node[i], at / i, out);
        }
    }
}

// Replaces, removes or adds one value of a valid document.
std::string mutateStructure(const std::string& seed, std::mt19937& rng) {
    Json doc = Json::parse(seed);
    std::vector<Json::json_pointer> pointers;
    collectPointers(doc, Json::json_pointer(), pointers);
    const auto& target = pointers[rng() % pointers.size()];
    // Stands in for the hostile text while the document is still a Json value. The leading control
    // character keeps it from matching ordinary text in a seed.
    const char* const marker = "\x01hostile";
    // 0 removes, 1 adds, 2 and 3 replace. A choice that does not fit the target falls through to
    // the next one, so every call changes something.
    switch (rng() % 4) {
        case 0:
            if (!target.empty()) {
                const auto parent = target.parent_pointer();
                // Only members of objects are removed. The root has no parent, and an array
                // element such as /windowSplit/0 falls through and is replaced instead.
                if (doc[parent].is_object()) {
                    doc[parent].erase(target.back());
                    break;
                }
            }
            [[fallthrough]];
        case 1:
            if (doc[target].is_object()) {
                doc[target]["extra" + std::to_string(rng() % 3)] = marker;
                break;
            }
            if (doc[target].is_array()) {
                doc[target].push_back(marker);
                break;
            }
            [[fallthrough]];
        default:
            // When the target is the root, the whole document becomes the hostile value.
            doc[target] = marker;
            break;
    }
    std::string text = doc.dump();
    // The marker as dump() writes it, with the control character escaped and the quotes included,
    // so the replacement takes the place of the whole string and can be a number or an array.
    const std::string quoted = "\"\\u0001hostile\"";
    // Searching again from the start ends because no hostile value contains the marker. After a
    // removal there is no marker and the text stays valid JSON.
    for (auto at = text.find(quoted); at != std::string::npos; at = text.find(quoted)) {
        text.replace(at, quoted.size(), hostileValue(rng));
    }
    return text;
}

// Damages the bytes: truncation, flipped bits, stray bytes (invalid UTF-8
// among them), removed and repeated slices.
std::string mutateBytes(std::string text, std::mt19937& rng) {
    const int edits = 1 + int(rng() % 4);
    // Truncation or removal can empty the text, and the modulo by its size below needs at least
    // one byte.
    for (int e = 0; e < edits && !text.empty(); ++e) {
        const size_t at = rng() % text.size();
        switch (rng() % 6) {
            case 0:
                text.resize(at);
                break;
            case 1:
                text[at] = char(text[at] ^ (1 << (rng() % 8)));
                break;
            case 2: {
                // A char array without a terminator, so sizeof is the number of choices and the
                // leading NUL is one of them.
                static const char stray[] = {'\0', '\xc0', '\xff', '\x80', '"', '{',
                                             '[',  ',',    ':',    '\\',   '-', 'e'};
                text.insert(at, 1, stray[rng() % sizeof stray]);
                break;
            }
            case 3:
                text[at] = char(rng() % 256);
                break;
            case 4:
                text.erase(at, 1 + rng() % 8);
                break;
            default:
                // substr copies the slice first, then it goes in before itself: "abcd" with at 1
                // and length 2 becomes "abcbcd". Near the end the slice is cut to what is left.
                text.insert(at, text.substr(at, 1 + rng() % 16));
                break;
        }
    }
    return text;
}

// The parameter is an index into readers().
class HostileDocuments : public ::testing::TestWithParam<size_t> {};

TEST_P(HostileDocuments, EachIsReadWholeOrRejected) {
    const ReaderCase& reader = readers()[GetParam()];
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("document.json"));

    // The undamaged document reads and survives being written back.
    putFile(path, reader.seed);
    const Outcome valid = reader.read(path);
    ASSERT_TRUE(valid.accepted) << valid.error;
    ASSERT_TRUE(valid.writtenReadsBack) << valid.written;

    // A fixed seed per reader repeats the same documents on every run with the same standard
    // library, so the round number in a failure message is enough to find the document again.
    std::mt19937 rng(20261215u + unsigned(GetParam()));
    int accepted = 0, rejected = 0;
    for (int round = 0; round < 2000; ++round) {
        std::string doc;
        // The three kinds of damage take turns: 667 rounds of structure, 667 of bytes and 666 of
        // both.
        switch (round % 3) {
            case 0:
                doc = mutateStructure(reader.seed, rng);
                break;
            case 1:
                doc = mutateBytes(reader.seed, rng);
                break;
            default:
                doc = mutateBytes(mutateStructure(reader.seed, rng), rng);
                break;
        }
        // Needed in every round, since an accepted document was overwritten by its written record.
        putFile(path, QByteArray::fromStdString(doc));
        const Outcome out = reader.read(path);
        if (!out.accepted) {
            ++rejected;
            EXPECT_FALSE(out.error.empty()) << "rejected without a reason: " << doc.substr(0, 300);
            continue;
        }
        ++accepted;
        // Damage may leave a valid document, such as one changed letter in a payload, so
        // acceptance is no failure by itself. The texts are cut to 300 characters because deep
        // nesting can make them hundreds of kilobytes long.
        ASSERT_TRUE(out.writtenReadsBack)
            << reader.name << " accepted a document whose record does not survive being "
            << "written and read back (round " << round << ")\n  read:    " << doc.substr(0, 300)
            << "\n  written: " << out.written.substr(0, 300) << "\n  " << out.error;
    }
    // Both answers must occur, or the mutations are not reaching the reader.
    EXPECT_GT(accepted, 0);
    EXPECT_GT(rejected, 0);
}

// The range excludes its end, giving 0 to 4. It must match the number of cases in readers(): a
// larger end would index past the vector, a smaller one would leave a reader untested.
INSTANTIATE_TEST_SUITE_P(Readers, HostileDocuments, ::testing::Range<size_t>(0, 5),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "command file" becomes command_file. The results must stay
                             // distinct.
                             std::string name = readers()[info.param].name;
                             for (char& c : name) {
                                 // The cast matters because std::isalnum is undefined for negative
                                 // values, which a plain char can hold.
                                 if (!std::isalnum(static_cast<unsigned char>(c))) {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

}  // namespace
}  // namespace quillon
