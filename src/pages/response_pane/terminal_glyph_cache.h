#pragma once

#include <QFont>
#include <QHash>
#include <QRawFont>
#include <QRectF>

#include <array>

namespace quillon {

// Glyph indexes and advances of the terminal font in its four faces (regular,
// bold, italic, bold italic), looked up once per character, so that a row is
// drawn as a few glyph runs without shaping its text again. Most received
// text is Latin-1, so a flat table covers nearly every lookup. GUI thread.
class TerminalGlyphCache {
public:
    struct Glyph {
        quint32 index = 0;  // 0: the font has no glyph for it
        qreal advance = 0;
        QRectF ink;  // the glyph's ink about its origin on the baseline
    };

    static int variantOf(bool bold, bool italic) { return (bold ? 1 : 0) | (italic ? 2 : 0); }

    void setFont(const QFont& font);
    const QFont& font(int variant) const { return _faces[std::size_t(variant)].font; }
    const QRawFont& rawFont(int variant) const { return _faces[std::size_t(variant)].raw; }
    // Whether the face draws its own slant; otherwise the painter slants it.
    bool isTrueItalic(int variant) const { return _faces[std::size_t(variant)].trueItalic; }

    Glyph glyph(char32_t ch, int variant) {
        Face& face = _faces[std::size_t(variant)];
        if (ch < 256) {
            Glyph& g = face.latin[ch];
            if (!face.latinKnown[ch]) {
                g = lookUp(face.raw, ch);
                face.latinKnown[ch] = true;
            }
            return g;
        }
        auto it = face.other.find(ch);
        if (it == face.other.end()) {
            it = face.other.insert(ch, lookUp(face.raw, ch));
        }
        return *it;
    }

private:
    struct Face {
        QFont font;
        QRawFont raw;
        bool trueItalic = false;
        std::array<Glyph, 256> latin{};
        std::array<bool, 256> latinKnown{};
        QHash<char32_t, Glyph> other;
    };
    static Glyph lookUp(const QRawFont& raw, char32_t ch);

    std::array<Face, 4> _faces;
};

}  // namespace quillon
