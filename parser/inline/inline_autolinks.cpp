// Everything that starts at "<" in inline text (raw HTML, URI and e-mail
// autolinks) and the permissive URL, e-mail and "www." autolinks.
#include <cstring>

#include "parser/html_tag.h"
#include "parser/inline/inline_internal.h"
#include "parser/inline/inline_smart.h"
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

static int append_pair(ParserContext* ctx, uint8_t kind_open, uint8_t kind_close, uint16_t flags,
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
    uint16_t flags = MARK_AUTOLINK;
    uint32_t close = match_uri_autolink(t, off, line_end);
    if (!close) {
        close = match_email_autolink(t, off, line_end);
        flags |= MARK_MAILTO;
    }
    if (!close) return 0;
    *next = close + 1;
    return append_pair(ctx, '<', '>', flags, off, off + 1, close, close + 1);
}

// ---- Bare links: URLs, "www." addresses and e-mail addresses ----
// Found whole during collection, as "<" autolinks are: nothing inside one is
// parsed, and the punctuation left off its end (a closing "*", say) is
// scanned after it. The pair is empty at both ends; the bytes between are
// the link text and the destination.

// Whether a "www." link may start at `beg`: at the line start, after a
// blank, or after one of "*", "_", "~" and "(" (U+00A0 is no blank here).
static bool www_link_may_start(const unsigned char* t, uint32_t line_beg, uint32_t beg) {
    if (beg == line_beg) return true;
    unsigned char c = t[beg - 1];
    return is_ascii_blank(c) || c == '*' || c == '_' || c == '~' || c == '(';
}

// End of the run of domain bytes from `p`: letters, digits, "-", "_", "."
// and non-ASCII bytes.
static uint32_t domain_run_end(const unsigned char* t, uint32_t p, uint32_t end) {
    while (p < end &&
           (is_ascii_alnum(t[p]) || t[p] == '-' || t[p] == '_' || t[p] == '.' || t[p] >= 0x80))
        p++;
    return p;
}

// Whether [beg, p) is a domain: no "_" in its last two labels and, for a
// URL's host, a letter or digit. What follows "www." may be empty or
// punctuation alone ("www.;", "www.-"), as GitHub reads it.
static bool valid_domain(const unsigned char* t, uint32_t beg, uint32_t p, bool www) {
    if (!www) {
        bool word = false;  // a host of "-" alone is none
        for (uint32_t q = beg; q < p && !word; q++) word = is_ascii_alnum(t[q]) || t[q] >= 0x80;
        if (!word) return false;
    }
    uint32_t labels = 0;
    for (uint32_t q = p; q > beg && labels < 2; q--) {
        if (t[q - 1] == '_') return false;
        labels += t[q - 1] == '.';
    }
    return true;
}

// End of a bare link whose domain runs from `beg` to `p`: every byte up to
// a blank or "<", less what ends the sentence rather than the link:
// trailing "? ! . , : * _ ~ ' \" ]", a ";" (with the "&name" before it when
// it looks like an entity), and each ")" more than the "(" in the link.
// 0 when nothing is left after `beg`.
static uint32_t bare_link_end(const unsigned char* t, uint32_t beg, uint32_t p, uint32_t end) {
    uint32_t opens = 0, closes = 0;
    for (; p < end && !is_ascii_blank(t[p]) && t[p] != '<'; p++) {
        opens += t[p] == '(';
        closes += t[p] == ')';
    }
    while (p > beg) {
        unsigned char c = t[p - 1];
        if (strchr("?!.,:*_~'\"]", c)) {
            p--;
        } else if (c == ';') {
            uint32_t q = p - 1;
            while (q > beg && is_ascii_alnum(t[q - 1])) q--;
            p = q > beg && q < p - 1 && t[q - 1] == '&' ? q - 1 : p - 1;
        } else if (c == ')' && closes > opens) {
            p--;
            closes--;
        } else {
            break;
        }
    }
    return p > beg ? p : 0;
}

