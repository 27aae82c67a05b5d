// The HTML renderer's use of the caller's hooks: code blocks through the
// highlight hook, destinations through the rewrite hook, and the target and
// rel of links to other sites. Only reached when the call has hooks.
#include <cstring>

#include "render/common/attrs.h"
#include "render/common/escape.h"
#include "render/common/html_safety.h"
#include "render/html/html.h"
#include "render/html/html_internal.h"

namespace {

// The escaped content back to the code it shows: escape_html writes only
// these four references (a NUL byte of the document arrives as U+FFFD).
// Copied once, then undone in place (the code is never longer), from one
// '&' to the next.
void unescape_into(const char* html, uint32_t n, ByteBuffer* out) {
    uint32_t at = out->size;
    if (byte_buffer_append(out, html, n) < 0 || n == 0) return;
    char* p = out->data + at;
    char* amp = static_cast<char*>(memchr(p, '&', n));
    if (!amp) return;
    char* end = p + n;
    char* put = amp;
    const char* get = amp;
    while (get < end) {
        // get is at a '&'.
        uint32_t left = uint32_t(end - get);
        char c = 0;
        uint32_t len = 0;
        if (left >= 5 && memcmp(get, "&amp;", 5) == 0) {
            c = '&';
            len = 5;
        } else if (left >= 4 && memcmp(get, "&lt;", 4) == 0) {
            c = '<';
            len = 4;
        } else if (left >= 4 && memcmp(get, "&gt;", 4) == 0) {
            c = '>';
            len = 4;
        } else if (left >= 6 && memcmp(get, "&quot;", 6) == 0) {
            c = '"';
            len = 6;
        }
        if (len) {
            *put++ = c;
            get += len;
        } else {
            *put++ = *get++;
        }
        const char* next = static_cast<const char*>(memchr(get, '&', size_t(end - get)));
        const char* stop = next ? next : end;
        memmove(put, get, size_t(stop - get));
        put += stop - get;
        get = stop;
    }
    out->size = uint32_t(put - out->data);
}

// The decoded text of an AttrString: the string itself when it has no
// entity or NUL (as a language or info string nearly always is), else
// decoded into the end of b; as an offset range into b, or into the
// string when *direct is set.
struct TextRange {
    const char* direct;  // the string's own bytes, or null: in b
    uint32_t beg, end;
};

TextRange attr_text(const AttrString* a, ByteBuffer* b) {
    if (a->data && a->part_offsets) {
        uint32_t k = 0;
        while (a->part_offsets[k] < a->size && a->part_types[k] == TEXT_NORMAL) k++;
        if (a->part_offsets[k] >= a->size)
            return TextRange{a->data, a->part_offsets[0], a->part_offsets[k]};
    }
    uint32_t beg = b->size;
    hook_text_of(a, b);
    return TextRange{nullptr, beg, b->size};
}

HookText text_of(const TextRange& r, const ByteBuffer* b) {
    if (r.direct) return HookText{r.direct + r.beg, r.end - r.beg};
    return HookText{b->data ? b->data + r.beg : "", r.end - r.beg};
}

HookText text_at(const ByteBuffer* b, uint32_t offset, uint32_t end) {
    return HookText{b->data ? b->data + offset : "", end - offset};
}

}  // namespace

namespace {

// The writer's output while a diversion is open. The writer keeps its
// buffer when a diversion begins (delivering it for every heading would
// cost a call of the caller's output each): the bytes from before stay at
// its front and the diverted ones follow. Should the buffer be delivered
// meanwhile, the bytes from before go on to the output they were for and
// the rest into the diversion's buffer.
void diverted_output(const char* bytes, uint32_t n, void* userdata) {
    Diversion* d = static_cast<Diversion*>(userdata);
    if (d->before) {
        uint32_t k = n < d->before ? n : d->before;
        d->output(bytes, k, d->userdata);
        d->before -= k;
        bytes += k;
        n -= k;
    }
    if (n) byte_buffer_output(bytes, n, &d->buffer);
}

}  // namespace

