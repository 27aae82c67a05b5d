// HTML headings that carry an id or their own attribute block: the content
// is diverted until the heading ends, so that the id made from its text can
// be written on the opening tag.
#include <cstring>

#include "render/common/attrs.h"
#include "render/common/escape.h"
#include "render/html/html.h"
#include "render/html/html_internal.h"

namespace {

uint32_t level_of(const HeadingDetail* d) {
    return d->level < 1 ? 1 : d->level > 6 ? 6 : d->level;
}

bool wants_ids(const HtmlState* s) {
    return s->flags & (HTML_HEADING_IDS | HTML_HEADING_ANCHORS | HTML_TOC);
}

// Writes "<hN", the id, the block's other attributes and ">", then the
// anchor when asked.
void write_open_tag(HtmlState* s, const HeadingDetail* d) {
    Writer* w = &s->out;
    char tag[3] = {'<', 'h', char('0' + level_of(d))};
    writer_put(w, tag, 3);
    AttrNames names;
    names.count = 0;
    const int safe = (s->flags & HTML_SAFE) != 0;
    int id_written = 0;
    const bool has_attrs = d->attrs && d->attrs_size;
    if (wants_ids(s)) {
        const char* explicit_id = nullptr;
        uint32_t explicit_size = 0;
        if (has_attrs) {
            AttrSet set;
            parse_attributes(d->attrs, d->attrs_size, &set);
            explicit_id = set.id;
            explicit_size = set.id_size;
        }
        const HookText none = {nullptr, 0};
        heading_ids_take(&s->ids, explicit_id, explicit_size,
                         s->hooks ? s->hooks->heading_id_prefix : none);
        if (s->ids.id.data && !safe) {
            // The commonest case needs no attribute checks.
            writer_lit(w, " id=\"");
            if (s->ids.id_is_slug)
                writer_put(w, s->ids.id.data, s->ids.id.size);
            else
                escape_html(w, s->ids.id.data, s->ids.id.size);
            writer_byte(w, '"');
            id_written = 1;
        } else if (s->ids.id.data) {
            id_written =
                write_attribute(w, &names, "id", 2, s->ids.id.data, s->ids.id.size, 1, safe);
        }
        if (has_attrs) attr_names_add(&names, "id", 2);  // the block's own id was taken above
    }
    if (has_attrs) render_attributes(w, d->attrs, d->attrs_size, &names, safe);
    writer_put(w, s->heading_pos, s->heading_pos_size);
    s->heading_pos_size = 0;
    writer_byte(w, '>');
    if (id_written && (s->flags & HTML_HEADING_ANCHORS)) {
        writer_lit(w, "<a class=\"anchor\" href=\"#");
        escape_url(w, s->ids.id.data, s->ids.id.size);
        writer_lit(w, "\" aria-hidden=\"true\"></a>");
    }
}

}  // namespace

void html_heading_enter(HtmlState* s, const HeadingDetail* d) {
    memcpy(s->heading_pos, s->pos_attr, s->pos_attr_size);
    s->heading_pos_size = s->pos_attr_size;
    s->pos_attr_size = 0;
    if (!wants_ids(s)) {
        write_open_tag(s, d);
        return;
    }
    html_divert_begin(s, &s->heading);
}

void html_heading_leave(HtmlState* s, const HeadingDetail* d) {
    html_divert_end(s, &s->heading);
    ByteBuffer* b = &s->heading.buffer;
    heading_slug_feed_html(&s->ids, b->data, b->data ? b->size : 0);
    write_open_tag(s, d);
    writer_put(&s->out, b->data, b->size);
    // The contents lists the document's headings, not those of its footnotes.
    if ((s->flags & HTML_TOC) && !s->footnote_depth)
        html_toc_heading(s, level_of(d), b->data, b->size);
    b->size = 0;
}

void html_heading_abandon(HtmlState* s) {
    html_divert_end(s, &s->heading);
}