// Whether "http", "https" or "ftp" (in any case) ends at the ":" at `off`;
// *beg gets its start.
static bool url_scheme_before(const char* t, uint32_t line_beg, uint32_t off, uint32_t* beg) {
    struct Scheme {
        const char* name;
        uint32_t size;
    };
    static const Scheme schemes[] = {{"http", 4}, {"https", 5}, {"ftp", 3}};
    // Every scheme ends in "p" or "s": most ":" are refused by one compare.
    if (off == line_beg || ((t[off - 1] | 0x20) != 'p' && (t[off - 1] | 0x20) != 's')) return false;
    for (const Scheme& sc : schemes) {
        if (off - line_beg < sc.size) continue;
        uint32_t k = 0;
        while (k < sc.size && (t[off - sc.size + k] | 0x20) == sc.name[k]) k++;
        if (k == sc.size) {
            *beg = off - sc.size;
            return true;
        }
    }
    return false;
}

// A URL or "www." link from `beg` whose domain starts at `domain`.
static int scan_domain_link(InlineScan* s, uint8_t kind, uint32_t beg, uint32_t domain,
                            bool may_start, uint32_t* next) {
    const unsigned char* t = reinterpret_cast<const unsigned char*>(s->ctx->text);
    const BlockLine& ln = s->lines[s->line];
    // No link starts inside a bracket that is still open: the brackets may
    // yet make a link, and a link holds no link.
    if (!may_start || s->open_brackets || beg < s->bare_links_from) return 0;
    bool www = kind == '.';
    // "www." links only when something follows it in the block, be it a
    // line break: at the block's end it is text.
    if (www && domain == ln.end && s->line + 1 >= s->line_count) return 0;
    uint32_t run = domain_run_end(t, domain, ln.end);
    // A URL needs more than its scheme; a "www." link keeps at least "www"
    // ("www.;" links "www").
    uint32_t e = bare_link_end(t, www ? beg : domain, run, ln.end);
    if (!e) return 0;
    // The domain is what of the run the link keeps: a "." or "_" that the
    // link's end leaves out is the sentence's, one before more of the link
    // ("www.a_*b") is the domain's.
    if (!valid_domain(t, domain, e < run ? e : run, www)) return 0;
    *next = e;
    return append_pair(s->ctx, kind, kind, 0, beg, beg, e, e);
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
    // The host starts with a letter or digit ("http://-a.b" is no link).
    unsigned char host = static_cast<unsigned char>(t[off + 3]);
    if (!is_ascii_alnum(host) && host < 0x80) return 0;
    // A scheme is a word of its own: no letter before it.
    bool may_start = beg == ln.beg || !is_ascii_alpha(static_cast<unsigned char>(t[beg - 1]));
    return scan_domain_link(s, ':', beg, off + 3, may_start, next);
}

int scan_dot(InlineScan* s, uint32_t off, uint32_t* next) {
    const char* t = s->ctx->text;
    const BlockLine& ln = s->lines[s->line];
    *next = off + 1;
    if (off - ln.beg < 3 || memcmp(t + off - 3, "www", 3) != 0) return 0;
    const unsigned char* u = reinterpret_cast<const unsigned char*>(t);
    return scan_domain_link(s, '.', off - 3, off + 1, www_link_may_start(u, ln.beg, off - 3), next);
}

static bool is_bare_email_local(unsigned char c) {
    return is_ascii_alnum(c) || c == '.' || c == '-' || c == '_' || c == '+';
}

// The "@" at `off`: letters, digits and ".-_+" before it, and after it a
// domain of letters, digits, "-" and "_" with at least one "." before a
// letter or digit, ending in a letter (a final "." is left out), so that
// "package@1.2.0" is no address. After a "/" it is a path,
// not an address.
int scan_at_sign(InlineScan* s, uint32_t off, uint32_t* next) {
    ParserContext* ctx = s->ctx;
    const unsigned char* t = reinterpret_cast<const unsigned char*>(ctx->text);
    const BlockLine& ln = s->lines[s->line];
    *next = off + 1;
    uint32_t beg = off;
    while (beg > ln.beg && is_bare_email_local(t[beg - 1])) beg--;
    if (beg == off || (beg > ln.beg && t[beg - 1] == '/') || beg < s->bare_links_from) return 0;
    // A "." belongs to the domain only before a letter or digit.
    uint32_t e = off + 1, dots = 0;
    while (e < ln.end) {
        if (t[e] == '.' && e + 1 < ln.end && is_ascii_alnum(t[e + 1]))
            dots++;
        else if (!is_ascii_alnum(t[e]) && t[e] != '-' && t[e] != '_')
            break;
        e++;
    }
    if (dots == 0 || !is_ascii_alpha(t[e - 1])) return 0;
    // The local part is decided after emphasis ("_a_@x.io" is emphasis and
    // no address): the start mark waits with its filler holding the
    // furthest start and the end. The domain holds nothing to collect.
    *next = e;
    if (append_mark(ctx, '@', MARK_CAN_OPEN, off, off + 1) < 0) return -1;
    return append_mark(ctx, KIND_FILLER, 0, beg, e) < 0 ? -1 : 0;
}

