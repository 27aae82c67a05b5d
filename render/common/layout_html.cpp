// Text of raw HTML blocks: tags and comments skipped, the rest laid out.
#include "render/common/layout_html.h"

#include <cstring>

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// Writes text[from, to), outside any tag, as paragraph text.
void visible(Layout* l, HtmlText* h, const char* text, uint32_t from, uint32_t to, EscapeFn escape,
             void (*start)(void*), void* owner) {
    if (!h->started) {
        while (from < to && is_blank(text[from])) from++;
        if (from == to) return;
        start(owner);
        h->started = 1;
    }
    for (uint32_t i = from; i < to;) {
        const void* nl = memchr(text + i, '\n', to - i);
        uint32_t j = nl ? uint32_t(static_cast<const char*>(nl) - text) : to;
        layout_text(l, text + i, j - i, escape);
        if (j < to) layout_soft_break(l);
        i = j + 1;
    }
}

}  // namespace

void layout_html_text(Layout* l, HtmlText* h, const char* text, uint32_t size, EscapeFn escape,
                      void (*start)(void* owner), void* owner) {
    uint32_t i = 0;
    while (i < size) {
        if (h->tag == 0) {
            // Visible text up to the next tag.
            const void* lt = memchr(text + i, '<', size - i);
            uint32_t end = lt ? uint32_t(static_cast<const char*>(lt) - text) : size;
            visible(l, h, text, i, end, escape, start, owner);
            if (end == size) return;
            h->tag = size - end >= 4 && !memcmp(text + end, "<!--", 4) ? 2 : 1;
            i = end + (h->tag == 2 ? 4 : 1);
            continue;
        }
        // A tag ends at ">", a comment at "-->".
        const void* gt = memchr(text + i, '>', size - i);
        if (!gt) return;
        uint32_t end = uint32_t(static_cast<const char*>(gt) - text);
        if (h->tag == 1 || (end >= 2 && text[end - 1] == '-' && text[end - 2] == '-')) h->tag = 0;
        i = end + 1;
    }
}
