// Link syntax shared by link reference definitions and inline links: label,
// destination and title scans, the definition line, and the joined copy of
// a range over several lines.
#include "parser/link_syntax.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "parser/chars.h"

namespace {

// Byte classes of the scans, built at compile time.
struct LinkBytes {
    bool label_plain[256];  // one label unit and no space: ASCII other than "[", "]", "\\"
    bool dest_plain[256];   // a bare destination byte with no rule of its own
    constexpr LinkBytes() : label_plain(), dest_plain() {
        for (uint32_t c = 0; c < 256; c++) {
            label_plain[c] = c < 128 && !is_label_space(c) && c != '[' && c != ']' && c != '\\';
            dest_plain[c] = c > 0x20 && c != 0x7F && c != '\\' && c != '(' && c != ')';
        }
    }
};
constexpr LinkBytes link_bytes;

// First offset in [i, end) whose byte is no dest_plain byte, or end.
// Destinations are mostly URLs of dozens of such bytes.
[[gnu::always_inline]] inline uint32_t plain_dest_run(const char* text, uint32_t i, uint32_t end) {
#if defined(__SSE2__)
    // Loads stay inside [i, end). A byte is plain unless it is 0x00-0x20
    // (signed compare, with the bytes of 0x80 and above taken out), 0x7F,
    // "\\", "(" or ")".
    const __m128i space = _mm_set1_epi8(0x21), zero = _mm_setzero_si128();
    while (end - i >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        __m128i low = _mm_andnot_si128(_mm_cmplt_epi8(v, zero), _mm_cmplt_epi8(v, space));
        __m128i odd = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)),
                                                _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
                                   _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('(')),
                                                _mm_cmpeq_epi8(v, _mm_set1_epi8(')'))));
        uint32_t hits = uint32_t(_mm_movemask_epi8(_mm_or_si128(low, odd)));
        if (hits) return i + uint32_t(__builtin_ctz(hits));
        i += 16;
    }
#endif
    while (i < end && link_bytes.dest_plain[static_cast<unsigned char>(text[i])]) i++;
    return i;
}

// The scans (declared in the header as scan_label, scan_destination and
// scan_title) are forced inline: scan_definition runs them for every
// paragraph that starts with "[", and calls across the interposable
// exported names would cost it a fifth of its instructions.
[[gnu::always_inline]] inline bool label_at(const BlockLines& s, LinePos from, LinePos* first,
                                            LinePos* last, LinePos* after) {
    uint32_t li = from.line;
    uint32_t off = from.off;
    uint32_t units = 0;
    bool have = false;
    for (;;) {
        uint32_t end = s.lines[li].end;
        if (off >= end) {  // a line break is one whitespace unit
            if (li + 1 >= s.count || ++units > LABEL_MAX_UNITS) return false;
            off = s.lines[++li].beg;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(s.text[off]);
        if (link_bytes.label_plain[c]) {
            // A run of plain ASCII: one unit per byte, none a space.
            uint32_t run = off + 1;
            while (run < end && link_bytes.label_plain[static_cast<unsigned char>(s.text[run])])
                run++;
            units += run - off;
            if (units > LABEL_MAX_UNITS) return false;
            if (!have) *first = {li, off};
            have = true;
            *last = {li, run};
            off = run;
            continue;
        }
        if (c == ']') break;
        if (c == '[') return false;
        uint32_t len = 1;
        bool space = false;
        bool escaped_break = false;
        if (c == '\\' && off + 1 < end &&
            is_ascii_punct(static_cast<unsigned char>(s.text[off + 1]))) {
            len = 2;
        } else if (c == '\\' && off + 1 == end && li + 1 < s.count) {
            escaped_break = true;  // the backslash and the line break are one unit
        } else if (c < 0x80) {
            space = is_label_space(c);
        } else {
            space = is_label_space(decode_utf8(s.text + off, end - off, &len));
        }
        if (++units > LABEL_MAX_UNITS) return false;
        if (!space) {
            if (!have) *first = {li, off};
            have = true;
            *last = {li, off + len};
        }
        if (escaped_break) {
            off = s.lines[++li].beg;
            continue;
        }
        off += len;
    }
    if (!have) return false;
    *after = {li, off + 1};
    return true;
}

[[gnu::always_inline]] inline bool destination_at(const char* text, uint32_t off, uint32_t end,
                                                  uint32_t* beg, uint32_t* dest_end,
                                                  uint32_t* after) {
    if (off >= end) return false;
    if (text[off] == '<') {
        for (uint32_t i = off + 1; i < end;) {
            char c = text[i];
            if (c == '>') {
                *beg = off + 1;
                *dest_end = i;
                *after = i + 1;
                return true;
            }
            if (c == '<') return false;
            if (c == '\\' && i + 1 < end && is_ascii_punct(static_cast<unsigned char>(text[i + 1])))
                i += 2;
            else
                i++;
        }
        return false;
    }
    uint32_t depth = 0;
    uint32_t i = off;
    while (i < end) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (link_bytes.dest_plain[c]) {
            i = plain_dest_run(text, i + 1, end);
            continue;
        }
        if (c <= 0x20 || c == 0x7F) break;
        if (c == '\\' && i + 1 < end && is_ascii_punct(static_cast<unsigned char>(text[i + 1]))) {
            i += 2;
            continue;
        }
        if (c == '(') {
            if (++depth > DEST_MAX_PAREN_DEPTH) return false;
        } else if (c == ')') {
            if (depth == 0) break;
            depth--;
        }
        i++;
    }
    if (i == off || depth != 0) return false;
    *beg = off;
    *dest_end = i;
    *after = i;
    return true;
}

