#include "provider/terminal_input_guard.h"

#include <QChar>

#include <string_view>
#include <vector>

namespace quillon {

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kBel = 0x07;

// CAN and SUB abandon any sequence in libvterm.
bool isCancel(unsigned char c) {
    return c == 0x18 || c == 0x1A;
}

// NUL and DEL are ignored inside a sequence.
bool isIgnored(unsigned char c) {
    return c == 0x00 || c == 0x7F;
}

bool isIntermediate(unsigned char c) {
    return c >= 0x20 && c <= 0x2F;
}

// A C1 control. In UTF-8 mode libvterm prints it as a character of negative
// width, which moves the cursor off the screen: a tab stop set there writes
// outside libvterm's table, and a REP after it never ends. It has no glyph
// to show, so it goes nowhere.
bool isC1(unsigned char c) {
    return c >= 0x80 && c <= 0x9F;
}

// A character libvterm draws with no width: a REP after it would repeat it
// forever, since the cursor never moves on. Marks and format characters, and
// the Hangul vowels and finals that join the syllable before them.
bool hasNoWidth(char32_t code) {
    if (code >= 0x1160 && code <= 0x11FF) {
        return true;
    }
    switch (QChar::category(code)) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Other_Format:
            return true;
        default:
            return false;
    }
}

bool isFinal(unsigned char c) {
    return c >= 0x40 && c <= 0x7E;
}

}  // namespace

void TerminalInputGuard::filter(QByteArrayView in, std::string& out) {
    for (const char ch : in) {
        put(static_cast<unsigned char>(ch), out);
    }
}

void TerminalInputGuard::filter(QStringView latin1Text, std::string& out) {
    for (const QChar ch : latin1Text) {
        put(static_cast<unsigned char>(ch.unicode() & 0xFF), out);
    }
}

void TerminalInputGuard::filterToUtf8(QByteArrayView in, std::string& out) {
    _utf8 = true;
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const auto* end = p + in.size();
    while (p < end) {
        if (_state == State::normal && _need == 0) {
            // Printable ASCII is most of plain text: passed on in runs.
            const auto* run = p;
            while (run < end && *run >= 0x20 && *run < 0x7F) {
                ++run;
            }
            if (run != p) {
                out.append(reinterpret_cast<const char*>(p), std::size_t(run - p));
                _canRepeat = true;
                p = run;
                continue;
            }
        }
        put(*p++, out);
    }
    _utf8 = false;
}

void TerminalInputGuard::reset() {
    _state = State::normal;
    _held.clear();
    _need = 0;
}

void TerminalInputGuard::setUtf8(bool on) {
    _decodeUtf8 = on;
    _need = 0;
}

void TerminalInputGuard::putCodePoint(char32_t code, std::string& out) {
    if (code >= 0x80 && code <= 0x9F) {
        return;  // a C1 control: no glyph (see isC1)
    }
    if (code >= 0x1100 && !_wideAllowed) {
        code = 0xFFFD;
    }
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
    // Wide characters (from U+1100 on) are not repeated either: libvterm
    // writes a repeated one past the end of a short line.
    _canRepeat = code < 0x1100 && !hasNoWidth(code);
}

void TerminalInputGuard::breakSequence(std::string& out) {
    _need = 0;
    _low = 0x80;
    _high = 0xBF;
    putCodePoint(0xFFFD, out);
}

void TerminalInputGuard::putUtf8(unsigned char c, std::string& out) {
    if (_need > 0) {
        if (c >= _low && c <= _high) {
            _code = (_code << 6) | (c & 0x3F);
            _low = 0x80;
            _high = 0xBF;
            if (--_need == 0) {
                putCodePoint(_code, out);
            }
            return;
        }
        // The sequence is cut: what came of it is one U+FFFD, and this byte
        // starts afresh.
        breakSequence(out);
        if (c < 0x80) {
            put(c, out);
            return;
        }
    }
    // The ranges of well-formed sequences: no overlong forms, no surrogates,
    // nothing above U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) {
        _need = 1;
        _code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        _need = 2;
        _code = c & 0x0F;
        _low = c == 0xE0 ? 0xA0 : 0x80;
        _high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        _need = 3;
        _code = c & 0x07;
        _low = c == 0xF0 ? 0x90 : 0x80;
        _high = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        putCodePoint(0xFFFD, out);
    }
}

