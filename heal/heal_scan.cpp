// The heal scan: one forward pass over an inline block that skips what the
// parser reads verbatim and pairs "*", "_", "~" and "$" runs with the
// parser's flanking and pairing rules, leaving the runs still open.
#include "heal/heal_scan.h"

#include <cstring>

#include "parser/chars.h"
#include "parser/context.h"
#include "parser/html_tag.h"
#include "parser/parser.h"
#include "parser/unicode.h"

namespace {

// Character classes of the flanking rule: 0 whitespace (and the edge of the
// block), 1 punctuation, 2 anything else.
int class_of(uint32_t cp) {
    if (cp < 0x80) {
        if (cp == ' ' || cp == '\t' || cp == '\n' || cp == '\f' || cp == '\r') return 0;
        return is_ascii_punct(static_cast<unsigned char>(cp)) ? 1 : 2;
    }
    if (is_unicode_whitespace(cp)) return 0;
    if (is_unicode_punctuation(cp)) return 1;
    return 2;
}

int class_before(const char* t, uint32_t beg, uint32_t i) {
    if (i <= beg) return 0;
    unsigned char c = static_cast<unsigned char>(t[i - 1]);
    if (c < 0x80) return class_of(c);
    // The sequence ending at i: up to three continuation bytes and a lead.
    uint32_t start = i - 1;
    while (start > beg && i - start < 4 && (static_cast<unsigned char>(t[start]) & 0xC0) == 0x80)
        start--;
    uint32_t used;
    uint32_t cp = decode_utf8(t + start, i - start, &used);
    if (used != i - start) cp = uint32_t(int32_t(static_cast<signed char>(t[i - 1])));
    return class_of(cp);
}

int class_after(const char* t, uint32_t i, uint32_t end) {
    if (i >= end) return 0;
    unsigned char c = static_cast<unsigned char>(t[i]);
    if (c < 0x80) return class_of(c);
    uint32_t used;
    return class_of(decode_utf8(t + i, end - i, &used));
}

// Bytes the scan stops at; every other byte is plain text.
struct StopBytes {
    bool stop[256];
    constexpr StopBytes() : stop() {
        const char bytes[] = "\\`*_~$<[]";
        for (const char* p = bytes; *p; p++) stop[static_cast<unsigned char>(*p)] = true;
    }
};
constexpr StopBytes kStops;

bool blank_or_delimiter(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '*' || c == '_' || c == '~' ||
           c == '`' || c == '$';
}

// The run of backslashes before p, from `beg` on, has odd length.
bool escaped_at(const char* t, uint32_t beg, uint32_t p) {
    uint32_t run = 0;
    while (p > beg + run && t[p - run - 1] == '\\') run++;
    return run % 2 == 1;
}

struct Scanner {
    const char* t;
    uint32_t beg;
    uint32_t end;
    uint32_t flags;
    HealScan* s;
    ParserContext* tags;  // the text for the tag recogniser, set up at its first use
    bool tags_ready;
    uint32_t next_gt;  // the first ">" at or after the last "<" asked about; HEAL_NONE: none
    bool no_close[4];  // no comment, CDATA, instruction or declaration closer ahead
};

void push(HealScan* s, const HealOpener& o) {
    if (s->depth == HEAL_MAX_OPENERS) {
        // The outermost run is forgotten; closing the rest would be a guess.
        memmove(s->openers, s->openers + 1, (HEAL_MAX_OPENERS - 1) * sizeof(HealOpener));
        s->depth--;
        s->overflow = 1;
    }
    s->openers[s->depth++] = o;
}

// A pair where either run can both open and close must not have lengths
// summing to a multiple of 3, unless both lengths are.
bool admissible(const HealOpener& o, uint32_t mod, bool dual) {
    if (!(o.dual || dual)) return true;
    return (o.mod + mod) % 3 != 0 || (o.mod == 0 && mod == 0);
}

// A "*" or "_" run at [i, e).
void emphasis_run(Scanner* sc, uint32_t i, uint32_t e) {
    HealScan* s = sc->s;
    char c = sc->t[i];
    int left = class_before(sc->t, sc->beg, i);
    int right = class_after(sc->t, e, sc->end);
    if (c == '_' && left == 2 && right == 2) return;
    bool can_close = left != 0 && left >= right;
    bool can_open = right != 0 && right >= left;
    bool dual = can_close && can_open;
    uint32_t mod = (e - i) % 3;
    uint32_t run = e - i;
    while (can_close && run > 0) {
        uint32_t k = s->depth;
        while (k > 0 && !(s->openers[k - 1].ch == c && admissible(s->openers[k - 1], mod, dual)))
            k--;
        if (k == 0) break;
        HealOpener* o = &s->openers[k - 1];
        uint32_t used = o->run < run ? o->run : run;
        o->run -= used;
        run -= used;
        s->closed_at = i;
        // Runs opened between the two can no longer be closed.
        s->depth = o->run == 0 ? k - 1 : k;
    }
    if (can_open && run > 0)
        push(s, HealOpener{.pos = e - run,
                           .run = run,
                           .ch = uint8_t(c),
                           .mod = uint8_t(mod),
                           .dual = uint8_t(dual),
                           .tildes = 0,
                           .intraword = uint8_t(left == 2 && right == 2)});
}

// A "~" or "$" run at [i, e): one or two bytes, opening after a non-word
// byte and closing before one; a closer takes the nearest opener of its length.
void boundary_run(Scanner* sc, uint32_t i, uint32_t e) {
    HealScan* s = sc->s;
    if (e - i > 2) return;
    char c = sc->t[i];
    bool can_open = class_before(sc->t, sc->beg, i) < 2;
    bool can_close = class_after(sc->t, e, sc->end) < 2;
    if (can_close) {
        uint32_t k = s->depth;
        while (k > 0 && !(s->openers[k - 1].ch == c && s->openers[k - 1].tildes == e - i)) k--;
        if (k > 0) {
            s->depth = k - 1;
            s->closed_at = i;
            return;
        }
    }
    if (can_open)
        push(s, HealOpener{.pos = i,
                           .run = e - i,
                           .ch = uint8_t(c),
                           .mod = 0,
                           .dual = 0,
                           .tildes = uint8_t(e - i),
                           .intraword = 0});
}

// The end of the closing run of exactly `run` backticks after offset i, or
// HEAL_NONE.
uint32_t code_span_end(const char* t, uint32_t i, uint32_t end, uint32_t run) {
    while (i < end) {
        const void* hit = memchr(t + i, '`', end - i);
        if (!hit) return HEAL_NONE;
        uint32_t p = uint32_t(static_cast<const char*>(hit) - t);
        uint32_t q = p;
        while (q < end && t[q] == '`') q++;
        if (q - p == run) return q;
        i = q;
    }
    return HEAL_NONE;
}

// The offset after the first `close` (of `size` bytes) in t[from, end), or
// HEAL_NONE. A search that failed is remembered in *none: a later one,
// starting further on, would fail too, so each kind is searched to the end
// at most once.
uint32_t after_closer(const char* t, uint32_t from, uint32_t end, const char* close, uint32_t size,
                      bool* none) {
    if (*none) return HEAL_NONE;
    for (uint32_t q = from; q + size <= end; q++)
        if (memcmp(t + q, close, size) == 0) return q + size;
    *none = true;
    return HEAL_NONE;
}

// Tags longer than this are read as text: it bounds the work per "<".
constexpr uint32_t MAX_TAG = 1024;

// An autolink, or with `html` a complete raw HTML construct, at "<" i: the
// offset after its end, or HEAL_NONE. Tags are read by the parser's own
// recogniser (on one line); comments, processing instructions,
// declarations and CDATA run to their closers.
uint32_t angle_end(Scanner* sc, uint32_t i, bool html) {
    const char* t = sc->t;
    uint32_t end = sc->end;
    uint32_t p = i + 1;
    if (p >= end) return HEAL_NONE;
    unsigned char c = static_cast<unsigned char>(t[p]);
    if (html) {
        if (end - p >= 3 && memcmp(t + p, "!--", 3) == 0)
            return after_closer(t, p + 3, end, "-->", 3, &sc->no_close[0]);
        if (end - p >= 8 && memcmp(t + p, "![CDATA[", 8) == 0)
            return after_closer(t, p + 8, end, "]]>", 3, &sc->no_close[1]);
        if (c == '?') return after_closer(t, p + 1, end, "?>", 2, &sc->no_close[2]);
        if (c == '!' && p + 1 < end && is_ascii_alpha(static_cast<unsigned char>(t[p + 1])))
            return after_closer(t, p + 1, end, ">", 1, &sc->no_close[3]);
        if (is_ascii_alpha(c) || c == '/') {
            // The tag ends at the first ">" after it (one inside a quoted
            // value makes it text here), so the recogniser reads no further.
            if (sc->next_gt != HEAL_NONE && sc->next_gt < p) {
                const void* gt = memchr(t + p, '>', end - p);
                sc->next_gt = gt ? uint32_t(static_cast<const char*>(gt) - t) : HEAL_NONE;
            }
            uint32_t gt = sc->next_gt;
            if (gt != HEAL_NONE && gt - i < MAX_TAG) {
                if (!sc->tags_ready) {
                    *sc->tags = ParserContext{};
                    sc->tags->text = t;
                    sc->tags_ready = true;
                }
                sc->tags->size = gt + 1;
                uint32_t after;
                if (match_html_tag(sc->tags, nullptr, 0, 0, i, gt + 1, &after)) return after;
            }
        }
    }
    // An autolink: a scheme of 2 to 32 bytes and ":", or an address with
    // "@", then no blank, "<" or ">" up to its ">".
    bool scheme = is_ascii_alpha(c);
    uint32_t q = p;
    while (q < end && q - p < 33 &&
           (is_ascii_alnum(static_cast<unsigned char>(t[q])) || t[q] == '+' || t[q] == '.' ||
            t[q] == '-'))
        q++;
    scheme = scheme && q < end && t[q] == ':' && q - p >= 2 && q - p <= 32;
    bool marked = scheme;
    for (q = p; q < end; q++) {
        char b = t[q];
        if (b == '>') return marked && q > p ? q + 1 : HEAL_NONE;
        if (b == '<' || b == ' ' || b == '\t' || b == '\n' || b == '\r') return HEAL_NONE;
        if (b == '@') marked = true;
    }
    return HEAL_NONE;
}

// Offset i lies in a bare URL the parser links: in the word before i (no
// blank, "<" or ">", after `from`) "http://", "https://" or "www." starts
// a word of its own (no letter before a scheme; the line start, a blank or
// one of "*_~(" before "www."), then a run of domain bytes (letters, digits,
// "-", "_", "." and non-ASCII bytes) with no "_" in its last two labels, and
// i comes after it. The link goes on past i (a backtick is never left off
// its end), so the whole run is its domain, a final "." or "_" included. A
// URL's host starts with a letter, a digit or a non-ASCII byte; after
// "www." the run may be empty or punctuation alone ("www.`x`" is one link).
// Only the last 64 bytes are looked at, which keeps a scan asking at every
// backtick linear.
bool in_bare_link(const char* t, uint32_t from, uint32_t i) {
    uint32_t w = i;
    while (w > from && i - w < 64) {
        char b = t[w - 1];
        if (b == ' ' || b == '\t' || b == '\n' || b == '\r' || b == '<' || b == '>') break;
        w--;
    }
    for (uint32_t k = w; k < i; k++) {
        uint32_t size = 0;
        bool www = false;
        if (i - k > 7 && memcmp(t + k, "http://", 7) == 0) size = 7;
        if (i - k > 8 && memcmp(t + k, "https://", 8) == 0) size = 8;
        if (i - k >= 4 && memcmp(t + k, "www.", 4) == 0) size = 4, www = true;
        if (!size) continue;
        char before = k > 0 ? t[k - 1] : ' ';
        bool starts =
            www ? k == w || before == '*' || before == '_' || before == '~' || before == '('
                : k == 0 || !is_ascii_alpha(static_cast<unsigned char>(before));
        if (!starts) continue;
        uint32_t d = k + size;
        const unsigned char* u = reinterpret_cast<const unsigned char*>(t);
        auto word_byte = [u](uint32_t q) { return is_ascii_alnum(u[q]) || u[q] >= 0x80; };
        if (!www && !word_byte(d)) continue;
        uint32_t e = d;
        while (e < i && (word_byte(e) || t[e] == '-' || t[e] == '_' || t[e] == '.')) e++;
        uint32_t labels = 0;
        bool underscore = false;
        for (uint32_t q = e; q > d && labels < 2; q--) {
            underscore = underscore || t[q - 1] == '_';
            labels += t[q - 1] == '.';
        }
        if (!underscore) return true;
    }
    return false;
}

}  // namespace

