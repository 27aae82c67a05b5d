// HTML blocks: the seven start conditions and their end conditions, the
// block-level tag names, and the open/closing tag recogniser that inline
// raw HTML shares.
#include "parser/block/html_blocks.h"

#include <cstring>

#include "parser/chars.h"

namespace {

struct TagName {
    const char* name;
    uint8_t size;
};

#define TAG(s) \
    { s, sizeof(s) - 1 }
// Block-level tag names, lower case, sorted: each first letter's names form
// one contiguous group, tried in this order.
constexpr TagName BLOCK_TAGS[] = {
    TAG("address"),    TAG("article"),  TAG("aside"),   TAG("base"),     TAG("basefont"),
    TAG("blockquote"), TAG("body"),     TAG("caption"), TAG("center"),   TAG("col"),
    TAG("colgroup"),   TAG("dd"),       TAG("details"), TAG("dialog"),   TAG("dir"),
    TAG("div"),        TAG("dl"),       TAG("dt"),      TAG("fieldset"), TAG("figcaption"),
    TAG("figure"),     TAG("footer"),   TAG("form"),    TAG("frame"),    TAG("frameset"),
    TAG("h1"),         TAG("h2"),       TAG("h3"),      TAG("h4"),       TAG("h5"),
    TAG("h6"),         TAG("head"),     TAG("header"),  TAG("hr"),       TAG("html"),
    TAG("iframe"),     TAG("legend"),   TAG("li"),      TAG("link"),     TAG("main"),
    TAG("menu"),       TAG("menuitem"), TAG("nav"),     TAG("noframes"), TAG("ol"),
    TAG("optgroup"),   TAG("option"),   TAG("p"),       TAG("param"),    TAG("search"),
    TAG("section"),    TAG("summary"),  TAG("table"),   TAG("tbody"),    TAG("td"),
    TAG("tfoot"),      TAG("th"),       TAG("thead"),   TAG("title"),    TAG("tr"),
    TAG("track"),      TAG("ul"),
};
constexpr TagName RAW_TEXT_TAGS[] = {TAG("pre"), TAG("script"), TAG("style"), TAG("textarea")};
#undef TAG

constexpr uint32_t BLOCK_TAG_COUNT = sizeof BLOCK_TAGS / sizeof BLOCK_TAGS[0];
static_assert(BLOCK_TAG_COUNT == 62);

constexpr bool tags_sorted() {
    for (uint32_t i = 1; i < BLOCK_TAG_COUNT; i++) {
        const char* a = BLOCK_TAGS[i - 1].name;
        const char* b = BLOCK_TAGS[i].name;
        while (*a && *a == *b) a++, b++;
        if (static_cast<unsigned char>(*a) >= static_cast<unsigned char>(*b)) return false;
    }
    return true;
}
static_assert(tags_sorted());

struct TagGroups {
    uint8_t first[27];  // group of letter L: BLOCK_TAGS[first[L]] up to BLOCK_TAGS[first[L + 1]]
};

constexpr TagGroups make_groups() {
    TagGroups g{};
    uint32_t i = 0;
    for (uint32_t letter = 0; letter < 26; letter++) {
        g.first[letter] = uint8_t(i);
        while (i < BLOCK_TAG_COUNT && BLOCK_TAGS[i].name[0] == char('a' + letter)) i++;
    }
    g.first[26] = uint8_t(i);
    return g;
}
constexpr TagGroups TAG_GROUPS = make_groups();
static_assert(TAG_GROUPS.first[26] == BLOCK_TAG_COUNT);

unsigned char lower(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

// Whether the document has `name` (lower case) at `off`, ASCII case-insensitive.
bool has_name(const ParserContext* ctx, uint32_t off, const TagName& t) {
    if (uint64_t(off) + t.size > ctx->size) return false;
    for (uint32_t i = 0; i < t.size; i++)
        if (lower(static_cast<unsigned char>(ctx->text[off + i])) !=
            static_cast<unsigned char>(t.name[i]))
            return false;
    return true;
}

bool has_bytes(const ParserContext* ctx, uint32_t off, const char* s, uint32_t n) {
    return uint64_t(off) + n <= ctx->size && memcmp(ctx->text + off, s, n) == 0;
}

uint32_t line_end(const ParserContext* ctx, uint32_t off) {
    while (off < ctx->size && ctx->text[off] != '\r' && ctx->text[off] != '\n') off++;
    return off;
}

// Type 6: a block tag name at `off`, followed by the end of the document, a
// space, tab, line break, ">" or "/>".
bool block_tag_at(const ParserContext* ctx, uint32_t off) {
    if (off >= ctx->size || !is_ascii_alpha(static_cast<unsigned char>(ctx->text[off])))
        return false;
    uint32_t letter = lower(static_cast<unsigned char>(ctx->text[off])) - 'a';
    for (uint32_t i = TAG_GROUPS.first[letter]; i < TAG_GROUPS.first[letter + 1]; i++) {
        if (!has_name(ctx, off, BLOCK_TAGS[i])) continue;
        uint32_t p = off + BLOCK_TAGS[i].size;
        if (p >= ctx->size) return true;
        char c = ctx->text[p];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>') return true;
        if (c == '/' && p + 1 < ctx->size && ctx->text[p + 1] == '>') return true;
    }
    return false;
}

// Offset after the first occurrence of `s` in [off, end), or 0 when absent.
uint32_t find_after(const ParserContext* ctx, uint32_t off, uint32_t end, const char* s,
                    uint32_t n) {
    while (off + n <= end) {
        const void* hit = memchr(ctx->text + off, s[0], end - off - n + 1);
        if (!hit) return 0;
        off = uint32_t(static_cast<const char*>(hit) - ctx->text);
        if (memcmp(ctx->text + off, s, n) == 0) return off + n;
        off++;
    }
    return 0;
}

// Open-tag states: after the name or a value, after whitespace, after an
// attribute name, after "=", and inside an unquoted value.
enum TagState { TS_AFTER_VALUE, TS_AFTER_SPACE, TS_AFTER_ATTR, TS_AFTER_EQUALS, TS_UNQUOTED };

bool is_forbidden_unquoted(unsigned char c) {
    return c == '"' || c == '\'' || c == '=' || c == '<' || c == '>' || c == '`' || c == '\r';
}

bool is_attr_start(unsigned char c) {
    return is_ascii_alpha(c) || c == '_' || c == ':';
}
bool is_attr_char(unsigned char c) {
    return is_ascii_alpha(c) || is_ascii_digit(c) || c == '_' || c == '.' || c == ':' || c == '-';
}

// Reading position of the tag recogniser over a block's lines, or over one
// document line when no lines are given.
struct TagCursor {
    const ParserContext* ctx;
    const BlockLine* lines;
    uint32_t line_count;
    uint32_t line;
    uint32_t pos;
    uint32_t end;  // end of the current line
};

// Moves to the next line's start; false without lines or after the last.
bool next_line(TagCursor* c) {
    if (!c->lines || c->line + 1 >= c->line_count) return false;
    c->line++;
    c->pos = c->lines[c->line].beg;
    c->end = c->lines[c->line].end;
    return true;
}

}  // namespace

int html_block_start(ParserContext* ctx, uint32_t off) {
    const char* t = ctx->text;
    if (off >= ctx->size || t[off] != '<') return 0;
    for (const TagName& raw : RAW_TEXT_TAGS)
        if (has_name(ctx, off + 1, raw)) return 1;
    if (has_bytes(ctx, off, "<!--", 4)) return 2;
    if (has_bytes(ctx, off, "<?", 2)) return 3;
    if (has_bytes(ctx, off, "<!", 2) && off + 2 < ctx->size &&
        is_ascii_alpha(static_cast<unsigned char>(t[off + 2])))
        return 4;
    if (has_bytes(ctx, off, "<![CDATA[", 9)) return 5;
    uint32_t name = off + 1 < ctx->size && t[off + 1] == '/' ? off + 2 : off + 1;
    if (block_tag_at(ctx, name)) return 6;
    if (name == off + 2) {
        // A closing raw-text tag ("</pre>") starts no block of its own.
        for (const TagName& raw : RAW_TEXT_TAGS) {
            uint32_t p = name + raw.size;
            if (has_name(ctx, name, raw) &&
                (p >= ctx->size ||
                 !(is_ascii_alpha(static_cast<unsigned char>(t[p])) ||
                   is_ascii_digit(static_cast<unsigned char>(t[p])) || t[p] == '-')))
                return 0;
        }
    }
    uint32_t after;
    if (match_html_tag(ctx, nullptr, 0, 0, off, ctx->size, &after)) {
        while (after < ctx->size && is_ascii_blank(static_cast<unsigned char>(t[after]))) after++;
        if (after >= ctx->size || t[after] == '\r' || t[after] == '\n') return 7;
    }
    return 0;
}

int html_block_end(ParserContext* ctx, int type, uint32_t off, uint32_t* stop) {
    uint32_t end = line_end(ctx, off);
    uint32_t hit = 0;
    switch (type) {
        case 1:
            for (uint32_t p = off; p + 2 < end && !hit; p++) {
                if (ctx->text[p] != '<' || ctx->text[p + 1] != '/') continue;
                for (const TagName& raw : RAW_TEXT_TAGS) {
                    uint32_t close = p + 2 + raw.size;
                    if (close < end && ctx->text[close] == '>' && has_name(ctx, p + 2, raw)) {
                        hit = close + 1;
                        break;
                    }
                }
            }
            break;
        case 2:
            hit = find_after(ctx, off, end, "-->", 3);
            break;
        case 3:
            hit = find_after(ctx, off, end, "?>", 2);
            break;
        case 4:
            hit = find_after(ctx, off, end, ">", 1);
            break;
        case 5:
            hit = find_after(ctx, off, end, "]]>", 3);
            break;
        case 6:
        case 7:
            *stop = off;
            return off >= ctx->size || ctx->text[off] == '\r' || ctx->text[off] == '\n' ? type : 0;
        default:
            break;
    }
    *stop = hit ? hit : end;
    return hit ? type : 0;
}

bool match_html_tag(ParserContext* ctx, const BlockLine* lines, uint32_t line_count, uint32_t line,
                    uint32_t off, uint32_t limit, uint32_t* after) {
    const char* t = ctx->text;
    TagCursor c = {ctx, line_count ? lines : nullptr, line_count, line, off, 0};
    c.end = c.lines ? lines[line].end : line_end(ctx, off);
    if (c.end > ctx->size) c.end = ctx->size;
    if (c.pos >= c.end || t[c.pos] != '<') return false;
    c.pos++;
    bool closing = c.pos < c.end && t[c.pos] == '/';
    if (closing) c.pos++;
    if (c.pos >= c.end || !is_ascii_alpha(static_cast<unsigned char>(t[c.pos]))) return false;
    while (c.pos < c.end &&
           (is_ascii_alpha(static_cast<unsigned char>(t[c.pos])) ||
            is_ascii_digit(static_cast<unsigned char>(t[c.pos])) || t[c.pos] == '-'))
        c.pos++;

    if (closing) {
        for (;;) {
            if (c.pos >= c.end) {
                if (!next_line(&c)) return false;
                continue;
            }
            if (!is_ascii_blank(static_cast<unsigned char>(t[c.pos]))) break;
            c.pos++;
        }
        if (t[c.pos] != '>' || c.pos >= limit) return false;
        *after = c.pos + 1;
        return true;
    }

    TagState state = TS_AFTER_VALUE;
    for (;;) {
        if (c.pos >= c.end) {  // a line break acts as whitespace
            if (!next_line(&c)) return false;
            if (state == TS_AFTER_VALUE || state == TS_UNQUOTED) state = TS_AFTER_SPACE;
            continue;
        }
        unsigned char ch = static_cast<unsigned char>(t[c.pos]);
        if (state == TS_UNQUOTED) {
            if (is_ascii_blank(ch) || is_forbidden_unquoted(ch))
                state = TS_AFTER_VALUE;  // read this byte again
            else
                c.pos++;
            continue;
        }
        if (is_ascii_blank(ch)) {
            if (state == TS_AFTER_VALUE) state = TS_AFTER_SPACE;
            c.pos++;
            continue;
        }
        if (state != TS_AFTER_EQUALS) {
            uint32_t close = 0;
            if (ch == '>')
                close = c.pos;
            else if (ch == '/' && c.pos + 1 < c.end && t[c.pos + 1] == '>')
                close = c.pos + 1;
            if (close) {
                if (close >= limit) return false;
                *after = close + 1;
                return true;
            }
        }
        if ((state == TS_AFTER_SPACE || state == TS_AFTER_ATTR) && is_attr_start(ch)) {
            while (c.pos < c.end && is_attr_char(static_cast<unsigned char>(t[c.pos]))) c.pos++;
            state = TS_AFTER_ATTR;
            continue;
        }
        if (state == TS_AFTER_ATTR && ch == '=') {
            state = TS_AFTER_EQUALS;
            c.pos++;
            continue;
        }
        if (state != TS_AFTER_EQUALS) return false;
        if (ch == '\'' || ch == '"') {
            // Quoted value: runs to the same quote, over line breaks too.
            c.pos++;
            for (;;) {
                if (c.pos >= c.end) {
                    if (!next_line(&c)) return false;
                    continue;
                }
                const void* q = memchr(t + c.pos, ch, c.end - c.pos);
                if (q) {
                    c.pos = uint32_t(static_cast<const char*>(q) - t) + 1;
                    break;
                }
                c.pos = c.end;
            }
            state = TS_AFTER_VALUE;
            continue;
        }
        if (is_forbidden_unquoted(ch)) return false;
        state = TS_UNQUOTED;
        c.pos++;
    }
}
