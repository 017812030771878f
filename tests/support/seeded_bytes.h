#pragma once

#include <QByteArray>

namespace quillon::test {

// `size` bytes of every value, the same for the same seed: a stream whose
// order and completeness a test can check after it crossed a link.
inline QByteArray seededBytes(qsizetype size, int seed) {
    QByteArray out(size, Qt::Uninitialized);
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (char& c : out) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    return out;
}

}  // namespace quillon::test
