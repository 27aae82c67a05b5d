// Heal closers: what the scan of the block holding the end leaves open is
// closed there, innermost first; an open code fence gets its closing fence.
#include <cstring>

#include "heal/heal_passes.h"

namespace {

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Writes `count` copies of c at out[*n].
void put(char* out, uint32_t* n, char c, uint32_t count) {
    memset(out + *n, c, count);
    *n += count;
}

}  // namespace

// Closers go after the last byte of content, before trailing blanks (where
// a closer could not close) and before trailing delimiters that paired with
// nothing; a delimiter run there that did close something is extended. An
// opener with no content after it is left as typed, and so is a single "~"
// or "$" (a tilde or a dollar amount far more often than a span).
void heal_close_inline(HealTail* h) {
    if (h->region == HEAL_NONE || h->region >= h->b->length) return;
    HealScan s;
    heal_scan(h->b->data, h->region, h->b->length, h->parse_flags, &s);
    const char* t = h->b->data;
    uint32_t n = h->b->length;
    if (s.code_pos != HEAL_NONE) {
        // Only blanks follow a code span being typed: it is closed before them.
        uint32_t at = n;
        while (at > s.code_pos + s.code_run && blank(t[at - 1])) at--;
        if (at > s.code_pos + s.code_run) {
            bool pad = t[at - 1] == '`';  // a closer next to a backtick would lengthen its run
            uint32_t size = s.code_run + pad;
            heal_buffer_reserve(h->b, size);
            if (h->b->failed) return;
            memmove(h->b->data + at + size, h->b->data + at, n - at);
            if (pad) h->b->data[at] = ' ';
            memset(h->b->data + at + pad, '`', s.code_run);
            h->b->length += size;
            t = h->b->data;
            n = h->b->length;
            s.content_end = at + size;
            s.closed_at = HEAL_NONE;
        }
    }
    if (s.overflow) return;
    uint32_t at = s.content_end;
    // The delimiter run that starts at the content's end.
    uint32_t run_end = at;
    while (run_end < n && t[run_end] == t[at]) run_end++;
    char out[128];
    uint32_t size = 0;
    bool first = true;
    for (uint32_t k = s.depth; k-- > 0;) {
        const HealOpener& o = s.openers[k];
        if (o.pos + o.run >= s.content_end) continue;  // nothing after it yet
        if (o.tildes == 1 || o.intraword) continue;
        if (o.ch == '$') {
            // Math is verbatim: what opened inside it is its text.
            size = 0;
            if (memchr(t + o.pos, '\n', at - o.pos)) out[size++] = '\n';
            put(out, &size, '$', 2);
            first = false;
            continue;
        }
        uint32_t need = o.run;
        if (first && (o.ch == '~') && t[n - 1] == '~' && n - 1 > at) {
            // A "~" typed after a blank is the closer arriving: it closes
            // by the byte after it alone, so it is made the closer.
            uint32_t have = 0;
            while (have < n - at && t[n - 1 - have] == '~') have++;
            if (have >= need) continue;
            need -= have;
            at = n;
        } else if (first && at < n && t[at] == char(o.ch)) {
            // A run right after the content: one that closed something is
            // extended, one that did not is made the closer.
            uint32_t have = s.closed_at == at ? 0 : run_end - at;
            if (have >= need) continue;
            need -= have;
            at = run_end;
        }
        first = false;
        if (size + need > sizeof out - 3) break;  // a run of that length is left open
        put(out, &size, char(o.ch), need);
    }
    if (size == 0) return;
    heal_buffer_insert(h->b, at, out, size);
}

// The open fence gets a closing fence of its own byte and length, on a line
// of its own with the opener's container marks (quote marks kept, list
// markers as spaces), so that it closes inside the same containers.
void heal_close_fence(HealTail* h) {
    if (h->end.fence == TEXT_END_NO_FENCE) return;
    HealBuffer* b = h->b;
    uint32_t fence = h->end.fence;
    uint32_t line = fence;
    while (line > 0 && b->data[line - 1] != '\n') line--;
    uint32_t prefix = fence - line;
    uint32_t size =
        (b->length > 0 && b->data[b->length - 1] != '\n') + prefix + h->end.fence_length;
    if (heal_buffer_reserve(b, size) != 0) return;
    char* out = b->data + b->length;
    char* p = out;
    if (b->length > 0 && b->data[b->length - 1] != '\n') *p++ = '\n';
    for (uint32_t i = line; i < fence; i++) {
        char c = b->data[i];
        *p++ = c == '>' || c == '\t' ? c : ' ';
    }
    memset(p, b->data[fence], h->end.fence_length);
    b->length += size;
}