void heal_scan(const char* t, uint32_t beg, uint32_t end, uint32_t parse_flags, HealScan* s) {
    *s = HealScan{};
    s->code_pos = s->code_run = HEAL_NONE;
    s->dest_open = s->closed_at = HEAL_NONE;
    s->verbatim_end = beg;
    ParserContext tags;
    Scanner sc = {t, beg, end, parse_flags, s, &tags, false, 0, {}};
    const bool strike = parse_flags & PARSE_STRIKETHROUGH;
    const bool math = parse_flags & PARSE_MATH;
    const bool html = !(parse_flags & PARSE_NO_HTML_SPANS);
    const bool bare_links =
        parse_flags & (PARSE_PERMISSIVE_URL_AUTOLINKS | PARSE_PERMISSIVE_WWW_AUTOLINKS);
    uint32_t depth = 0;       // "[" not yet closed
    uint64_t no_closer = 0;   // bit k: no run of k backticks lies ahead
    uint32_t feed_stop = 0;   // a "\n" with no ")" between it and the last "](" searched
    uint32_t link_end = beg;  // after the last backtick run found inside a bare link
    uint32_t i = beg;
    while (i < end) {
        unsigned char c = static_cast<unsigned char>(t[i]);
        if (!kStops.stop[c]) {
            i++;
            continue;
        }
        if (c == '\\') {
            i += i + 1 < end && is_ascii_punct(static_cast<unsigned char>(t[i + 1])) ? 2 : 1;
            continue;
        }
        uint32_t e = i + 1;
        if (c == '`' || c == '*' || c == '_' || c == '~' || c == '$')
            while (e < end && t[e] == char(c)) e++;
        // No link starts inside a bracket that is still open.
        if (c == '`' && bare_links && depth == 0 && in_bare_link(t, s->verbatim_end, i)) {
            i = link_end = e;  // part of a bare URL the parser links
            continue;
        }
        if (c == '`') {
            uint32_t run = e - i;
            // A run length with no closer ahead has none further on either.
            bool known = run < 64 && (no_closer >> run & 1);
            uint32_t after = known ? HEAL_NONE : code_span_end(t, e, end, run);
            if (after == HEAL_NONE && run < 64) no_closer |= uint64_t(1) << run;
            if (after == HEAL_NONE && i > beg && t[i - 1] == '`') {
                // The rest of a run whose first backtick is escaped ("\```")
                // is typed as text far more often than as a code span.
                i = e;
                continue;
            }
            if (after == HEAL_NONE) {
                // A code span is being typed: the rest is its content.
                s->code_pos = i;
                s->code_run = e - i;
                break;
            }
            i = s->verbatim_end = after;
            continue;
        }
        if (c == '*' || c == '_') {
            emphasis_run(&sc, i, e);
        } else if ((c == '~' && strike) || (c == '$' && math)) {
            boundary_run(&sc, i, e);
        } else if (c == '<') {
            uint32_t after = angle_end(&sc, i, html);
            if (after != HEAL_NONE) {
                i = s->verbatim_end = after;
                continue;
            }
        } else if (c == '[') {
            if (s->bracket_count < HEAL_MAX_BRACKETS) s->brackets[s->bracket_count] = i;
            s->bracket_count++;
            depth++;
        } else if (c == ']') {
            s->bracket_count = 0;
            bool link = depth > 0;  // a "](" with no "[" before it is text
            if (link) depth--;
            if (link && e < end && t[e] == '(') {
                uint32_t p = e + 1;
                // A line feed an earlier search stopped at, with no ")"
                // before it, stops this one too.
                if (p < feed_stop)
                    p = feed_stop;
                else
                    while (p < end && t[p] != ')' && t[p] != '\n') p++;
                if (p < end && t[p] == '\n') feed_stop = p;
                if (p == end) {
                    // The destination is still arriving.
                    s->dest_open = e;
                    break;
                }
                if (t[p] == ')') {
                    i = s->verbatim_end = p + 1;
                    continue;
                }
            }
        }
        i = e;
    }
    // Closers go after the content, never into a span that ended there nor
    // into a bare link before its backticks (which would change its domain).
    uint32_t floor = s->verbatim_end > beg ? s->verbatim_end : beg;
    if (link_end > floor) floor = link_end;
    // An escaped delimiter is content.
    uint32_t last = end;
    while (last > floor && blank_or_delimiter(static_cast<unsigned char>(t[last - 1])) &&
           !(t[last - 1] != ' ' && t[last - 1] != '\t' && escaped_at(t, floor, last - 1)))
        last--;
    // Nor does a closer split a run of the escaped byte's kind ("\``").
    if (last > floor && last < end && t[last] == t[last - 1] && escaped_at(t, floor, last - 1))
        while (last < end && t[last] == t[last - 1]) last++;
    s->content_end = last;
}
