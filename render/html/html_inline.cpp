// HTML renderer span and text callbacks: inline tags, image alt-text mode,
// entities and the diversion of front matter text.
#include "render/common/attrs.h"
#include "render/common/escape.h"
#include "render/html/html.h"
#include "render/html/html_internal.h"

namespace {

const char REPLACEMENT[] = "\xEF\xBF\xBD";  // U+FFFD

const LinkDetail* link_detail(const void* detail) {
    static constexpr LinkDetail zero = {};
    return detail ? static_cast<const LinkDetail*>(detail) : &zero;
}

// "<tag", the attribute block when one is present, ">".
void write_simple_open(Writer* w, const char* tag, uint32_t tag_size, const void* detail) {
    writer_byte(w, '<');
    writer_put(w, tag, tag_size);
    const AttrsDetail* d = static_cast<const AttrsDetail*>(detail);
    if (d && d->attrs && d->attrs_size) render_attributes(w, d->attrs, d->attrs_size);
    writer_byte(w, '>');
}

void write_title_and_attrs(HtmlState* s, const LinkDetail* d) {
    Writer* w = &s->out;
    if (d->title.data) {
        writer_lit(w, "\" title=\"");
        html_attr_string(s, &d->title, escape_html);
    }
    writer_byte(w, '"');
    if (d->attrs && d->attrs_size) render_attributes(w, d->attrs, d->attrs_size);
}

// Appends front matter text to the buffer that wants it, or drops it.
void divert_frontmatter(HtmlState* s, const char* text, uint32_t size) {
    if (s->props_pending)
        byte_buffer_append(&s->props, text, size);
    else if ((s->flags & HTML_FULL_DOCUMENT) && s->component_depth == 0)
        byte_buffer_append(&s->frontmatter, text, size);
}

}  // namespace

void html_attr_string(HtmlState* s, const AttrString* str, EscapeFn escaper) {
    write_attr_string(&s->out, str, escaper, s->flags & HTML_VERBATIM_ENTITIES);
}

int html_enter_span(SpanType type, const void* detail, void* userdata) {
    HtmlState* s = static_cast<HtmlState*>(userdata);
    Writer* w = &s->out;
    int outer_images = s->image_depth;
    if (type == SPAN_IMG) s->image_depth++;
    if (outer_images > 0) return 0;  // inside alt text only text is written
    switch (type) {
        case SPAN_EM:
            write_simple_open(w, "em", 2, detail);
            break;
        case SPAN_STRONG:
            write_simple_open(w, "strong", 6, detail);
            break;
        case SPAN_CODE:
            write_simple_open(w, "code", 4, detail);
            break;
        case SPAN_DEL:
            write_simple_open(w, "del", 3, detail);
            break;
        case SPAN_U:
            write_simple_open(w, "u", 1, detail);
            break;
        case SPAN_SPAN:
            write_simple_open(w, "span", 4, detail);
            break;
        case SPAN_A: {
            const LinkDetail* d = link_detail(detail);
            writer_lit(w, "<a href=\"");
            html_attr_string(s, &d->href, escape_url);
            write_title_and_attrs(s, d);
            writer_byte(w, '>');
            break;
        }
        case SPAN_IMG:
            writer_lit(w, "<img src=\"");
            html_attr_string(s, &link_detail(detail)->href, escape_url);
            writer_lit(w, "\" alt=\"");
            break;
        case SPAN_MATH:
            writer_lit(w, "<x-equation>");
            break;
        case SPAN_MATH_DISPLAY:
            writer_lit(w, "<x-equation type=\"display\">");
            break;
        case SPAN_WIKILINK:
            writer_lit(w, "<x-wikilink data-target=\"");
            if (detail)
                html_attr_string(s, &static_cast<const WikilinkDetail*>(detail)->target,
                                 escape_html);
            writer_lit(w, "\">");
            break;
        case SPAN_COMPONENT:
            if (!detail) break;
            {
                const ComponentSpanDetail* d = static_cast<const ComponentSpanDetail*>(detail);
                writer_byte(w, '<');
                html_attr_string(s, &d->name, escape_html);
                if (d->attrs && d->attrs_size) render_attributes(w, d->attrs, d->attrs_size);
                writer_byte(w, '>');
            }
            break;
        default:
            break;
    }
    return 0;
}

int html_leave_span(SpanType type, const void* detail, void* userdata) {
    HtmlState* s = static_cast<HtmlState*>(userdata);
    Writer* w = &s->out;
    if (type == SPAN_IMG) s->image_depth--;
    if (s->image_depth > 0) return 0;  // only the outermost image closes
    switch (type) {
        case SPAN_EM:
            writer_lit(w, "</em>");
            break;
        case SPAN_STRONG:
            writer_lit(w, "</strong>");
            break;
        case SPAN_CODE:
            writer_lit(w, "</code>");
            break;
        case SPAN_DEL:
            writer_lit(w, "</del>");
            break;
        case SPAN_U:
            writer_lit(w, "</u>");
            break;
        case SPAN_SPAN:
            writer_lit(w, "</span>");
            break;
        case SPAN_A:
            writer_lit(w, "</a>");
            break;
        case SPAN_IMG:
            write_title_and_attrs(s, link_detail(detail));
            writer_byte(w, '>');
            break;
        case SPAN_MATH:
        case SPAN_MATH_DISPLAY:
            writer_lit(w, "</x-equation>");
            break;
        case SPAN_WIKILINK:
            writer_lit(w, "</x-wikilink>");
            break;
        case SPAN_COMPONENT:
            if (!detail) break;
            writer_lit(w, "</");
            html_attr_string(s, &static_cast<const ComponentSpanDetail*>(detail)->name,
                             escape_html);
            writer_byte(w, '>');
            break;
        default:
            break;
    }
    return 0;
}

int html_text(TextType type, const char* text, unsigned size, void* userdata) {
    HtmlState* s = static_cast<HtmlState*>(userdata);
    Writer* w = &s->out;
    // Normal and code text are nearly every call: straight to the escaper
    // (the switch's default below, outside front matter).
    if ((type == TEXT_NORMAL || type == TEXT_CODE) && !s->in_frontmatter) {
        escape_html(w, text, size);
        return 0;
    }
    if (s->in_frontmatter) {
        divert_frontmatter(s, text, size);
        return 0;
    }
    switch (type) {
        case TEXT_NULLCHAR:
            writer_put(w, REPLACEMENT, 3);
            break;
        case TEXT_BR:
            if (s->image_depth > 0)
                writer_byte(w, ' ');
            else
                writer_lit(w, "<br>\n");
            break;
        case TEXT_SOFTBR:
            writer_byte(w, s->image_depth > 0 ? ' ' : '\n');
            break;
        case TEXT_ENTITY:
            if (s->flags & HTML_VERBATIM_ENTITIES)
                writer_put(w, text, size);
            else
                render_entity(w, text, size, escape_html);
            break;
        case TEXT_HTML:
            // Inside alt text raw HTML is only characters: written as it
            // stands it could end the attribute.
            if (s->image_depth > 0)
                escape_html(w, text, size);
            else
                writer_put(w, text, size);
            break;
        default:
            escape_html(w, text, size);
            break;
    }
    return 0;
}
