/*
 * Answers cache misses by asking a face's raw font for one character, and starts all four faces
 * afresh when the font changes.
 */
#include "pages/response_pane/terminal_glyph_cache.h"

#include <QFontInfo>
#include <QPointF>
#include <QString>

namespace quillon {

void TerminalGlyphCache::setFont(const QFont& font) {
    for (int variant = 0; variant < 4; ++variant) {
        Face& face = _faces[std::size_t(variant)];
        // Drops every glyph remembered for the old font, whose indexes mean nothing in the new
        // one.
        face = Face{};
        face.font = font;
        face.font.setBold(variant & 1);
        face.font.setItalic(variant & 2);
        face.raw = QRawFont::fromFont(face.font);
        face.trueItalic = (variant & 2) && face.raw.style() != QFont::StyleNormal;
    }
}

TerminalGlyphCache::Glyph TerminalGlyphCache::lookUp(const QRawFont& raw, char32_t ch) {
    Glyph out;
    if (!raw.isValid()) {
        return out;
    }
    const QString text = QString::fromUcs4(&ch, 1);
    // Room for two, as a character past U+FFFF is two UTF-16 units; unless exactly one non-zero
    // glyph comes back, index stays 0.
    quint32 indexes[2] = {0, 0};
    int count = 2;
    if (!raw.glyphIndexesForChars(text.constData(), int(text.size()), indexes, &count) ||
        count != 1 || indexes[0] == 0) {
        return out;
    }
    QPointF advance;
    raw.advancesForGlyphIndexes(indexes, &advance, 1);
    out.index = indexes[0];
    out.advance = advance.x();
    out.ink = raw.boundingRect(indexes[0]);
    return out;
}

}  // namespace quillon
