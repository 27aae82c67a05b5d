// The tag filter: the "<" of a few dangerous tags in raw HTML becomes "&lt;".
#include "parser/tag_filter.h"

#include <cstring>

#include "parser/chars.h"

// Whether a filtered tag name starts at p (after "<" or "</") and ends
// there: a blank, a line end, ">", "/>" or the end of the text follows it.
static bool filtered_tag_at(const char* p, const char* end) {
    struct Name {
        const char* text;
        size_t size;
    };
    static constexpr Name names[] = {{"title", 5},    {"textarea", 8}, {"style", 5},
                                     {"xmp", 3},      {"iframe", 6},   {"noembed", 7},
                                     {"noframes", 8}, {"script", 6},   {"plaintext", 9}};
    // Most tags are refused by their first letter.
    if (p == end) return false;
    char first = char(*p | 0x20);
    if (first != 't' && first != 's' && first != 'x' && first != 'i' && first != 'n' &&
        first != 'p')
        return false;
    for (const Name& nm : names) {
        const char* name = nm.text;
        size_t n = nm.size;
        if (name[0] != first) continue;
        if (size_t(end - p) < n) continue;
        size_t k = 0;
        while (k < n && (p[k] | 0x20) == name[k]) k++;
        if (k < n) continue;
        const char* q = p + n;
        if (q == end) return true;
        unsigned char c = static_cast<unsigned char>(*q);
        if (is_ascii_blank(c) || c == '\n' || c == '\r' || c == '>') return true;
        return c == '/' && q + 1 < end && q[1] == '>';
    }
    return false;
}

int emit_filtered_html(ParserContext* ctx, const char* text, uint32_t size) {
    const char* p = text;
    const char* end = text + size;
    const char* run = text;
    while (p < end) {
        const char* lt = static_cast<const char*>(memchr(p, '<', size_t(end - p)));
        if (!lt) break;
        const char* name = lt + 1;
        if (name < end && *name == '/') name++;
        p = lt + 1;
        if (!filtered_tag_at(name, end)) continue;
        int rc;
        if (lt > run && (rc = ctx_text(ctx, TEXT_HTML, run, uint32_t(lt - run))) != 0) return rc;
        if ((rc = ctx_text(ctx, TEXT_HTML, "&lt;", 4)) != 0) return rc;
        run = lt + 1;
    }
    return run < end ? ctx_text(ctx, TEXT_HTML, run, uint32_t(end - run)) : 0;
}
