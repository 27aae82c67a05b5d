// The text of raw HTML blocks for the renderers that lay out lines at a
// width: what lies outside tags and comments, laid out as a paragraph (line
// ends become spaces), as inline HTML shows its text between dropped tags.
#pragma once

#include <cstdint>

#include "render/common/escape.h"
#include "render/common/layout.h"

struct HtmlText {
    int tag;      // inside a tag (1), a comment (2) or neither (0), across texts
    int started;  // visible text has started the paragraph
};

// Feeds one text of an HTML block. `start` runs once, before the first
// visible character (it starts the paragraph and its style).
void layout_html_text(Layout* l, HtmlText* h, const char* text, uint32_t size, EscapeFn escape,
                      void (*start)(void* owner), void* owner);
