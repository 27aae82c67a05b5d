// Everything that starts at "<" in inline text (raw HTML, URI and e-mail
// autolinks) and the permissive URL, e-mail and "www." autolinks.
#include <cstring>

#include "parser/html_tag.h"
#include "parser/inline/inline_internal.h"
#include "parser/unicode.h"

// ---- Raw HTML ----

enum : uint32_t { HORIZON_COMMENT, HORIZON_PI, HORIZON_DECL, HORIZON_CDATA };

// Searches `term` from byte offset `from` (on line `line`) over the rest of
// that line and the following lines of the block, each line's own range
// only. On success *after is the offset past the terminator. A search that
// runs to the block end in vain leaves its start (plus one; 0 is "none") in
// the kind's horizon: a later search of that kind in the same block from
// that point on cannot succeed either and is not made. The start rather
// than the end is kept because a table row is scanned again cell by cell,
// and a cell before the failed search must still search.
static bool search_terminator(InlineScan* s, uint32_t horizon, uint32_t line, uint32_t from,
                              const char* term, uint32_t term_len, uint32_t* after) {
    ParserContext* ctx = s->ctx;
    uint32_t* hz = &ctx->inl.html_horizons[horizon];
    if (*hz && *hz - 1 <= from && *hz - 1 >= s->lines[0].beg) return false;
    const char* t = ctx->text;
    for (uint32_t l = line; l < s->line_count; l++) {
        uint32_t b = l == line ? from : s->lines[l].beg;
        uint32_t e = s->lines[l].end;
        while (b + term_len <= e) {
            const void* hit = memchr(t + b, term[0], e - term_len + 1 - b);
            if (!hit) break;
            uint32_t p = uint32_t(static_cast<const char*>(hit) - t);
            if (memcmp(t + p, term, term_len) == 0) {
                *after = p + term_len;
                return true;
            }
            b = p + 1;
        }
    }
    *hz = from + 1;
    return false;
}

// Raw HTML at the "<" at `off`: a tag, a comment, a processing instruction,
// a declaration or a CDATA section. *after receives the end.
static bool match_raw_html(InlineScan* s, uint32_t off, uint32_t* after) {
    ParserContext* ctx = s->ctx;
    const char* t = ctx->text;
    uint32_t line_end = s->lines[s->line].end;
    if (match_html_tag(ctx, s->lines, s->line_count, s->line, off, s->block_end, after))
        return true;
    if (off + 1 >= line_end) return false;
    if (t[off + 1] == '!') {
        // Comments, CDATA and processing instructions may run on from the
        // end of their first line: only the opener must be on it.
        if (off + 4 <= line_end && t[off + 2] == '-' && t[off + 3] == '-')
            // From the first "-": "<!-->" and "<!--->" are complete comments.
            return search_terminator(s, HORIZON_COMMENT, s->line, off + 2, "-->", 3, after);
        if (off + 2 < line_end && is_ascii_alpha(static_cast<unsigned char>(t[off + 2]))) {
            uint32_t p = off + 3;
            while (p < line_end && is_ascii_alpha(static_cast<unsigned char>(t[p]))) p++;
            return search_terminator(s, HORIZON_DECL, s->line, p, ">", 1, after);
        }
        if (off + 9 <= line_end && memcmp(t + off, "<![CDATA[", 9) == 0)
            return search_terminator(s, HORIZON_CDATA, s->line, off + 9, "]]>", 3, after);
        return false;
    }
    if (t[off + 1] == '?')
        return search_terminator(s, HORIZON_PI, s->line, off + 2, "?>", 2, after);
    return false;
}

// ---- "<" autolinks ----

// "<scheme:rest>": offset of the ">" or 0.
static uint32_t match_uri_autolink(const char* t, uint32_t off, uint32_t line_end) {
    uint32_t p = off + 1;
    if (p >= line_end || !is_ascii_alpha(static_cast<unsigned char>(t[p]))) return 0;
    p++;
    while (p < line_end && p - off - 1 < 33) {
        unsigned char c = static_cast<unsigned char>(t[p]);
        if (!is_ascii_alnum(c) && c != '+' && c != '-' && c != '.') break;
        p++;
    }
    uint32_t scheme = p - off - 1;
    if (scheme < 2 || scheme > 32 || p >= line_end || t[p] != ':') return 0;
    for (p++; p < line_end; p++) {
        unsigned char c = static_cast<unsigned char>(t[p]);
        if (c == '>') return p;
        if (c <= 0x20 || c == '<' || c == 0x7F) return 0;
    }
    return 0;
}

