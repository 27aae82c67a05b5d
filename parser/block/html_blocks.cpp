// HTML blocks: the seven start conditions, their end conditions and the
// block-level tag names.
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

// HTML_START_BLOCK_TAG: a block tag name at `off`, followed by the end of the document, a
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
// The search is for the last byte, ">" in every terminator: lines inside
// comments are full of "-" but seldom hold ">".
uint32_t find_after(const ParserContext* ctx, uint32_t off, uint32_t end, const char* s,
                    uint32_t n) {
    const char* t = ctx->text;
    for (uint32_t last = off + n - 1; last < end; last++) {
        last = find_byte(t, last, end, ctx->size, s[n - 1]);
        if (last == end) return 0;
        if (memcmp(t + last + 1 - n, s, n) == 0) return last + 1;
    }
    return 0;
}

// Whether one of RAW_TEXT_TAGS is the whole tag name at `off`.
bool raw_text_name_at(const ParserContext* ctx, uint32_t off) {
    const char* t = ctx->text;
    for (const TagName& raw : RAW_TEXT_TAGS) {
        uint32_t p = off + raw.size;
        if (has_name(ctx, off, raw) &&
            (p >= ctx->size || !(is_ascii_alpha(static_cast<unsigned char>(t[p])) ||
                                 is_ascii_digit(static_cast<unsigned char>(t[p])) || t[p] == '-')))
            return true;
    }
    return false;
}

}  // namespace

int html_block_start(ParserContext* ctx, uint32_t off) {
    const char* t = ctx->text;
    if (off >= ctx->size || t[off] != '<') return HTML_START_NONE;
    for (const TagName& raw : RAW_TEXT_TAGS) {
        // The name ends at a space, tab, ">" or the line end ("<prea" is no start).
        uint32_t p = off + 1 + raw.size;
        if (has_name(ctx, off + 1, raw) && (p >= ctx->size || t[p] == ' ' || t[p] == '\t' ||
                                            t[p] == '>' || t[p] == '\r' || t[p] == '\n'))
            return HTML_START_RAW_TEXT;
    }
    if (has_bytes(ctx, off, "<!--", 4)) return HTML_START_COMMENT;
    if (has_bytes(ctx, off, "<?", 2)) return HTML_START_PROCESSING;
    if (has_bytes(ctx, off, "<!", 2) && off + 2 < ctx->size &&
        is_ascii_alpha(static_cast<unsigned char>(t[off + 2])))
        return HTML_START_DECLARATION;
    if (has_bytes(ctx, off, "<![CDATA[", 9)) return HTML_START_CDATA;
    uint32_t name = off + 1 < ctx->size && t[off + 1] == '/' ? off + 2 : off + 1;
    if (block_tag_at(ctx, name)) return HTML_START_BLOCK_TAG;
    // A complete closing tag of any name, "</pre>" included, is HTML_START_ANY_TAG;
    // an open tag is, unless it has a raw-text name ("<pre/>").
    if (name == off + 1 && raw_text_name_at(ctx, name)) return HTML_START_NONE;
    uint32_t after;
    if (match_html_tag(ctx, nullptr, 0, 0, off, ctx->size, &after)) {
        while (after < ctx->size && is_ascii_blank(static_cast<unsigned char>(t[after]))) after++;
        if (after >= ctx->size || t[after] == '\r' || t[after] == '\n') return HTML_START_ANY_TAG;
    }
    return HTML_START_NONE;
}

int html_block_end(ParserContext* ctx, int type, uint32_t off, uint32_t end, uint32_t* stop) {
    uint32_t hit = 0;
    switch (type) {
        case HTML_START_RAW_TEXT:
            for (uint32_t p = find_byte(ctx->text, off, end, ctx->size, '<'); p + 2 < end && !hit;
                 p = find_byte(ctx->text, p + 1, end, ctx->size, '<')) {
                if (ctx->text[p + 1] != '/') continue;
                for (const TagName& raw : RAW_TEXT_TAGS) {
                    uint32_t close = p + 2 + raw.size;
                    if (close < end && ctx->text[close] == '>' && has_name(ctx, p + 2, raw)) {
                        hit = close + 1;
                        break;
                    }
                }
            }
            break;
        case HTML_START_COMMENT:
            hit = find_after(ctx, off, end, "-->", 3);
            break;
        case HTML_START_PROCESSING:
            hit = find_after(ctx, off, end, "?>", 2);
            break;
        case HTML_START_DECLARATION:
            hit = find_after(ctx, off, end, ">", 1);
            break;
        case HTML_START_CDATA:
            hit = find_after(ctx, off, end, "]]>", 3);
            break;
        case HTML_START_BLOCK_TAG:
        case HTML_START_ANY_TAG:
            *stop = off;
            return off >= ctx->size || ctx->text[off] == '\r' || ctx->text[off] == '\n' ? type : 0;
        default:
            break;
    }
    *stop = hit ? hit : end;
    return hit ? type : 0;
}
