// Fuzz target: UTF-8 validation, repair and transcoding of any bytes. Checks
// that the valid prefix agrees with a byte-at-a-time decoder, that repair
// leaves valid text unchanged and always yields text that validates whole,
// that the in-place repair writes the same bytes, and that the UTF-16 and
// Latin-1 transcoders agree with repair and with unit-at-a-time forms.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render/common/utf8.h"

static void collect(const char* bytes, uint32_t n, void* userdata) {
    static_cast<std::string*>(userdata)->append(bytes, n);
}

// Length of the valid prefix, one sequence at a time.
static uint32_t bytewise_prefix(const unsigned char* s, uint32_t size) {
    uint32_t i = 0;
    while (i < size) {
        unsigned char b = s[i];
        uint32_t need = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (b < 0x80)
            need = 1;
        else if (b >= 0xC2 && b <= 0xDF)
            need = 2;
        else if (b >= 0xE0 && b <= 0xEF)
            need = 3, lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
        else if (b >= 0xF0 && b <= 0xF4)
            need = 4, lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
        if (need == 0 || size - i < need) return i;
        for (uint32_t k = 1; k < need; k++) {
            unsigned char c = s[i + k];
            if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return i;
        }
        i += need;
    }
    return i;
}

// UTF-16 units to UTF-8 one unit at a time; a lone surrogate is U+FFFD.
static std::string utf8_of_units(const std::vector<char16_t>& u) {
    std::string out;
    for (size_t i = 0; i < u.size(); i++) {
        uint32_t c = u[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 &&
            u[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (u[++i] - 0xDC00u);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | c >> 18);
            out += char(0x80 | (c >> 12 & 0x3F));
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The transcoders on any bytes: decoding to UTF-16 and encoding back gives
// exactly the repaired text; the width and Latin-1 compaction agree with
// the decoded units; the bytes read as UTF-16 units encode as the
// unit-at-a-time form does.
static void check_transcoders(const char* text, uint32_t n, const std::string& repaired) {
    uint32_t units = utf8_utf16_length(text, n);
    if (units > n) abort();
    std::vector<char16_t> wide(units + 1, 0x5A5A);
    if (utf8_to_utf16(text, n, wide.data()) != units || wide[units] != 0x5A5A) abort();
    wide.resize(units);
    std::string back(size_t(units) * 3, '\0');
    back.resize(utf16_to_utf8(wide.data(), units, back.data()));
    if (back != repaired || utf8_of_units(wide) != repaired) abort();
    char16_t widest = 0;
    for (char16_t u : wide)
        if (u > widest) widest = u;
    Utf8Width want = widest < 0x80 ? UTF8_ASCII : widest < 0x100 ? UTF8_LATIN1 : UTF8_WIDE;
    if (utf8_width(text, n) != want) abort();
    if (want != UTF8_WIDE) {
        std::string block(text, n);
        if (utf8_to_latin1_in_place(block.data(), n) != units) abort();
        for (uint32_t k = 0; k < units; k++)
            if (uint8_t(block[k]) != wide[k]) abort();
    }
    std::vector<char16_t> raw(n / 2);
    if (!raw.empty()) memcpy(raw.data(), text, raw.size() * 2);
    std::string encoded(raw.size() * 3, '\0');
    encoded.resize(utf16_to_utf8(raw.data(), uint32_t(raw.size()), encoded.data()));
    if (encoded != utf8_of_units(raw)) abort();
    // Over the units' own block, finished by the copying form.
    std::vector<char16_t> block = raw;
    uint32_t done = 0;
    uint32_t written = utf16_to_utf8_in_place(block.data(), uint32_t(raw.size()), &done);
    if (done > raw.size() || written > 2 * done) abort();
    std::string in_place(reinterpret_cast<const char*>(block.data()), written);
    std::string rest((raw.size() - done) * 3, '\0');
    rest.resize(utf16_to_utf8(block.data() + done, uint32_t(raw.size() - done), rest.data()));
    if (in_place + rest != encoded) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const char* text = reinterpret_cast<const char*>(data);
    uint32_t n = uint32_t(size);
    uint32_t valid = utf8_valid_prefix(text, n);
    if (valid != bytewise_prefix(data, n)) abort();
    std::string out;
    utf8_repair(text, n, collect, &out);
    if (utf8_valid_prefix(out.data(), uint32_t(out.size())) != out.size()) abort();
    if (valid == n && out != std::string(text, size)) abort();
    if (out.compare(0, valid, text, valid) != 0) abort();
    if (utf8_repaired_size(text, n) != out.size()) abort();
    std::string block(text, size);
    block.resize(out.size());
    utf8_repair_in_place(block.data(), n, uint32_t(block.size()));
    if (block != out) abort();
    check_transcoders(text, n, out);
    return 0;
}