void TerminalInputGuard::put(unsigned char c, std::string& out) {
    switch (_state) {
        case State::normal:
            if (_utf8 && _decodeUtf8 && (c >= 0x80 || _need > 0)) {
                putUtf8(c, out);
            } else if (c == kEsc) {
                beginEscape();
            } else if (!isC1(c)) {
                pass(c, out);
                _canRepeat = _canRepeat || c >= 0x20;
            }
            return;
        case State::escape:
            putEscape(c, out);
            return;
        case State::csi:
        case State::csiIntermediate:
            putCsi(c, out);
            return;
        case State::string:
        case State::stringEscape:
            putString(c, out);
            return;
    }
}

void TerminalInputGuard::beginEscape() {
    _state = State::escape;
    _held.assign(1, char(kEsc));
    _intermediates = 0;
}

void TerminalInputGuard::putEscape(unsigned char c, std::string& out) {
    if (c == kEsc) {
        beginEscape();
    } else if (isCancel(c)) {
        _held.clear();
        pass(c, out);
        _state = State::normal;
    } else if (isIgnored(c) || c >= 0x80) {
        // libvterm skips these after ESC and stays in the escape sequence.
    } else if (c < 0x20) {
        pass(c, out);
    } else if (isIntermediate(c)) {
        if (_intermediates < kMaxIntermediates) {
            _held += char(c);
            ++_intermediates;
        }
    } else if (c == '[') {
        _held += char(c);
        _state = State::csi;
        _intermediates = 0;
        _leaders = 0;
        _separators = 0;
        _parameterStart = _held.size();
        _parameterValue = -1;
        _discarding = false;
    } else if (c == ']' || c == 'P') {
        out += _held;
        pass(c, out);
        _held.clear();
        _state = State::string;
        _stringLength = 0;
        _dcs = c == 'P';
    } else if (!_wideAllowed && _held == "\x1b#" && (c == '3' || c == '4' || c == '6')) {
        // A double-size line halves a screen already too narrow for a wide
        // character; libvterm then prints into a row of no width.
        _held.clear();
        _state = State::normal;
    } else {
        out += _held;
        pass(c, out);
        _held.clear();
        _state = State::normal;
    }
}

void TerminalInputGuard::putCsi(unsigned char c, std::string& out) {
    if (c == kEsc) {
        // libvterm abandons the sequence and starts a new one.
        beginEscape();
        return;
    }
    if (isCancel(c)) {
        _held.clear();
        pass(c, out);
        _state = State::normal;
        return;
    }
    if (isIgnored(c)) {
        return;
    }
    if (c < 0x20) {
        pass(c, out);
        return;
    }
    if (isIntermediate(c)) {
        _state = State::csiIntermediate;
        if (!_discarding && _intermediates < kMaxIntermediates) {
            _held += char(c);
            ++_intermediates;
        }
        return;
    }
    if (c >= 0x80 && _utf8 && _decodeUtf8) {
        // The start of a character gives the sequence up; the character is text.
        _held.clear();
        _state = State::normal;
        putUtf8(c, out);
        return;
    }
    if (isFinal(c) || _state == State::csiIntermediate || c >= 0x80) {
        // The end of the sequence, or a byte that makes libvterm give it up.
        endCsi(out, c);
        return;
    }
    const bool atStart = _separators == 0 && _parameterValue < 0;
    if (c >= 0x3C && c <= 0x3F) {
        if (!atStart) {
            endCsi(out, c);
        } else if (_leaders < kMaxLeaders) {
            _held += char(c);
            ++_leaders;
            _parameterStart = _held.size();
        }
        return;
    }
    if (_discarding) {
        return;
    }
    if (c == ';' || c == ':') {
        // libvterm counts both as the start of a new parameter.
        if (++_separators >= kMaxParameters) {
            _discarding = true;
            _held.clear();
            return;
        }
        _held += char(c);
        _parameterStart = _held.size();
        _parameterValue = -1;
        return;
    }
    // A digit.
    const long digit = c - '0';
    if (_parameterValue == 0) {
        _held.back() = char(c);  // no leading zeros to hold
        _parameterValue = digit;
    } else if (_parameterValue < 0) {
        _held += char(c);
        _parameterValue = digit;
    } else if (_parameterValue <= (kMaxParameterValue - digit) / 10) {
        _held += char(c);
        _parameterValue = _parameterValue * 10 + digit;
    } else if (_parameterValue != kMaxParameterValue) {
        _held.resize(_parameterStart);
        _held += std::to_string(kMaxParameterValue);
        _parameterValue = kMaxParameterValue;
    }
}

