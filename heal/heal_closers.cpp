// Heal closers: what the scan of the block holding the end leaves open is
// closed there, innermost first; an open code fence gets its closing fence.
#include <cstring>

#include "heal/heal_passes.h"

namespace {

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool only_blanks(const char* t, uint32_t from, uint32_t to) {
    for (uint32_t i = from; i < to; i++)
        if (!blank(t[i])) return false;
    return true;
}

// Writes `count` copies of c at out[*n].
void put(char* out, uint32_t* n, char c, uint32_t count) {
    memset(out + *n, c, count);
    *n += count;
}

// A code span being typed is closed before the blanks that follow its
// content (none when it has no content yet).
void close_code_span(HealTail* h, HealScan* s) {
    if (s->code_pos == HEAL_NONE) return;
    const char* t = h->b->data;
    uint32_t n = h->b->length;
    uint32_t at = n;
    while (at > s->code_pos + s->code_run && blank(t[at - 1])) at--;
    if (at == s->code_pos + s->code_run) return;
    bool pad = t[at - 1] == '`';  // a closer next to a backtick would lengthen its run
    uint32_t size = s->code_run + pad;
    if (heal_buffer_reserve(h->b, size) != 0) return;
    char* d = h->b->data;
    memmove(d + at + size, d + at, n - at);
    if (pad) d[at] = ' ';
    memset(d + at + pad, '`', s->code_run);
    h->b->length += size;
    s->content_end = at + size;
    s->closed_at = HEAL_NONE;
}

// The closers of the delimiter runs the scan left open, innermost first,
// into out (at most `room` bytes); returns where they go and sets *size.
// They go after the last byte of content, before trailing blanks (where a
// closer could not close) and before trailing delimiters that paired with
// nothing; a delimiter run there that did close something is extended. An
// opener with no content after it is left as typed, and so is a single "~"
// or "$" (a tilde or a dollar amount far more often than a span) and a "*"
// inside a word ("2*3").
uint32_t plan_closers(const HealScan& s, const char* t, uint32_t n, char* out, uint32_t room,
                      uint32_t* size) {
    *size = 0;
    uint32_t at = s.content_end;
    // After more runs than the scan follows, or after a backslash still
    // waiting for the byte it escapes, any closer would be a guess.
    if (s.overflow || (at > 0 && t[at - 1] == '\\' && !is_escaped(t, at - 1))) return at;
    // The delimiter run that starts at the content's end.
    uint32_t run_end = at;
    while (run_end < n && t[run_end] == t[at]) run_end++;
    // Display math is verbatim: what opened inside an open "$$" is its text.
    // With two of them open the pairing is a guess, and neither is closed.
    uint32_t top = s.depth;
    uint32_t maths = 0;
    for (uint32_t k = s.depth; k-- > 0;) {
        const HealOpener& o = s.openers[k];
        if (o.ch == '$' && o.tildes == 2 && o.pos + o.run < s.content_end) {
            maths++;
            top = k + 1;
        }
    }
    if (maths > 1) top = s.depth;
    bool first = true;
    for (uint32_t k = top; k-- > 0;) {
        const HealOpener& o = s.openers[k];
        if (o.pos + o.run >= s.content_end) continue;  // nothing after it yet
        if (o.tildes == 1 || o.intraword || (o.ch == '$' && maths > 1)) continue;
        uint32_t need = o.run;
        bool boundary = o.ch == '~' || o.ch == '$';
        if (first && boundary && t[n - 1] == char(o.ch) && n - 1 > at) {
            // A "~" or "$" typed after a blank is the closer arriving: it
            // closes by the byte after it alone, so it is made the closer.
            uint32_t have = 0;
            while (have < n - at && t[n - 1 - have] == char(o.ch)) have++;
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
        } else if (o.ch == '$' && only_blanks(t, at, n) && memchr(t + o.pos, '\n', at - o.pos)) {
            out[(*size)++] = '\n';  // display math over lines closes on a line of its own
        }
        first = false;
        if (*size + need > room - 1) break;  // a run of that length is left open
        put(out, size, char(o.ch), need);
    }
    return at;
}

}  // namespace

// What the scan of the block holding the end leaves open is closed there.
// The closers are checked by scanning again: when the parser would not pair
// them as planned (lengths that sum to a multiple of 3, runs they merge
// with), they are taken out again, so that healing twice changes nothing.
void heal_close_inline(HealTail* h) {
    if (h->region == HEAL_NONE || h->region >= h->b->length) return;
    HealScan s = *heal_tail_scan(h);
    close_code_span(h, &s);
    if (h->b->failed) return;
    char out[128];
    uint32_t size;
    uint32_t at = plan_closers(s, h->b->data, h->b->length, out, sizeof out, &size);
    if (size == 0) return;
    heal_buffer_insert(h->b, at, out, size);
    if (h->b->failed) return;
    // Closers must not make their line a block of its own ("~" closers
    // after a "~" making a fence).
    bool block = heal_line_starts_block(h->b->data, h->b->length, at, at, at) &&
                 !heal_line_starts_block(h->b->data, h->b->length, at, at, at + size);
    heal_scan(h->b->data, h->region, h->b->length, h->parse_flags, &s);
    char again[128];
    uint32_t left;
    plan_closers(s, h->b->data, h->b->length, again, sizeof again, &left);
    if (left == 0 && !block) return;
    memmove(h->b->data + at, h->b->data + at + size, h->b->length - at - size);
    h->b->length -= size;
}

// The open fence gets a closing fence of its own byte and length, on a line
// of its own with the opener's container marks (quote marks kept, list
// markers as spaces), so that it closes inside the same containers. A
// quote mark with no blank after it gets one: a blank there is read as part
// of the mark, and the columns after it must stay where they were.
void heal_close_fence(HealTail* h) {
    if (h->end.fence == TEXT_END_NO_FENCE) return;
    HealBuffer* b = h->b;
    uint32_t fence = h->end.fence;
    uint32_t line = fence;
    line = heal_line_start(b->data, line);
    bool feed = b->length > 0 && !heal_line_break(b->data[b->length - 1]);
    uint32_t size = feed + h->end.fence_length;
    for (uint32_t i = line; i < fence; i++) {
        const char* d = b->data;
        size += 1 + (d[i] == '>' && d[i + 1] != ' ' && d[i + 1] != '\t');
    }
    if (heal_buffer_reserve(b, size) != 0) return;
    char* p = b->data + b->length;
    if (feed) *p++ = '\n';
    for (uint32_t i = line; i < fence; i++) {
        char c = b->data[i];
        *p++ = c == '>' || c == '\t' ? c : ' ';
        if (c == '>' && b->data[i + 1] != ' ' && b->data[i + 1] != '\t') *p++ = ' ';
    }
    memset(p, b->data[fence], h->end.fence_length);
    uint32_t before = b->length;
    b->length += size;
    // Containers this does not reproduce (tabs, components) could leave the
    // fence open and add a line to the code: the block phase checks it, and
    // a closer that does not close is taken out again.
    TextEnd end;
    if (find_text_end(b->data, b->length, h->parse_flags, &end) != 0) {
        b->failed = 1;
        return;
    }
    if (end.fence != TEXT_END_NO_FENCE) b->length = before;
}
