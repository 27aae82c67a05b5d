// HTML footnotes as GitHub writes them: a superscript link per reference,
// and a section of numbered notes whose back-links end each note's last
// paragraph. Ids are "fn:N", "fnref:N" and "fnref:N:K" after the heading id
// prefix: no generated heading id holds a ":", so they cannot collide.
#include "render/html/html_internal.h"

namespace {

void write_id_prefix(HtmlState* s, EscapeFn escaper) {
    if (s->hooks && s->hooks->heading_id_prefix.size)
        escaper(&s->out, s->hooks->heading_id_prefix.data, s->hooks->heading_id_prefix.size);
}

// "fnref:N", or "fnref:N:K" for the K-th reference (K >= 2), after the prefix.
void write_ref_id(HtmlState* s, EscapeFn escaper, uint32_t number, uint32_t k) {
    write_id_prefix(s, escaper);
    writer_lit(&s->out, "fnref:");
    writer_u32(&s->out, number);
    if (k > 1) {
        writer_byte(&s->out, ':');
        writer_u32(&s->out, k);
    }
}

void write_note_id(HtmlState* s, EscapeFn escaper, uint32_t number) {
    write_id_prefix(s, escaper);
    writer_lit(&s->out, "fn:");
    writer_u32(&s->out, number);
}

// One back-link per reference, separated by spaces.
void write_backlinks(HtmlState* s) {
    Writer* w = &s->out;
    for (uint32_t k = 1; k <= s->footnote_refs; k++) {
        if (k > 1) writer_byte(w, ' ');
        writer_lit(w, "<a href=\"#");
        write_ref_id(s, escape_url, s->footnote_number, k);
        writer_lit(w,
                   "\" class=\"footnote-backref\" data-footnote-backref "
                   "aria-label=\"Back to content\">\xE2\x86\xA9");
        if (k > 1) {
            writer_lit(w, "<sup class=\"footnote-ref\">");
            writer_u32(w, k);
            writer_lit(w, "</sup>");
        }
        writer_lit(w, "</a>");
    }
}

}  // namespace

void html_footnote_ref(HtmlState* s, const FootnoteRefDetail* d) {
    Writer* w = &s->out;
    writer_lit(w, HTML_FOOTNOTE_REF_OPEN);
    // In a link's text a link may not nest: the number is a span there,
    // still the target of its back-link.
    if (d->in_link) {
        writer_lit(w, "<span");
    } else {
        writer_lit(w, "<a href=\"#");
        write_note_id(s, escape_url, d->number);
        writer_byte(w, '"');
    }
    writer_lit(w, " id=\"");
    write_ref_id(s, escape_html, d->number, d->ref_index);
    writer_lit(w, "\" data-footnote-ref>");
    writer_u32(w, d->number);
    if (d->in_link)
        writer_lit(w, "</span>");
    else
        writer_lit(w, "</a>");
    writer_lit(w, HTML_FOOTNOTE_REF_CLOSE);
}

void html_footnote_enter(HtmlState* s, const FootnoteDetail* d) {
    s->footnote_number = d->number;
    s->footnote_refs = d->ref_count;
    s->footnote_depth = 1;
    writer_lit(&s->out, "<li id=\"");
    write_note_id(s, escape_html, d->number);
    writer_lit(&s->out, "\">\n");
}

void html_footnote_close_para(HtmlState* s) {
    s->footnote_para_pending = 0;
    writer_lit(&s->out, "</p>\n");
}

void html_footnote_leave(HtmlState* s) {
    Writer* w = &s->out;
    if (s->footnote_para_pending) {
        writer_byte(w, ' ');
        write_backlinks(s);
        html_footnote_close_para(s);
    } else {
        write_backlinks(s);
        writer_byte(w, '\n');
    }
    writer_lit(w, "</li>\n");
    s->footnote_depth = 0;
}
