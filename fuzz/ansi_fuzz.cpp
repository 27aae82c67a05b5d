// Fuzz target: render_ansi. The first three bytes choose the parser flags
// and the fourth the renderer flags; the rest is the document. Checks that
// no control character reaches the output apart from the renderer's own
// SGR and OSC 8 sequences, tab and LF, and that the text is UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "render/ansi/ansi.h"
#include "render/common/layout.h"

static void collect(const char* bytes, uint32_t n, void* userdata) {
    static_cast<std::string*>(userdata)->append(bytes, n);
}

// Length of the sequence of the renderer's own at s[i] (ESC there), or 0.
static size_t own_sequence(const std::string& s, size_t i) {
    if (s.compare(i, 2, "\x1b[") == 0) {
        size_t j = i + 2;
        while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) j++;
        return j < s.size() && s[j] == 'm' ? j + 1 - i : 0;
    }
    if (s.compare(i, 5, "\x1b]8;;") == 0) {
        size_t end = s.find("\x1b\\", i + 5);
        if (end == std::string::npos) return 0;
        for (size_t k = i + 5; k < end; k++)
            if (uint8_t(s[k]) < 0x20 || uint8_t(s[k]) == 0x7F) return 0;
        return end + 2 - i;
    }
    return 0;
}

static size_t utf8_length(const std::string& s, size_t i) {
    uint8_t c = uint8_t(s[i]);
    size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (n == 0 || c > 0xF4 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; k++)
        if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

static void check(const std::string& out) {
    size_t i = 0;
    while (i < out.size()) {
        uint8_t c = uint8_t(out[i]);
        if (c == 0x1B) {
            size_t n = own_sequence(out, i);
            if (n == 0) abort();  // an ESC that is not one of ours
            i += n;
        } else if (c < 0x20) {
            if (c != '\t' && c != '\n') abort();
            i++;
        } else if (c == 0x7F) {
            abort();
        } else if (c >= 0x80) {
            size_t n = utf8_length(out, i);
            if (n == 0) abort();                                             // not UTF-8
            if (n == 2 && c == 0xC2 && uint8_t(out[i + 1]) < 0xA0) abort();  // C1
            i += n;
        } else {
            i++;
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < FUZZ_FLAG_BYTES || size > UINT32_MAX) return 0;
    uint32_t render_flags = fuzz_render_flags(
        data[3],
        uint32_t(RENDER_SKIP_BOM) | ANSI_PLAIN | ANSI_META | ANSI_SHOW_URLS | ANSI_SHOW_FRONTMATTER,
        0x40);
    // The top bit lays the output out at a width of 8 to 79 columns, with
    // link references when the debug bit is set too.
    if (data[3] & 0x80) {
        render_flags |= uint32_t(8 + data[3] % 72) << RENDER_WIDTH_SHIFT;
        if (data[3] & 0x01) render_flags |= ANSI_URL_REFS;
    }
    std::string out;
    int rc = render_ansi(reinterpret_cast<const char*>(data + FUZZ_FLAG_BYTES),
                         uint32_t(size - FUZZ_FLAG_BYTES), collect, &out, fuzz_parse_flags(data),
                         render_flags);
    if (render_flags & ANSI_META) {
        if (rc != 0) return 0;
        // The trailer follows the first NUL, which only the trailer writes.
        size_t nul = out.find('\0');
        if (nul == std::string::npos) abort();
        out.resize(nul);
    }
    check(out);
    return 0;
}
