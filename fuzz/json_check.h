// Strict JSON checker for the fuzz targets, apart from the library's writer so the two
// cannot share a mistake: RFC 8259 grammar, strings of valid UTF-8, no raw control bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace json_check {

// Checks JSON by recursive-descent rules over one shared index that each rule moves forward as it
// consumes bytes. is_json_line sets the final line feed aside and runs Checker::value on the rest,
// which calls string, number or lit for scalars and utf8_at for non-ASCII bytes in strings. A
// failed rule leaves the index where it stopped, so nothing can be retried after a false.
inline bool utf8_at(const uint8_t* p, size_t n, size_t* i) {
    uint8_t b = p[*i];
    size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    // C0 and C1 could only begin overlong two-byte forms, which is why the check after the loop
    // covers just lengths 3 and 4.
    if (len == 0 || b < 0xC2 || b > 0xF4 || *i + len > n) return false;
    // The shift leaves the lead byte's payload bits: for E2 82 AC, len is 3, the mask is 0x0F, and
    // cp goes 0x2, 0x82, 0x20AC.
    uint32_t cp = b & (0x7F >> len);
    for (size_t k = 1; k < len; k++) {
        if ((p[*i + k] & 0xC0) != 0x80) return false;
        cp = cp << 6 | (p[*i + k] & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    *i += len;
    return true;
}

struct Checker {
    const uint8_t* p;
    size_t n;
    size_t i = 0;

    void ws() {
        while (i < n && (p[i] == ' ' || p[i] == '\t' || p[i] == '\n' || p[i] == '\r')) i++;
    }
    bool lit(const char* w) {
        for (; *w; w++, i++)
            if (i >= n || p[i] != uint8_t(*w)) return false;
        return true;
    }
    bool digits() {
        size_t s = i;
        while (i < n && p[i] >= '0' && p[i] <= '9') i++;
        return i > s;
    }
    bool number() {
        if (i < n && p[i] == '-') i++;
        // A leading zero ends the integer part, so "01" stops before the 1 and the caller rejects
        // the leftover digit.
        if (i < n && p[i] == '0')
            i++;
        else if (!digits())
            return false;
        if (i < n && p[i] == '.' && (++i, !digits())) return false;
        if (i < n && (p[i] == 'e' || p[i] == 'E')) {
            i++;
            if (i < n && (p[i] == '+' || p[i] == '-')) i++;
            if (!digits()) return false;
        }
        return true;
    }
    bool string() {
        if (i >= n || p[i] != '"') return false;
        for (i++; i < n;) {
            uint8_t c = p[i];
            if (c == '"') return ++i, true;
            if (c < 0x20) return false;
            if (c == '\\') {
                if (++i >= n) return false;
                if (p[i] == 'u') {
                    for (int k = 0; k < 4; k++) {
                        if (++i >= n) return false;
                        uint8_t h = p[i] | 0x20;
                        if (!((h >= '0' && h <= '9') || (h >= 'a' && h <= 'f'))) return false;
                    }
                    i++;
                } else {
                    switch (p[i]) {
                        case '"':
                        case '\\':
                        case '/':
                        case 'b':
                        case 'f':
                        case 'n':
                        case 'r':
                        case 't':
                            i++;
                            break;
                        default:
                            return false;
                    }
                }
            } else if (c >= 0x80) {
                if (!utf8_at(p, n, &i)) return false;
            } else {
                i++;
            }
        }
        return false;
    }
    // Iterative: an explicit stack of open containers.
    bool value() {
        // Holds the opening byte of each unfinished container, so deep nesting uses heap rather
        // than call stack.
        std::vector<uint8_t> open;
        for (;;) {
            ws();
            if (i >= n) return false;
            uint8_t c = p[i];
            if (c == '[' || c == '{') {
                i++;
                ws();
                // An empty container closes only here, so in "[1,]" the bracket after the comma is
                // read as a value and fails.
                if (i < n && p[i] == (c == '[' ? ']' : '}')) {
                    i++;
                } else {
                    open.push_back(c);
                    // The key and colon are consumed here, so the outer loop always resumes where
                    // a value must start.
                    if (c == '{' && !(string() && (ws(), i < n && p[i++] == ':'))) return false;
                    continue;
                }
            } else if (!(c == '"'   ? string()
                         : c == 't' ? lit("true")
                         : c == 'f' ? lit("false")
                         : c == 'n' ? lit("null")
                                    : number())) {
                return false;
            }
            // After a complete value, closes as many containers as end here; a comma leaves this
            // loop for the next value.
            for (;;) {
                ws();
                if (open.empty()) return true;
                if (i >= n) return false;
                uint8_t top = open.back();
                if (p[i] == (top == '[' ? ']' : '}')) {
                    i++;
                    open.pop_back();
                    continue;
                }
                if (p[i++] != ',') return false;
                if (top == '{') {
                    ws();
                    if (!(string() && (ws(), i < n && p[i++] == ':'))) return false;
                }
                break;
            }
        }
    }
};

// True when bytes[0, n) is one JSON value followed by exactly one "\n".
inline bool is_json_line(const char* bytes, size_t n) {
    if (n == 0 || bytes[n - 1] != '\n') return false;
    Checker c{reinterpret_cast<const uint8_t*>(bytes), n - 1};
    if (!c.value()) return false;
    c.ws();
    // Leftover bytes mean a second value or junk, as in "1 2".
    return c.i == c.n;
}

}  // namespace json_check
