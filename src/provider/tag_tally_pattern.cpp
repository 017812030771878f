#include "provider/tag_tally_pattern.h"

#include "provider/response_line_filter.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <memory>

namespace quillon {

qsizetype shortestMatchLength(const QString& pattern) {
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    // UTF as QRegularExpression compiles it; the bound PCRE2 gives counts
    // characters, and a character takes at least one code unit.
    std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)> code(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()), PCRE2_SIZE(pattern.size()),
                      PCRE2_UTF, &error, &errorOffset, nullptr),
        &pcre2_code_free);
    if (!code) {
        return 0;
    }
    uint32_t shortest = 0;
    if (pcre2_pattern_info(code.get(), PCRE2_INFO_MINLENGTH, &shortest) != 0) {
        return 0;
    }
    return qsizetype(shortest);
}

TagPatternLayout tagPatternLayout(const QRegularExpression& expression) {
    TagPatternLayout layout;
    const QStringList names = expression.namedCaptureGroups();  // by group number
    const QString tagName = QString::fromLatin1(kTagGroupName);
    for (int g = 1; g < names.size(); ++g) {
        const QString& name = names[g];
        if (name.isEmpty()) {
            continue;
        }
        // (?J) lets a pattern give one name to several groups: a column would not know which.
        for (int h = 1; h < g; ++h) {
            if (names[h] == name) {
                layout.error = QStringLiteral("the name %1 is given to two groups").arg(name);
                return layout;
            }
        }
        if (name == tagName) {
            layout.keyGroup = g;
            layout.keyNamed = true;
        }
    }
    if (!layout.keyNamed) {
        layout.keyGroup = expression.captureCount() > 0 ? 1 : 0;
    }
    for (int g = 1; g < names.size(); ++g) {
        if (!names[g].isEmpty() && g != layout.keyGroup) {
            layout.fieldGroups.push_back(g);
            layout.fieldNames.append(names[g]);
        }
    }
    if (layout.fieldNames.size() > kMaxTagFields) {
        layout.error = QStringLiteral("%1 fields, at most %2")
                           .arg(layout.fieldNames.size())
                           .arg(kMaxTagFields);
    }
    return layout;
}

namespace {

// The first name given to two groups in `pattern`, or empty. Only asked
// when PCRE2 has refused the pattern for that, so a rough scan serves.
QString nameGivenTwice(const QString& pattern) {
    static const QRegularExpression groupName(
        QStringLiteral("\\(\\?(?:P?<([A-Za-z_]\\w*)>|'([A-Za-z_]\\w*)')"));
    QStringList seen;
    for (auto it = groupName.globalMatch(pattern); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.hasCaptured(1) ? m.captured(1) : m.captured(2);
        if (seen.contains(name)) {
            return name;
        }
        seen.append(name);
    }
    return {};
}

}  // namespace

QString tagPatternError(const QString& pattern) {
    const QString prefix = QStringLiteral("Not in force: ");
    if (const auto expression =
            compileUserPattern(pattern, QRegularExpression::NoPatternOption, false)) {
        const QString why = tagPatternLayout(*expression).error;
        return why.isEmpty() ? QString() : prefix + why;
    }
    const QRegularExpression expression(ecmaScriptToPcre(pattern, false));
    // PCRE2's words; its offset counts the converted text, so it is left out.
    QString reason = expression.errorString();
    if (expression.isValid() || reason.isEmpty()) {
        reason = QStringLiteral("not a valid pattern");
    } else if (reason.contains(QStringLiteral("same name"))) {
        // PCRE2 says it in terms of its own options.
        if (const QString name = nameGivenTwice(pattern); !name.isEmpty()) {
            reason = QStringLiteral("the name %1 is given to two groups").arg(name);
        }
    }
    return prefix + reason;
}

}  // namespace quillon
