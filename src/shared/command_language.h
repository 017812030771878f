#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringView>

#include <vector>

namespace quillon {

// One colouring rule: text from a match of `begin` to a match of `end` gets
// the class `className`.
struct LanguageRule {
    QString className;
    QRegularExpression begin;
    QRegularExpression end;
};

// A language as the editor's colouring takes it: word lists and ordered rules.
struct LanguageDefinition {
    QString keyword;
    QString builtIn;
    std::vector<LanguageRule> rules;
};

// "//" to the end of the line.
extern const LanguageRule C_LINE_COMMENT_MODE;
// "#" not preceded by "\" to the end of the line; "\#" is a literal "#".
extern const LanguageRule HASH_COMMENT_MODE;
// The command language: no keywords, only the two comment rules.
extern const LanguageDefinition uhfGen2;

// Where a comment starts in one line of editor text, "//" or an unescaped
// "#", up to the end of the line; used to split hexadecimal text from its
// comment.
extern const QRegularExpression commentPattern;

struct TextRange {
    qsizetype start = 0;
    qsizetype length = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// The ranges of `text` that `language` classes as comments: on each line the
// earliest begin match of any rule (the first rule on a tie) runs to the end
// of that line, line break excluded.
std::vector<TextRange> commentRanges(QStringView text,
                                     const LanguageDefinition& language = uhfGen2);

}  // namespace quillon
