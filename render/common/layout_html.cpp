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
        uint32_t j = i;
        while (j < to && text[j] != '\n') j++;
        layout_text(l, text + i, j - i, escape);
        if (j < to) layout_soft_break(l);
        i = j + 1;
    }
}

}  // namespace

void layout_html_text(Layout* l, HtmlText* h, const char* text, uint32_t size, EscapeFn escape,
                      void (*start)(void* owner), void* owner) {
    uint32_t run = 0;
    for (uint32_t i = 0; i < size; i++) {
        char c = text[i];
        if (h->tag == 2) {
            if (c == '>' && i >= 2 && text[i - 1] == '-' && text[i - 2] == '-') h->tag = 0;
            run = i + 1;
        } else if (h->tag == 1) {
            if (c == '>') h->tag = 0;
            run = i + 1;
        } else if (c == '<') {
            visible(l, h, text, run, i, escape, start, owner);
            h->tag = size - i >= 4 && !memcmp(text + i, "<!--", 4) ? 2 : 1;
            run = i + 1;
        }
    }
    if (!h->tag && run < size) visible(l, h, text, run, size, escape, start, owner);
}