[[gnu::always_inline]] inline bool title_at(const BlockLines& s, LinePos at, LinePos* first,
                                            LinePos* last, LinePos* after) {
    char open = s.text[at.off];
    char close = open == '(' ? ')' : open;
    if (open != '"' && open != '\'' && open != '(') return false;
    uint32_t li = at.line;
    uint32_t off = at.off + 1;
    for (;;) {
        uint32_t end = s.lines[li].end;
        if (off >= end) {
            if (li + 1 >= s.count) return false;
            off = s.lines[++li].beg;
            continue;
        }
        char c = s.text[off];
        if (c == '\\' && off + 1 < end) {
            off += 2;
            continue;
        }
        if (c == close) {
            *first = {at.line, at.off + 1};
            *last = {li, off};
            *after = {li, off + 1};
            return true;
        }
        if (open == '(' && c == '(') return false;
        off++;
    }
}

}  // namespace

bool scan_label(const BlockLines& s, LinePos from, LinePos* first, LinePos* last, LinePos* after) {
    return label_at(s, from, first, last, after);
}

bool scan_destination(const char* text, uint32_t off, uint32_t end, uint32_t* beg,
                      uint32_t* dest_end, uint32_t* after) {
    return destination_at(text, off, end, beg, dest_end, after);
}

bool scan_title(const BlockLines& s, LinePos at, LinePos* first, LinePos* last, LinePos* after) {
    return title_at(s, at, first, last, after);
}

bool scan_definition(const BlockLines& s, uint32_t li, DefinitionSyntax* d) {
    const char* text = s.text;
    if (s.lines[li].beg >= s.lines[li].end || text[s.lines[li].beg] != '[') return false;
    LinePos after;
    if (!label_at(s, {li, s.lines[li].beg + 1}, &d->label_first, &d->label_last, &after))
        return false;
    uint32_t line = after.line;
    uint32_t off = after.off;
    if (off >= s.lines[line].end || text[off] != ':') return false;
    off++;
    while (off < s.lines[line].end && is_ascii_blank(static_cast<unsigned char>(text[off]))) off++;
    if (off >= s.lines[line].end) {
        if (line + 1 >= s.count) return false;
        off = s.lines[++line].beg;
    }
    uint32_t dest_after;
    if (!destination_at(text, off, s.lines[line].end, &d->dest_beg, &d->dest_end, &dest_after))
        return false;
    uint32_t dest_line = line;
    uint32_t dest_line_end = s.lines[line].end;

    // Title: after blanks on the destination's line, or at the next line's start.
    d->has_title = false;
    bool candidate = false;
    LinePos at = {line, dest_after};
    if (dest_after < dest_line_end &&
        is_ascii_blank(static_cast<unsigned char>(text[dest_after]))) {
        while (at.off < dest_line_end && is_ascii_blank(static_cast<unsigned char>(text[at.off])))
            at.off++;
        candidate = true;
    }
    if (at.off >= dest_line_end) {
        candidate = line + 1 < s.count;
        if (candidate) at = {line + 1, s.lines[line + 1].beg};
    }
    if (candidate && at.off < s.lines[at.line].end) {
        LinePos title_after;
        if (title_at(s, at, &d->title_first, &d->title_last, &title_after) &&
            title_after.off == s.lines[title_after.line].end) {
            d->has_title = true;
            d->last_line = title_after.line;
            return true;
        }
    }
    // No usable title: the definition ends with its destination's line, which
    // must hold nothing after the destination. (A title that began on that
    // line and failed leaves text there.)
    if (dest_after < dest_line_end) return false;
    d->last_line = dest_line;
    return true;
}

int copy_line_range(ParserContext* ctx, const BlockLines& s, LinePos first, LinePos last, char sep,
                    char** out, uint32_t* size) {
    uint64_t n = 0;
    for (uint32_t li = first.line; li <= last.line; li++) {
        uint32_t beg = li == first.line ? first.off : s.lines[li].beg;
        uint32_t end = li == last.line ? last.off : s.lines[li].end;
        n += end - beg + (li < last.line ? 1 : 0);
    }
    char* buf = static_cast<char*>(ctx_malloc(ctx, n));
    if (!buf) return -1;
    char* w = buf;
    for (uint32_t li = first.line; li <= last.line; li++) {
        uint32_t beg = li == first.line ? first.off : s.lines[li].beg;
        uint32_t end = li == last.line ? last.off : s.lines[li].end;
        memcpy(w, s.text + beg, end - beg);
        w += end - beg;
        if (li < last.line) *w++ = sep;
    }
    *out = buf;
    *size = uint32_t(n);
    return 0;
}