static bool is_email_local(unsigned char c) {
    return is_ascii_alnum(c) || (c && strchr(".!#$%&'*+/=?^_`{|}~-", c));
}

// "<local@host.labels>": offset of the ">" or 0.
static uint32_t match_email_autolink(const char* t, uint32_t off, uint32_t line_end) {
    uint32_t p = off + 1;
    while (p < line_end && is_email_local(static_cast<unsigned char>(t[p]))) p++;
    if (p == off + 1 || p >= line_end || t[p] != '@') return 0;
    p++;
    for (;;) {
        uint32_t q = p;
        if (q >= line_end || !is_ascii_alnum(static_cast<unsigned char>(t[q]))) return 0;
        while (q < line_end && (is_ascii_alnum(static_cast<unsigned char>(t[q])) || t[q] == '-'))
            q++;
        if (q - p > 63 || t[q - 1] == '-' || q >= line_end) return 0;
        if (t[q] == '>') return q;
        if (t[q] != '.') return 0;
        p = q + 1;
    }
}

static int append_pair(ParserContext* ctx, uint8_t kind_open, uint8_t kind_close, uint8_t flags,
                       uint32_t open_beg, uint32_t open_end, uint32_t close_beg,
                       uint32_t close_end) {
    int32_t o = append_mark(ctx, kind_open, MARK_OPENS | MARK_DONE | flags, open_beg, open_end);
    if (o < 0) return -1;
    int32_t c = append_mark(ctx, kind_close, MARK_CLOSES | MARK_DONE | flags, close_beg, close_end);
    if (c < 0) return -1;
    ctx->inl.marks.items[o].forward = c;
    ctx->inl.marks.items[c].back = o;
    return 0;
}

int scan_angle_open(InlineScan* s, uint32_t off, uint32_t* next) {
    ParserContext* ctx = s->ctx;
    const char* t = ctx->text;
    uint32_t line_end = s->lines[s->line].end;
    *next = off + 1;
    uint32_t after;
    if (!(ctx->callbacks.flags & PARSE_NO_HTML_SPANS) && match_raw_html(s, off, &after)) {
        *next = after;
        return append_pair(ctx, '<', '>', 0, off, off, after, after);
    }
    uint8_t flags = MARK_AUTOLINK;
    uint32_t close = match_uri_autolink(t, off, line_end);
    if (!close) {
        close = match_email_autolink(t, off, line_end);
        flags |= MARK_MAILTO;
    }
    if (!close) return 0;
    *next = close + 1;
    return append_pair(ctx, '<', '>', flags, off, off + 1, close, close + 1);
}

// ---- Permissive starts ----

// Start mark plus the filler that holds the line's range until resolution.
static int append_permissive_start(InlineScan* s, uint8_t kind, uint32_t beg, uint32_t end) {
    const BlockLine& ln = s->lines[s->line];
    if (append_mark(s->ctx, kind, MARK_CAN_OPEN, beg, end) < 0) return -1;
    return append_mark(s->ctx, KIND_FILLER, 0, ln.beg, ln.end) < 0 ? -1 : 0;
}

// Whether "http", "https" or "ftp" ends at the ":" at `off`; *beg gets its start.
static bool url_scheme_before(const char* t, uint32_t line_beg, uint32_t off, uint32_t* beg) {
    struct Scheme {
        const char* name;
        uint32_t size;
    };
    static const Scheme schemes[] = {{"http", 4}, {"https", 5}, {"ftp", 3}};
    // Every scheme ends in "p" or "s": most ":" are refused by one compare.
    if (off == line_beg || (t[off - 1] != 'p' && t[off - 1] != 's')) return false;
    for (const Scheme& sc : schemes) {
        if (off - line_beg >= sc.size && memcmp(t + off - sc.size, sc.name, sc.size) == 0) {
            *beg = off - sc.size;
            return true;
        }
    }
    return false;
}

int scan_permissive_url(InlineScan* s, uint32_t off, uint32_t* next) {
    ParserContext* ctx = s->ctx;
    const char* t = ctx->text;
    const BlockLine& ln = s->lines[s->line];
    *next = off + 1;
    if (!(ctx->callbacks.flags & PARSE_PERMISSIVE_URL_AUTOLINKS)) return 0;
    uint32_t beg;
    if (!url_scheme_before(t, ln.beg, off, &beg)) return 0;
    if (off + 3 >= ln.end || t[off + 1] != '/' || t[off + 2] != '/') return 0;
    *next = off + 3;
    return append_permissive_start(s, ':', beg, off + 3);
}

