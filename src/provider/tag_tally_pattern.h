#pragma once

#include <QString>

namespace quillon {

// At most how few characters of the subject a match of the PCRE2 `pattern`
// (as compiled, without extended syntax) takes: a lower bound, so that a
// search of fewer characters can be left out. 0 when the pattern holds
// something not read here (conditionals, verbs, \g, \k, \Q, ...): then no
// search is left out.
qsizetype shortestMatchLength(const QString& pattern);

}  // namespace quillon
