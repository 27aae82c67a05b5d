// Markdown renderer, preserving output: the definition grammar over raw
// source lines, and the line helpers its readers share.
#include "render/markdown/markdown_defs.h"

#include <cstring>

#include "parser/chars.h"
#include "parser/link_syntax.h"

namespace {

// What a byte is to a label: its end, a "[" (no label), a blank (a label
// must hold more), a backslash, or anything else.
enum LabelByte : uint8_t { LB_OTHER, LB_STOP, LB_OPEN, LB_BLANK, LB_ESCAPE };
// ... and to a bare destination: its end (a control byte, a blank, DEL),
// a backslash, a parenthesis, or anything else.
enum DestByte : uint8_t { DB_PLAIN, DB_STOP, DB_ESCAPE, DB_OPEN, DB_CLOSE };

struct ByteTables {
    uint8_t label[256];
    uint8_t dest[256];
};

constexpr ByteTables byte_tables() {
    ByteTables t = {};
    t.label[uint8_t(']')] = LB_STOP;
    t.label[uint8_t('[')] = LB_OPEN;
    t.label[uint8_t(' ')] = t.label[uint8_t('\t')] = LB_BLANK;
    t.label[uint8_t('\n')] = t.label[uint8_t('\r')] = LB_BLANK;
    t.label[uint8_t('\\')] = LB_ESCAPE;
    for (int c = 0; c <= ' '; c++) t.dest[c] = DB_STOP;
    t.dest[0x7f] = DB_STOP;
    t.dest[uint8_t('\\')] = DB_ESCAPE;
    t.dest[uint8_t('(')] = DB_OPEN;
    t.dest[uint8_t(')')] = DB_CLOSE;
    return t;
}

constexpr ByteTables BYTE_TABLES = byte_tables();
constexpr const uint8_t* LABEL_BYTES = BYTE_TABLES.label;
constexpr const uint8_t* DEST_BYTES = BYTE_TABLES.dest;

bool at_line_end(const DefCursor& c) {
    return c.p == c.end || *c.p == '\n' || *c.p == '\r';
}

void skip_blanks(DefCursor* c) {
    while (c->p < c->end && (*c->p == ' ' || *c->p == '\t')) c->p++;
}

bool scan_label(DefCursor* c, DefScan* d) {
    if (c->p >= c->end || *c->p != '[') return false;
    const char* beg = ++c->p;
    if (c->footnotes && c->end - beg > 1 && beg[0] == '^' && beg[1] != ']') return false;
    uint32_t units = 0;
    bool blank_only = true;
    while (c->p < c->end) {
        uint8_t ch = uint8_t(*c->p);
        uint8_t k = LABEL_BYTES[ch];
        if (k == LB_STOP) break;
        if (k == LB_OPEN) return false;
        if (k != LB_BLANK) blank_only = false;
        if (k == LB_ESCAPE && c->p + 1 < c->end && is_ascii_punct(uint8_t(c->p[1]))) c->p++;
        c->p++;
        if (++units > LABEL_MAX_UNITS) return false;
    }
    if (c->p >= c->end || blank_only) return false;
    d->label = beg;
    d->label_size = uint32_t(c->p - beg);
    c->p++;
    return true;
}

bool scan_destination(DefCursor* c, DefScan* d) {
    if (c->p < c->end && *c->p == '<') {
        const char* beg = ++c->p;
        while (c->p < c->end && *c->p != '>') {
            char ch = *c->p;
            if (ch == '<' || ch == '\n' || ch == '\r') return false;
            if (ch == '\\' && c->p + 1 < c->end && is_ascii_punct(uint8_t(c->p[1]))) c->p++;
            c->p++;
        }
        if (c->p >= c->end) return false;
        d->dest = beg;
        d->dest_size = uint32_t(c->p - beg);
        c->p++;
        return true;
    }
    const char* beg = c->p;
    int depth = 0;
    while (c->p < c->end) {
        uint8_t k = DEST_BYTES[uint8_t(*c->p)];
        if (k == DB_PLAIN) {
            c->p++;
            continue;
        }
        if (k == DB_STOP) break;
        if (k == DB_ESCAPE && c->p + 1 < c->end && is_ascii_punct(uint8_t(c->p[1]))) {
            c->p += 2;
            continue;
        }
        if (k == DB_OPEN && ++depth > int(DEST_MAX_PAREN_DEPTH)) return false;
        if (k == DB_CLOSE && --depth < 0) break;
        c->p++;
    }
    if (c->p == beg || depth > 0) return false;
    d->dest = beg;
    d->dest_size = uint32_t(c->p - beg);
    return true;
}

bool scan_title(DefCursor* c, DefScan* d) {
    if (c->p >= c->end) return false;
    char open = *c->p;
    char close = open == '(' ? ')' : open;
    if (open != '"' && open != '\'' && open != '(') return false;
    const char* beg = ++c->p;
    bool line_blank = false;
    while (c->p < c->end && *c->p != close) {
        char ch = *c->p;
        if (open == '(' && ch == '(') return false;
        if (ch == '\\' && c->p + 1 < c->end && is_ascii_punct(uint8_t(c->p[1]))) c->p++;
        if (ch == '\n') {
            if (line_blank) return false;  // a blank line ends the paragraph
            line_blank = true;
        } else if (ch != ' ' && ch != '\t' && ch != '\r') {
            line_blank = false;
        }
        c->p++;
    }
    if (c->p >= c->end) return false;
    d->title = beg;
    d->title_size = uint32_t(c->p - beg);
    c->p++;
    return true;
}

}  // namespace

