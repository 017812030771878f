#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <vector>

namespace quillon {

// At most how few UTF-16 code units of the subject a match of the PCRE2
// `pattern` takes: a lower bound, so that a search of fewer can be left out.
// PCRE2 works it out itself (it uses the same bound to give up early); 0 when
// it has none or the pattern does not compile, so that no search is left out.
qsizetype shortestMatchLength(const QString& pattern);

// A tag pattern names at most this many fields.
inline constexpr int kMaxTagFields = 16;
// The group name that makes a group the key.
inline constexpr char kTagGroupName[] = "tag";

// What the groups of a compiled tag pattern are for: the group named "tag"
// is the key, else the first group, else the whole match; every other named
// group is a field, in the order the pattern opens them.
struct TagPatternLayout {
    int keyGroup = 0;
    bool keyNamed = false;  // the key is the group named "tag"
    std::vector<int> fieldGroups;
    QStringList fieldNames;
    // Why the pattern cannot count tags (a name given twice, too many
    // fields), or empty.
    QString error;
};
TagPatternLayout tagPatternLayout(const QRegularExpression& expression);

// Why the tag pattern `pattern` (ECMAScript) is not put in force, or empty
// when it can be: it does not compile, or its groups do not make a layout.
QString tagPatternError(const QString& pattern);

}  // namespace quillon