int scan_at_sign(InlineScan* s, uint32_t off, uint32_t* next) {
    const char* t = s->ctx->text;
    const BlockLine& ln = s->lines[s->line];
    *next = off + 1;
    if (off == ln.beg || !is_ascii_alnum(static_cast<unsigned char>(t[off - 1]))) return 0;
    if (ln.end - off - 1 < 3 || !is_ascii_alnum(static_cast<unsigned char>(t[off + 1]))) return 0;
    return append_permissive_start(s, '@', off, off + 1);
}

int scan_dot(InlineScan* s, uint32_t off, uint32_t* next) {
    ParserContext* ctx = s->ctx;
    const char* t = ctx->text;
    const BlockLine& ln = s->lines[s->line];
    *next = off + 1;
    if (off - ln.beg < 3 || memcmp(t + off - 3, "www", 3) != 0) return 0;
    uint32_t w = off - 3;
    if (w > ln.beg && classify_code_point(decode_utf8_before(ctx, w)) == 2) return 0;
    return append_permissive_start(s, '.', w, off + 1);
}

// ---- Permissive resolution ----

// Walks the marks in step with a byte position that only grows, answering
// whether a byte lies inside a resolved mark.
struct MarkCursor {
    const InlineMark* marks;
    uint32_t index;
    uint32_t count;
};

// The resolved mark that covers byte `pos`, or null; fillers (which may
// carry unrelated values) are passed over. Calls must come with
// non-decreasing `pos`.
static const InlineMark* resolved_mark_at(MarkCursor* mc, uint32_t pos) {
    while (mc->index < mc->count) {
        const InlineMark* m = &mc->marks[mc->index];
        if (m->kind == KIND_FILLER || m->kind == KIND_SPAN_ATTRS) {
            mc->index++;
            continue;
        }
        if (m->start > pos) return nullptr;
        if ((m->flags & MARK_DONE) && m->end > pos) return m;
        mc->index++;
    }
    return nullptr;
}

// The same walking leftwards from a mark index, for non-increasing `pos`.
struct BackCursor {
    const InlineMark* marks;
    int32_t index;
};

static const InlineMark* resolved_mark_before(BackCursor* bc, uint32_t pos) {
    while (bc->index >= 0) {
        const InlineMark* m = &bc->marks[bc->index];
        if (m->kind == KIND_FILLER || m->kind == KIND_SPAN_ATTRS || m->start > pos) {
            bc->index--;
            continue;
        }
        return (m->flags & MARK_DONE) && m->end > pos ? m : nullptr;
    }
    return nullptr;
}

struct UrlRow {
    const char* allowed;  // bytes allowed besides letters and digits
    uint32_t min_count;
    unsigned char first;      // required first byte, 0 for none
    unsigned char separator;  // counted separator, 0 for none
    unsigned char trailing;   // byte taken when it stands where the scan stopped
};

static const UrlRow url_rows[4] = {
    {".-_", 2, 0, '.', 0},
    {"/.-_", 0, '/', '/', '/'},
    {"&.-+_=()", 1, '?', '&', 0},
    {".-+_", 1, '#', 0, 0},
};

static bool is_space_cp(ParserContext* ctx, uint32_t off, uint32_t avail) {
    unsigned char c = static_cast<unsigned char>(ctx->text[off]);
    if (c < 0x80) return is_ascii_blank(c);
    uint32_t used;
    return is_unicode_whitespace(decode_utf8(ctx->text + off, avail, &used));
}

// Scans one URL component row from *pos; false when the autolink fails.
static bool scan_url_row(ParserContext* ctx, const UrlRow& row, uint32_t line_end, MarkCursor* mc,
                         uint32_t* pos) {
    const unsigned char* t = reinterpret_cast<const unsigned char*>(ctx->text);
    uint32_t p = *pos;
    if (row.first) {
        if (p >= line_end || t[p] != row.first) return true;
        if (row.min_count > 0 && (p + 1 >= line_end || !is_ascii_alnum(t[p + 1]))) return true;
        p++;
    }
    uint32_t count = 0;
    int depth = 0;
    while (p < line_end) {
        unsigned char c = t[p];
        if (is_ascii_alnum(c)) {
            if (count == 0) count = 1;
            p++;
            continue;
        }
        if (!c || !strchr(row.allowed, c)) break;
        if (resolved_mark_at(mc, p)) break;
        unsigned char before = t[p - 1];
        if (c != '(' && !is_ascii_alnum(before) && before != ')') break;
        unsigned char after = p + 1 < line_end ? t[p + 1] : 0;
        if (is_ascii_alnum(after) || after == '(') {
            if (c == row.separator) count++;
            if (c == '(') depth++;
            if (c == ')') {
                if (depth == 0) break;
                depth--;
            }
            p++;
            continue;
        }
        if (c == ')' && depth > 0) {
            depth--;
            p++;
            continue;
        }
        break;
    }
    if (row.trailing && p < line_end && t[p] == row.trailing) p++;
    if (count < row.min_count || depth != 0) return false;
    *pos = p;
    return true;
}