// The "@" start mark i after emphasis: the local part runs back to its
// furthest start, but not into a resolved mark (an emphasis delimiter, an
// escape, an entity).
static void resolve_email(ParserContext* ctx, uint32_t i) {
    InlineMark* m = ctx->inl.marks.items;
    uint32_t beg = m[i + 1].start, end = m[i + 1].end;
    for (uint32_t j = i; j-- > 0;) {
        if (is_filler(m[j])) continue;
        if (m[j].end <= beg) break;  // marks end in order before the address
        if ((m[j].flags & MARK_DONE) && m[j].end > beg) beg = m[j].end;
    }
    if (beg >= m[i].start) return;
    m[i].start = m[i].end = beg;
    m[i + 1].start = m[i + 1].end = end;
    m[i + 1].kind = '@';
    m[i + 1].flags = 0;
    pair_marks(m, int32_t(i), int32_t(i + 1));
}

void resolve_bare_emails(ParserContext* ctx) {
    InlineMark* m = ctx->inl.marks.items;
    uint32_t n = ctx->inl.marks.count;
    for (uint32_t i = 0; i < n; i++) {
        // A link's text holds no address of its own: its marks are passed.
        if ((m[i].kind == '[' || m[i].kind == '!') && is_resolved_opener(m[i])) {
            i = uint32_t(m[i].forward);
            continue;
        }
        if (m[i].kind == '@' && !(m[i].flags & MARK_DONE)) resolve_email(ctx, i);
    }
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
    // A bare link's text is its destination as it stands, entities included.
    int raw = o->kind == '<' ? 1 : 2;
    if (!prefix) return emit_link_span(ctx, enter, SPAN_A, text, size, raw, nullptr, 0, nullptr, 0);
    uint32_t plen = uint32_t(strlen(prefix));
    // The scratch bytes are rewritten by each use; their count stays 0.
    if (ctx_array_reserve(ctx, &ctx->inl.scratch, plen + size) < 0) return -1;
    memcpy(ctx->inl.scratch.items, prefix, plen);
    memcpy(ctx->inl.scratch.items + plen, text, size);
    return emit_link_span(ctx, enter, SPAN_A, ctx->inl.scratch.items, plen + size, raw, nullptr, 0,
                          nullptr, 0);
}

int emit_angle(EmitWalk* w, int32_t i, uint32_t*) {
    ParserContext* ctx = w->ctx;
    const InlineMark* mk = &ctx->inl.marks.items[i];
    bool opens = mk->flags & MARK_OPENS;
    if (!(mk->flags & MARK_AUTOLINK)) {
        w->type = opens ? TEXT_HTML : TEXT_NORMAL;
        return 0;
    }
    int rc = emit_autolink_span(ctx, opens ? i : mk->back, opens);
    if (w->smart) smart_verbatim(ctx, opens);  // a URL keeps its bytes
    return rc;
}

int emit_bare_link(EmitWalk* w, int32_t i, uint32_t*) {
    ParserContext* ctx = w->ctx;
    InlineMark* m = ctx->inl.marks.items;
    InlineMark* mk = &m[i];
    int rc = 0;
    if (mk->flags & MARK_OPENS) {
        rc = emit_autolink_span(ctx, i, 1);
        m[mk->forward].flags |= MARK_ENTERED;
        if (w->smart) smart_verbatim(ctx, true);
    } else if ((mk->flags & MARK_CLOSES) && (mk->flags & MARK_ENTERED)) {
        rc = emit_autolink_span(ctx, mk->back, 0);
        if (w->smart) smart_verbatim(ctx, false);
    }
    return rc;
}