void md_skip_line_end(DefCursor* c) {
    if (c->p < c->end && *c->p == '\r') c->p++;
    if (c->p < c->end && *c->p == '\n') c->p++;
}

bool md_scan_definition(DefCursor* c, DefScan* d) {
    DefCursor k = *c;
    for (int i = 0; i < 3 && k.p < k.end && *k.p == ' '; i++) k.p++;
    if (!scan_label(&k, d) || k.p >= k.end || *k.p != ':') return false;
    k.p++;
    skip_blanks(&k);
    if (at_line_end(k)) {
        md_skip_line_end(&k);
        skip_blanks(&k);
    }
    if (!scan_destination(&k, d)) return false;
    d->title = nullptr;
    d->title_size = 0;
    DefCursor after_dest = k;
    skip_blanks(&k);
    bool dest_line_ends = at_line_end(k);
    DefCursor t = k;
    if (dest_line_ends) {
        md_skip_line_end(&t);
        skip_blanks(&t);
    }
    if (t.p != after_dest.p && scan_title(&t, d)) {
        skip_blanks(&t);
        if (at_line_end(t)) {
            md_skip_line_end(&t);
            *c = t;
            return true;
        }
        // Text after a title on the destination's line: no definition.
        if (!dest_line_ends) return false;
        d->title = nullptr;
        d->title_size = 0;
    } else if (!dest_line_ends) {
        return false;
    }
    md_skip_line_end(&k);
    *c = k;
    return true;
}

// Where a run of definitions from `p` stops: `end` when [p, end) is
// definitions only, else the start of the first line that is none.
const char* md_definitions_end(const char* p, const char* end, bool footnotes) {
    DefCursor c = {p, end, footnotes};
    DefScan d;
    while (c.p < c.end) {
        DefCursor before = c;
        if (!md_scan_definition(&c, &d)) return before.p;
    }
    return c.p;
}

// Whether [p, end) is a run of definitions and nothing else.
bool md_all_definitions(const char* p, const char* end, bool footnotes) {
    DefCursor c = {p, end, footnotes};
    DefScan d;
    if (p == end) return false;
    while (c.p < c.end)
        if (!md_scan_definition(&c, &d)) return false;
    return true;
}

// Lines [from, to) behind their containers' markers, each ending in "\n",
// into t.
void md_strip_lines(ByteBuffer* t, const char* from, const char* to, const char* first) {
    t->size = 0;
    // Lines with nothing to strip that end in "\n" go in runs.
    const char* run = from;
    for (const char* q = from; q < to;) {
        const char* e = md_line_end_of(q, to);
        const char* c = q == from && first ? first : md_content_of(q, e);
        const char* next = md_next_line(e, to);
        if (c == q && e < to && *e == '\n') {
            q = next;
            continue;
        }
        byte_buffer_append(t, run, uint32_t(q - run));
        byte_buffer_append(t, c, uint32_t(e - c));
        byte_buffer_append(t, "\n", 1);
        q = run = next;
    }
    byte_buffer_append(t, run, uint32_t(to - run));
}

