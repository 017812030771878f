#pragma once

#include <QString>

namespace quillon {

// At most how few UTF-16 code units of the subject a match of the PCRE2
// `pattern` takes: a lower bound, so that a search of fewer can be left out.
// PCRE2 works it out itself (it uses the same bound to give up early); 0 when
// it has none or the pattern does not compile, so that no search is left out.
qsizetype shortestMatchLength(const QString& pattern);

}  // namespace quillon
