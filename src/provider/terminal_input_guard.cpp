#include "provider/terminal_input_guard.h"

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
        if (_state == State::normal) {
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
}

void TerminalInputGuard::put(unsigned char c, std::string& out) {
    switch (_state) {
        case State::normal:
            if (c == kEsc) {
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
    const bool isRepeat = last == 'b' && _leaders == 0 && _intermediates == 0;
    if (!_discarding && (_canRepeat || !isRepeat)) {
        out += _held;
        pass(last, out);
    }
    _held.clear();
    _state = State::normal;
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