void TerminalInputGuard::endCsi(std::string& out, unsigned char last) {
    const bool plain = _leaders == 0 && _intermediates == 0;
    const bool isRepeat = last == 'b' && plain;
    if (!_discarding && (_canRepeat || !isRepeat)) {
        if (last == 'm' && plain && _held.find(':') != std::string::npos) {
            rewriteColonColours();
        }
        if ((last == 'h' || last == 'l') && _leaders == 1 && _intermediates == 0 &&
            _held.size() > 2 && _held[2] == '?') {
            useMode1047For47();
        }
        out += _held;
        pass(last, out);
        if (isRepeat) {
            _canRepeat = false;  // a repeat is not repeated
        }
        if (plain && (last == 'L' || last == 'M')) {
            out += '\r';
        }
    }
    _held.clear();
    _state = State::normal;
}

void TerminalInputGuard::useMode1047For47() {
    // libvterm knows the alternate screen as 1047 and 1049 only; 47 is the
    // same switch without clearing, a difference no screen shows on leaving.
    std::string result = _held.substr(0, 3);
    std::size_t start = 3;
    while (start <= _held.size()) {
        const std::size_t end = std::min(_held.find(';', start), _held.size());
        const std::string_view param = std::string_view(_held).substr(start, end - start);
        result += param == "47" ? std::string_view("1047") : param;
        if (end < _held.size()) {
            result += ';';
        }
        start = end + 1;
    }
    _held = std::move(result);
}

void TerminalInputGuard::rewriteColonColours() {
    // _held is ESC [ then the parameters, no leaders or intermediates.
    const std::string_view params = std::string_view(_held).substr(2);
    std::string result = "\x1b[";
    bool first = true;
    const auto add = [&](std::string_view group) {
        if (!first) {
            result += ';';
        }
        first = false;
        result += group;
    };
    std::size_t start = 0;
    while (start <= params.size()) {
        const std::size_t end = std::min(params.find(';', start), params.size());
        const std::string_view group = params.substr(start, end - start);
        start = end + 1;
        if (group.find(':') == std::string_view::npos) {
            add(group);
            continue;
        }
        std::vector<std::string_view> subs;
        for (std::size_t at = 0; at <= group.size();) {
            const std::size_t stop = std::min(group.find(':', at), group.size());
            subs.push_back(group.substr(at, stop - at));
            at = stop + 1;
        }
        const auto number = [](std::string_view s) {
            return s.empty() ? std::string("0") : std::string(s);
        };
        const bool colour = subs[0] == "38" || subs[0] == "48" || subs[0] == "58";
        if (!colour) {
            add(group);  // libvterm reads the other sub-parameters itself
        } else if (subs.size() >= 5 && subs[1] == "2") {
            // With a colour space slot (38:2:id:r:g:b) or without (38:2:r:g:b).
            const std::size_t r = subs.size() >= 6 ? 3 : 2;
            add(std::string(subs[0]) + ";2;" + number(subs[r]) + ";" + number(subs[r + 1]) + ";" +
                number(subs[r + 2]));
        } else if (subs.size() >= 3 && subs[1] == "5") {
            add(std::string(subs[0]) + ";5;" + number(subs[2]));
        }
        // A colour in no form known is dropped rather than misread.
    }
    _held = std::move(result);
}

void TerminalInputGuard::putString(unsigned char c, std::string& out) {
    if (isCancel(c)) {
        pass(c, out);
        _state = State::normal;
    } else if (isIgnored(c)) {
    } else if (c == kEsc) {
        _state = State::stringEscape;
    } else if (_state == State::stringEscape && c >= 0x20) {
        // ESC \ ends the string; any other escape ends it too and begins
        // something new, so libvterm is told the string ended before the new
        // sequence is held back.
        out += char(kEsc);
        out += '\\';
        _state = State::normal;
        if (c != '\\') {
            beginEscape();
            putEscape(c, out);
        }
    } else if (c == kBel) {
        pass(c, out);
        _state = State::normal;
    } else if (c < 0x20) {
        pass(c, out);
    } else if (!_dcs && _stringLength < kMaxStringLength) {
        pass(c, out);
        ++_stringLength;
    }
}

}  // namespace quillon
