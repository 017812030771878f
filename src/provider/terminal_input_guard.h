#pragma once

#include <QByteArrayView>
#include <QStringView>

#include <string>

namespace quillon {

// Stands between received bytes and libvterm 0.1.4, whose parser writes past
// its argument array on a CSI sequence with more than 16 parameters and lets
// huge numbers overflow. It follows the escape-sequence state of that parser
// and passes every byte through unchanged, except that
// - a CSI sequence with more than kMaxParameters parameters is dropped whole
//   (the first ones would already have gone out cut, so it is held back until
//   its final byte), and a parameter above kMaxParameterValue is clamped to it;
// - intermediate and leader bytes beyond what libvterm keeps are dropped;
// - the text of an OSC string is cut after kMaxStringLength bytes, its
//   terminator still ends it; the text of a DCS string is dropped whole (the
//   status request, the only DCS libvterm acts on, crashes it in its reply to
//   some requests, "$q;" among them), so libvterm sees an empty DCS;
// - a C1 control outside a sequence is dropped (it has no glyph, and libvterm
//   prints it with a negative width that corrupts its memory);
// - a REP (CSI b) is dropped unless a character with a width was printed
//   last, and not already repeated: libvterm repeats forever with none or
//   after a mark of no width, and repeats a repeat;
// - the colon form of a direct colour (38:2::r:g:b, 48:5:n) is given in the
//   semicolon form libvterm reads right;
// - the alternate screen's mode 47 is given as 1047, the one libvterm knows;
// - an insert or delete line (CSI L, CSI M) is followed by a carriage
//   return, since the cursor goes to the first column, which libvterm leaves.
// In UTF-8 mode the received bytes are decoded here: a broken, overlong or
// surrogate sequence becomes one U+FFFD, a C1 control is dropped, and only
// whole, valid sequences reach libvterm.
// Bytes that libvterm ignores inside a sequence may be dropped, and C0 controls
// inside a held sequence go out at once (libvterm acts on them at once too).
// A sequence split across writes at any byte gives the same output as whole.
// Plain value, no Qt objects; any thread.
class TerminalInputGuard {
public:
    static constexpr int kMaxParameters = 16;
    static constexpr long kMaxParameterValue = 999'999'999;
    static constexpr int kMaxIntermediates = 15;
    static constexpr int kMaxLeaders = 15;
    static constexpr int kMaxStringLength = 4096;

    // Appends to `out` what of `in` may reach libvterm; each character of a
    // Latin-1 text stands for one byte (its code modulo 256).
    void filter(QByteArrayView in, std::string& out);
    void filter(QStringView latin1Text, std::string& out);
    // As filter(), but the text goes out as the UTF-8 libvterm reads: in
    // Latin-1 mode each byte as the code point of its value, in UTF-8 mode
    // the decoded characters. The one pass over received bytes on their way in.
    void filterToUtf8(QByteArrayView in, std::string& out);

    // How received bytes beyond ASCII are read; a sequence cut short by the
    // switch is dropped.
    void setUtf8(bool on);
    bool isUtf8() const { return _decodeUtf8; }
    // Whether characters that may take two cells reach libvterm; on a screen
    // too narrow for them (libvterm 0.1.4 writes outside its memory) each
    // becomes U+FFFD, and a double-width or double-height line is dropped.
    void setWideAllowed(bool allowed) { _wideAllowed = allowed; }

    // Forgets any sequence in progress.
    void reset();
    // True while libvterm is inside an OSC or DCS string that the guard passed on.
    bool isInString() const { return _state == State::string || _state == State::stringEscape; }

private:
    enum class State {
        normal,
        escape,           // after ESC, with any intermediates held
        csi,              // parameters of a held CSI sequence
        csiIntermediate,  // intermediates of a held CSI sequence
        string,           // the text of an OSC or DCS string
        stringEscape,     // ESC inside a string: ST or the start of something new
    };

    void put(unsigned char c, std::string& out);
    // A byte of text in UTF-8 mode, outside any sequence.
    void putUtf8(unsigned char c, std::string& out);
    void putCodePoint(char32_t code, std::string& out);
    // Ends a cut UTF-8 sequence with U+FFFD.
    void breakSequence(std::string& out);
    // Appends one passed byte, widened to UTF-8 while _utf8 is set.
    void pass(unsigned char c, std::string& out) {
        if (_utf8 && !_decodeUtf8 && c >= 0x80) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(c);
        }
    }
    void putEscape(unsigned char c, std::string& out);
    void putCsi(unsigned char c, std::string& out);
    void putString(unsigned char c, std::string& out);
    void beginEscape();
    void endCsi(std::string& out, unsigned char last);
    // The held SGR sequence with colon-form colours in semicolon form.
    void rewriteColonColours();
    // The held DEC mode set or reset with mode 47 given as 1047.
    void useMode1047For47();

    State _state = State::normal;
    std::string _held;  // ESC, its intermediates and the CSI sequence so far
    int _intermediates = 0;
    int _leaders = 0;
    int _separators = 0;
    std::size_t _parameterStart = 0;  // in _held, of the parameter being read
    long _parameterValue = -1;        // -1 while it has no digit
    bool _discarding = false;         // the CSI sequence is dropped at its end
    int _stringLength = 0;
    bool _dcs = false;         // the string is a DCS one: its text is dropped
    bool _canRepeat = false;   // a character was printed
    bool _utf8 = false;        // during filterToUtf8()
    bool _decodeUtf8 = false;  // received bytes are UTF-8
    bool _wideAllowed = true;
    // The UTF-8 sequence being read: bytes still to come, the code so far,
    // and the range the next byte must be in.
    int _need = 0;
    char32_t _code = 0;
    unsigned char _low = 0x80;
    unsigned char _high = 0xBF;
};

}  // namespace quillon