// Whether a line parts chunks: blank, or quote markers only (not behind a
// tab or four spaces, where it may continue a paragraph as text).
bool md_parts_chunks(const char* p, const char* e) {
    if (md_blank_line(p, e)) return true;
    for (int i = 0; i < 3 && p < e && *p == ' '; i++) p++;
    if (p == e || *p != '>') return false;
    // Each further marker behind at most its predecessor's space and three
    // more; trailing spaces are blank.
    uint32_t spaces = 0;
    for (p++; p < e; p++) {
        if (*p == ' ') {
            spaces++;
            continue;
        }
        if (*p != '>' || spaces > 4) return false;
        spaces = 0;
    }
    return true;
}

// The quote markers opening a line: each behind at most three spaces (a
// ">" further in is text).
uint32_t md_leading_quotes(const char* p, const char* e) {
    uint32_t n = 0, col = 0;
    for (;;) {
        uint32_t start = col;
        for (; p < e && (*p == ' ' || *p == '\t'); p++)
            col = *p == '\t' ? (col / 4 + 1) * 4 : col + 1;
        // (A marker takes one blank after it.)
        uint32_t indent = col - start;
        if (n && indent) indent--;
        if (indent > 3 || p >= e || *p != '>') return n;
        n++;
        p++;
        col++;
    }
}

// Walks back from `p` (behind blanks and quote markers on its line) over
// list markers, each with the blanks and quote markers before it, to the
// line start; that, with the innermost marker in `marker`, or null when
// something else stands there.
const char* md_markers_before(const char* doc, const char* p, const char** marker) {
    *marker = nullptr;
    while (p > doc && p[-1] != '\n' && p[-1] != '\r') {
        // A marker is followed by a blank.
        if (*p != ' ' && *p != '\t') return nullptr;
        const char* m = p - 1;
        if (*m == '.' || *m == ')') {
            const char* d = m;
            while (d > doc && m - d < 9 && d[-1] >= '0' && d[-1] <= '9') d--;
            if (d == m) return nullptr;
            m = d;
        } else if (*m != '-' && *m != '+' && *m != '*') {
            return nullptr;
        }
        // A marker stands after the line start, a blank or a quote marker.
        if (m > doc && m[-1] != '\n' && m[-1] != '\r' && m[-1] != ' ' && m[-1] != '\t' &&
            m[-1] != '>')
            return nullptr;
        if (!*marker) *marker = m;
        p = m;
        while (p > doc && (p[-1] == ' ' || p[-1] == '\t' || p[-1] == '>')) p--;
    }
    return p;
}

// Whether the "[" at `b` opens a label (no "[" in it, no blank line, at
// most the parser's length) that a ":" follows.
bool md_label_then_colon(const char* b, const char* end) {
    const char* p = b + 1;
    bool line_blank = false;
    for (uint32_t units = 0; p < end && units <= LABEL_MAX_UNITS; units++, p++) {
        uint8_t k = LABEL_BYTES[uint8_t(*p)];
        if (k == LB_STOP) return p + 1 < end && p[1] == ':';
        if (k == LB_OPEN) return false;
        if (*p == '\n') {
            if (line_blank) return false;
            line_blank = true;
        } else if (k != LB_BLANK) {
            line_blank = false;
            if (k == LB_ESCAPE && p + 1 < end && is_ascii_punct(uint8_t(p[1]))) p++;
        }
    }
    return false;
}

// Whether a line's content at `p` starts a list item: 1 for any marker, 2
// for one that interrupts a paragraph (a bullet, or the number 1, before
// content).
int md_starts_item(const char* p, const char* e) {
    const char* q = p;
    bool one = false;
    if (q < e && (*q == '-' || *q == '+' || *q == '*')) {
        q++;
        one = true;
    } else {
        while (q < e && q - p < 9 && *q >= '0' && *q <= '9') q++;
        if (q == p || q >= e || (*q != '.' && *q != ')')) return 0;
        one = q - p == 1 && *p == '1';
        q++;
    }
    if (q != e && *q != ' ' && *q != '\t') return 0;
    while (q < e && (*q == ' ' || *q == '\t')) q++;
    return one && q < e ? 2 : 1;
}