// Whether byte `pos`, left of start mark `i`, belongs to a resolved "*",
// "_" or "~" opener.
static bool resolved_opener_covers(ParserContext* ctx, int32_t i, uint32_t pos) {
    BackCursor bc = {ctx->inl.marks.items, i - 1};
    const InlineMark* m = resolved_mark_before(&bc, pos);
    return m && (m->kind == '*' || m->kind == '_' || m->kind == '~') && (m->flags & MARK_OPENS);
}

void permissive_rule(ParserContext* ctx, const BlockLine*, uint32_t, int32_t i) {
    InlineState* st = &ctx->inl;
    InlineMark* mk = &st->marks.items[i];
    InlineMark* filler = &st->marks.items[i + 1];
    const unsigned char* t = reinterpret_cast<const unsigned char*>(ctx->text);
    uint32_t line_beg = filler->start, line_end = filler->end;
    uint32_t s = mk->start, e = mk->end;
    MarkCursor mc = {st->marks.items, uint32_t(i) + 2, st->marks.count};

    if (mk->kind == '@') {
        if (s == line_beg) return;
        // Local part, right to left: a separator needs a letter or digit on
        // both sides and may not belong to a resolved mark.
        uint32_t p = s;
        BackCursor bc = {st->marks.items, i - 1};
        while (p > line_beg) {
            unsigned char c = t[p - 1];
            if (is_ascii_alnum(c)) {
                p--;
                continue;
            }
            if (!c || !strchr(".-_+", c) || p - 1 == line_beg || !is_ascii_alnum(t[p - 2]) ||
                !is_ascii_alnum(t[p]))
                break;
            if (resolved_mark_before(&bc, p - 1)) break;
            p--;
        }
        if (p == s) return;
        s = p;
    }
    if (s > line_beg) {
        unsigned char c = t[s - 1];
        bool ok = c == '(' || c == '{' || c == '[';
        if (!ok && (c == '*' || c == '_' || c == '~')) ok = resolved_opener_covers(ctx, i, s - 1);
        if (!ok && c < 0x80) ok = is_ascii_blank(c);
        if (!ok && c >= 0x80) ok = is_unicode_whitespace(decode_utf8_before(ctx, s));
        if (!ok) return;
    }
    uint32_t rows = mk->kind == '@' ? 1 : 4;
    for (uint32_t r = 0; r < rows; r++)
        if (!scan_url_row(ctx, url_rows[r], line_end, &mc, &e)) return;
    if (e < line_end) {
        unsigned char c = t[e];
        bool ok = c && strchr(")}].!?,;", c);
        if (!ok) ok = is_space_cp(ctx, e, line_end - e);
        if (!ok) {
            const InlineMark* m = resolved_mark_at(&mc, e);
            ok = m && (m->flags & MARK_CLOSES);
        }
        if (!ok) return;
    }
    mk->start = mk->end = s;
    mk->flags |= MARK_OPENS | MARK_DONE;
    mk->forward = i + 1;
    filler->start = filler->end = e;
    filler->kind = mk->kind;
    filler->flags = MARK_CLOSES | MARK_DONE;
    filler->back = i;
}

// ---- Emission ----

int emit_autolink_span(ParserContext* ctx, int32_t opener, int enter) {
    const InlineMark* o = &ctx->inl.marks.items[opener];
    const InlineMark* c = &ctx->inl.marks.items[o->forward];
    const char* text = ctx->text + o->end;
    uint32_t size = c->start - o->end;
    const char* prefix = nullptr;
    if ((o->kind == '<' && (o->flags & MARK_MAILTO)) || o->kind == '@')
        prefix = "mailto:";
    else if (o->kind == '.')
        prefix = "http://";
    if (!prefix) return emit_link_span(ctx, enter, SPAN_A, text, size, 1, nullptr, 0, nullptr, 0);
    uint32_t plen = uint32_t(strlen(prefix));
    // The scratch bytes are rewritten by each use; their count stays 0.
    if (ctx_array_reserve(ctx, &ctx->inl.scratch, plen + size) < 0) return -1;
    memcpy(ctx->inl.scratch.items, prefix, plen);
    memcpy(ctx->inl.scratch.items + plen, text, size);
    return emit_link_span(ctx, enter, SPAN_A, ctx->inl.scratch.items, plen + size, 1, nullptr, 0,
                          nullptr, 0);
}