void html_divert_begin(HtmlState* s, Diversion* d) {
    Writer* w = &s->out;
    d->output = w->output;
    d->userdata = w->userdata;
    d->position = w->position;
    d->before = w->used;
    d->buffer.size = 0;
    w->output = diverted_output;
    w->userdata = d;
    d->open = 1;
}

void html_divert_end(HtmlState* s, Diversion* d) {
    Writer* w = &s->out;
    // The bytes from before that are still buffered lead the buffer; the
    // diverted ones after them join what was delivered.
    byte_buffer_output(w->buffer + d->before, w->used - d->before, &d->buffer);
    w->used = d->before;
    w->output = d->output;
    w->userdata = d->userdata;
    w->position = d->position;
    d->open = 0;
}

void html_code_hook_enter(HtmlState* s) {
    html_divert_begin(s, &s->code);
}

int html_code_hook_leave(HtmlState* s, const CodeDetail* d) {
    html_divert_end(s, &s->code);
    const ByteBuffer* escaped = &s->code.buffer;
    // One scratch buffer holds the code, the language and the info string.
    ByteBuffer* b = &s->scratch;
    b->size = 0;
    unescape_into(escaped->data ? escaped->data : "", escaped->size, b);
    uint32_t code_end = b->size;
    const TextRange language = attr_text(&d->language, b);
    const TextRange info = attr_text(&d->info, b);
    HookText out = {nullptr, 0};
    int rc = s->hooks->highlight(s->hooks->userdata, text_at(b, 0, code_end), text_of(language, b),
                                 text_of(info, b), &out);
    if (rc == HOOK_FAILED) return -1;
    if (rc == HOOK_REPLACE)
        writer_put(&s->out, out.data, out.size);
    else
        writer_put(&s->out, escaped->data, escaped->size);
    return 0;
}

int html_hook_destination(HtmlState* s, const AttrString* url, UrlKind url_kind, EscapeFn escaper,
                          ValueKind kind) {
    const bool safe = s->flags & HTML_SAFE;
    // Safe mode writes values through the escapers that also filter.
    EscapeFn safe_escaper = escaper == escape_url ? escape_url_value : escape_html_value;
    if (!hooks_touch_links(s->hooks)) {
        // A highlighter alone: links are written the plain way.
        if (safe)
            html_safe_value(s, url, safe_escaper, kind);
        else
            html_attr_string(s, url, escaper);
        return 0;
    }
    ByteBuffer* b = &s->scratch;
    b->size = 0;
    hook_text_of(url, b);
    HookText out = {nullptr, 0};
    int rc = HOOK_KEEP;
    if (s->hooks->rewrite_url)
        rc = s->hooks->rewrite_url(s->hooks->userdata, url_kind, text_at(b, 0, b->size), &out);
    if (rc == HOOK_FAILED) return -1;
    if (rc == HOOK_KEEP) {
        if (safe)
            html_safe_value(s, url, safe_escaper, kind);
        else
            html_attr_string(s, url, escaper);
        return 0;
    }
    // The returned URL is plain text: checked and escaped as it stands, and
    // kept in the scratch buffer for the external-link test.
    b->size = 0;
    byte_buffer_append(b, out.data, out.size);
    if (!safe)
        escaper(&s->out, b->data, b->size);
    else if (raw_value_safe(b->data, b->size, kind))
        safe_escaper(&s->out, b->data, b->size);
    return 0;
}

void html_external_link_attrs(HtmlState* s, AttrNames* names) {
    const RenderHooks* h = s->hooks;
    if (!h->link_target.size && !h->link_rel.size) return;
    // The scratch buffer holds the destination as written out (after the
    // rewrite hook), decoded.
    const ByteBuffer* b = &s->scratch;
    if (!url_is_external(b->data ? b->data : "", b->size)) return;
    const int safe = (s->flags & HTML_SAFE) != 0;
    if (h->link_target.size)
        write_attribute(&s->out, names, "target", 6, h->link_target.data, h->link_target.size, 1,
                        safe);
    if (h->link_rel.size)
        write_attribute(&s->out, names, "rel", 3, h->link_rel.data, h->link_rel.size, 1, safe);
}
