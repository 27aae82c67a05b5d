// Markdown renderer, preserving output: link reference definitions and the
// reference links that use them. The parser reports neither, so they are
// read from the source: the definitions that opened a paragraph are found
// in the lines before its first text, those that end the document in its
// last lines. A reference link keeps its form only when the definition it
// resolved to is written too; any other link is written inline.
#include <cstring>

#include "parser/chars.h"
#include "parser/refdefs.h"
#include "render/markdown/markdown_defs.h"
#include "render/markdown/markdown_internal.h"

namespace {

uint32_t slot_count(const MarkdownState* s) {
    return s->known_slots.size / sizeof(uint32_t);
}

// One slot per label: a definition whose label holds a slot already takes
// it only when it ranks before the holder.
void put_slot(MarkdownState* s, uint32_t index) {
    uint32_t* slots = reinterpret_cast<uint32_t*>(s->known_slots.data);
    uint32_t mask = slot_count(s) - 1;
    const KnownDef* defs = reinterpret_cast<const KnownDef*>(s->known.data);
    const KnownDef* k = &defs[index];
    uint32_t i = k->hash & mask;
    for (; slots[i]; i = (i + 1) & mask) {
        const KnownDef* o = &defs[slots[i] - 1];
        if (o->hash != k->hash || label_compare(s->def_text.data + o->label, o->label_size,
                                                s->def_text.data + k->label, k->label_size))
            continue;
        if (k->rank < o->rank) slots[i] = index + 1;
        return;
    }
    slots[i] = index + 1;
}

// Files definition `index` in the table, which stays at most half full
// (a failed growth leaves it out: links to it go inline).
void index_definition(MarkdownState* s, uint32_t index) {
    uint32_t count = index + 1;
    if (count * 2 > slot_count(s)) {
        uint32_t slots = slot_count(s) ? slot_count(s) * 2 : 64;
        while (count * 2 > slots) slots *= 2;
        ByteBuffer* b = &s->known_slots;
        b->size = 0;
        static const uint32_t empty[64] = {};
        for (uint32_t i = 0; i < slots; i += 64) {
            if (byte_buffer_append(b, reinterpret_cast<const char*>(empty), sizeof empty)) {
                b->size = 0;
                return;
            }
        }
        for (uint32_t i = 0; i < index; i++) put_slot(s, i);
    }
    put_slot(s, index);
}

// Records every definition of [p, end), copied into the state's store;
// they rank from `rank` on (their source offset: [p, end) may be a copy).
// A chunk's run must be definitions only. Returns the copy's offset in
// def_text, or UINT32_MAX when nothing was recorded.
uint32_t remember_definitions(MarkdownState* s, const char* p, const char* end, uint32_t rank,
                              uint32_t chunk) {
    // Scanned in place, copied once the run is known to count.
    uint32_t base = s->def_text.size;
    uint32_t first = s->known.size;
    DefCursor c = {p, end, (s->parse_flags & PARSE_FOOTNOTES) != 0};
    DefScan d;
    bool whole = false;
    for (;;) {
        // Blank lines part the runs that end the document (a chunk's
        // blank-looking lines stood behind markers: they are no part).
        while (!chunk && c.p < c.end && md_blank_line(c.p, c.end)) {
            c.p = md_line_end_of(c.p, c.end);
            md_skip_line_end(&c);
        }
        if (c.p >= c.end) {
            whole = true;
            break;
        }
        if (!md_scan_definition(&c, &d)) break;
        KnownDef k = {
            .label = uint32_t(d.label - p) + base,
            .label_size = d.label_size,
            .dest = uint32_t(d.dest - p) + base,
            .dest_size = d.dest_size,
            .title = d.title ? uint32_t(d.title - p) + base : 0,
            .title_size = d.title_size,
            .hash = label_hash(d.label, d.label_size),
            .rank = rank++,
            .chunk = chunk,
            .used = false,
        };
        // A definition that cannot be remembered is still written; links
        // to it are then written inline (a chunk's are all or none).
        if (byte_buffer_append(&s->known, reinterpret_cast<const char*>(&k), sizeof k) != 0 &&
            chunk)
            break;
    }
    if ((chunk && !whole) || byte_buffer_append(&s->def_text, p, uint32_t(end - p)) != 0) {
        s->known.size = first;
        return UINT32_MAX;
    }
    uint32_t count = s->known.size / sizeof(KnownDef);
    for (uint32_t i = first / sizeof(KnownDef); i < count; i++) index_definition(s, i);
    return base;
}

// The value of a raw destination or title with its backslash escapes
// resolved, against the parser's AttrString (whose entity parts stand as
// written, like the raw text's).
bool same_value(const char* raw, uint32_t n, const AttrString* value) {
    if (!memchr(raw, '\\', n)) return n == value->size && (!n || memcmp(raw, value->data, n) == 0);
    uint32_t k = 0;
    for (uint32_t i = 0; i < n; i++, k++) {
        char c = raw[i];
        if (c == '\\' && i + 1 < n && is_ascii_punct(uint8_t(raw[i + 1]))) c = raw[++i];
        if (k >= value->size || value->data[k] != c) return false;
    }
    return k == value->size;
}

// The definition a label resolves to in the output: the first written, so
// the paragraphs' ones (in order) before those that end the document.
const KnownDef* known_definition(const MarkdownState* s, const char* label, uint32_t n) {
    uint32_t count = slot_count(s);
    if (!count) return nullptr;
    const KnownDef* defs = reinterpret_cast<const KnownDef*>(s->known.data);
    const uint32_t* slots = reinterpret_cast<const uint32_t*>(s->known_slots.data);
    uint32_t h = label_hash(label, n), mask = count - 1;
    for (uint32_t i = h & mask; slots[i]; i = (i + 1) & mask) {
        const KnownDef* k = &defs[slots[i] - 1];
        if (k->hash == h && !label_compare(s->def_text.data + k->label, k->label_size, label, n))
            return k;
    }
    return nullptr;
}

}  // namespace

bool md_insert_at(Writer* w, uint32_t at, const char* bytes, uint32_t n) {
    uint32_t back = w->position - at;
    if (back > w->used) return false;
    char* q = w->buffer + w->used - back;
    if (n <= WRITER_BUFFER_SIZE - w->used) {
        memmove(q + n, q, back);
        memcpy(q, bytes, n);
        w->used += n;
        w->position += n;
        return true;
    }
    // No room: what followed `at` is taken out, the bytes written (the
    // buffer flushes as it fills) and it is put back after them.
    char tail[WRITER_BUFFER_SIZE];
    memcpy(tail, q, back);
    w->used -= back;
    w->position -= back;
    writer_put(w, bytes, n);
    writer_put(w, tail, back);
    return true;
}

namespace {

DefChunk* chunk_at(MarkdownState* s, uint32_t i) {
    return reinterpret_cast<DefChunk*>(s->chunks.data) + i;
}

// Where a footnote's definition that starts at line `p` ("[" at `b`) ends:
// at the first line after a blank one (or after an empty first line) that
// is not indented four columns past its "[" behind as many quote markers.
// Null when that cannot be told from the lines alone: a line right after
// text that is not indented may continue it lazily or start a block.
const char* footnote_end(const char* p, const char* b, const char* end) {
    uint32_t quotes = md_leading_quotes(p, b), col = md_column_of(p, b);
    const char* first_end = md_line_end_of(b, end);
    const char* colon = static_cast<const char*>(memchr(b, ']', size_t(first_end - b)));
    if (!colon) return nullptr;
    const char* last = md_next_line(first_end, end);
    bool after_text = !md_blank_line(colon + 2, first_end);
    for (const char* q = last; q < end;) {
        const char* e = md_line_end_of(q, end);
        const char* next = md_next_line(e, end);
        if (md_blank_line(q, e) || md_parts_chunks(q, e)) {
            after_text = false;
            q = next;
            continue;
        }
        const char* c = md_content_of(q, e);
        bool indented = md_leading_quotes(q, c) == quotes && md_column_of(q, c) >= col + 4;
        // Another definition ends it for certain.
        bool another = md_leading_quotes(q, c) == quotes && *c == '[' && c + 2 < e && c[1] == '^' &&
                       c[2] != ']' && md_label_then_colon(c, end);
        if (another) return last;
        if (!indented) return after_text ? nullptr : last;
        after_text = true;
        q = last = next;
    }
    return last;
}

// The lines of a footnote's definition, [p, to), behind their containers'
// quote markers and as much indentation as its first line had: each keeps
// the indentation that makes it part of the note.
void strip_footnote(ByteBuffer* t, const char* p, const char* b, const char* to) {
    t->size = 0;
    uint32_t quotes = md_leading_quotes(p, b);
    uint32_t col = md_column_of(p, b);
    for (const char* q = p; q < to;) {
        const char* e = md_line_end_of(q, to);
        const char* c = q == p ? b : q;
        if (q != p) {
            // Past the quote markers, then up to the first line's column.
            uint32_t seen = 0;
            const char* m = q;
            while (seen < quotes && m < e) {
                while (m < e && (*m == ' ' || *m == '\t')) m++;
                if (m < e && *m == '>') {
                    m++;
                    seen++;
                    if (m < e && *m == ' ') m++;
                } else {
                    break;
                }
            }
            c = m;
            while (c < e && (*c == ' ' || *c == '\t') && md_column_of(q, c + 1) <= col) c++;
        }
        byte_buffer_append(t, c, uint32_t(e - c));
        byte_buffer_append(t, "\n", 1);
        q = md_next_line(e, to);
    }
}

// Whether two footnote labels are the same, ASCII case aside (labels
// that differ in other ways are taken for the same: it only keeps a
// definition from its place).
bool same_footnote_label(const char* a, uint32_t an, const char* b, uint32_t bn) {
    if (an != bn) return false;
    for (uint32_t i = 0; i < an; i++) {
        uint8_t x = uint8_t(a[i]), y = uint8_t(b[i]);
        if (x >= 0x80 || y >= 0x80) continue;
        if ((x | 0x20) != (y | 0x20) && x != y) return false;
    }
    return true;
}

// A footnote definition at `b` that is not kept in place: no later one of
// its label may be (it would come first when read back).
void note_loose_footnote(MarkdownState* s, const char* b, const char* end) {
    const char* label = b + 2;
    const char* close = static_cast<const char*>(memchr(label, ']', size_t(end - label)));
    if (!close) return;
    LooseLabel k = {.label = label, .size = uint32_t(close - label)};
    byte_buffer_append(&s->loose_labels, reinterpret_cast<const char*>(&k), sizeof k);
}

// Records a footnote's definition as a chunk of its own; false when it
// could not be.
bool add_footnote_chunk(MarkdownState* s, const char* p, const char* b, const char* end) {
    const char* to = footnote_end(p, b, end);
    if (!to) return false;
    const char* label = b + 2;
    const char* close = static_cast<const char*>(memchr(label, ']', size_t(end - label)));
    if (!close) return false;
    ByteBuffer* t = &s->scratch;
    strip_footnote(t, p, b, to);
    uint32_t copy = s->def_text.size;
    if (byte_buffer_append(&s->def_text, t->data, t->size) != 0) return false;
    DefChunk k = {.from = p,
                  .to = to,
                  .marker = nullptr,
                  .text = copy,
                  .text_size = t->size,
                  .state = CHUNK_PENDING,
                  .label = label,
                  .label_size = uint32_t(close - label),
                  .keep_out = false};
    if (byte_buffer_append(&s->chunks, reinterpret_cast<const char*>(&k), sizeof k) != 0)
        return false;
    s->chunk_count++;
    return true;
}

// Whether the footnote definition at `b` (its line from `p`) became a chunk.
bool footnote_chunk_at(MarkdownState* s, const char* p, const char* b, const char* end) {
    const char* doc = s->doc;
    if (p > doc && p[-1] != '\n' && p[-1] != '\r') return false;
    // Right after another footnote's definition it needs no parting line.
    bool follows = s->chunk_count && chunk_at(s, s->chunk_count - 1)->label &&
                   chunk_at(s, s->chunk_count - 1)->to == p;
    if (p > doc && !follows) {
        const char* e = p - 1;
        if (e > doc && *e == '\n' && e[-1] == '\r') e--;
        const char* q = e;
        while (q > doc && (q[-1] == ' ' || q[-1] == '\t' || q[-1] == '>')) q--;
        if (q > doc && q[-1] != '\n' && q[-1] != '\r') return false;
        if (!md_parts_chunks(q, e)) return false;
    }
    if (!add_footnote_chunk(s, p, b, end)) return false;
    DefChunk* k = chunk_at(s, s->chunk_count - 1);
    // An earlier one of its label that is not kept in place comes first.
    const LooseLabel* loose = reinterpret_cast<const LooseLabel*>(s->loose_labels.data);
    for (uint32_t i = 0; i < s->loose_labels.size / sizeof(LooseLabel); i++)
        if (same_footnote_label(loose[i].label, loose[i].size, k->label, k->label_size))
            k->keep_out = true;
    return true;
}

// The blank-separated runs of lines before `end` that read as definitions
// only, and the footnotes' definitions. Each is checked against the parse
// later (it may stand in code).
void find_chunks(MarkdownState* s, const char* end) {
    // Each chunk's first line starts with "[" behind its containers' markers
    // and follows a line that parts chunks: found from the "[" bytes, each
    // looked at over the blanks and markers around it only.
    const char* doc = s->doc;
    bool footnotes = (s->parse_flags & PARSE_FOOTNOTES) != 0;
    for (const char* at = doc; at < end;) {
        const char* b = static_cast<const char*>(memchr(at, '[', size_t(end - at)));
        if (!b) break;
        at = b + 1;
        const char* p = b;
        while (p > doc && (p[-1] == ' ' || p[-1] == '\t' || p[-1] == '>')) p--;
        // A footnote's definition, kept where it stood as it is written when
        // its lines can be told; any other is noted (a later one of its label
        // must not be kept in place before the one the parser takes).
        if (footnotes && end - b > 2 && b[1] == '^' && b[2] != ']') {
            if (!md_label_then_colon(b, end)) continue;
            if (!footnote_chunk_at(s, p, b, end))
                note_loose_footnote(s, b, end);
            else if (chunk_at(s, s->chunk_count - 1)->to > at)
                at = chunk_at(s, s->chunk_count - 1)->to;
            continue;
        }
        // Right behind a list marker the definitions open an item (no
        // line before them need part them from anything).
        const char* marker = nullptr;
        if (p > doc && p[-1] != '\n' && p[-1] != '\r') {
            // (Most "[" stand in text. Behind a quote marker they open the
            // quote, not the item.)
            char m = p[-1];
            if (m != '-' && m != '+' && m != '*' && m != '.' && m != ')') continue;
            if (memchr(p, '>', size_t(b - p))) continue;
            p = md_markers_before(doc, p, &marker);
            if (!p) continue;
        }
        if (p > doc && !marker) {
            const char* e = p - 1;
            if (e > doc && *e == '\n' && e[-1] == '\r') e--;
            const char* q = e;
            while (q > doc && (q[-1] == ' ' || q[-1] == '\t' || q[-1] == '>')) q--;
            if (q > doc && q[-1] != '\n' && q[-1] != '\r') continue;
            if (!md_parts_chunks(q, e)) continue;
        }
        // Most such lines are text opening with a link: a definition's
        // label (over lines, perhaps) is followed by ":".
        if (!md_label_then_colon(b, end)) continue;
        // To the next line that parts chunks, that opens a quote the first
        // did not (a quote interrupts the definitions' paragraph), or that
        // starts a list item that interrupts it or stands left of it (the
        // item it stood in ends).
        uint32_t quotes = md_leading_quotes(p, b), col = md_column_of(p, b);
        const char* q = p;
        while (q < end) {
            const char* qe = md_line_end_of(q, end);
            if (md_parts_chunks(q, qe)) break;
            if (q > p) {
                const char* qc = md_content_of(q, qe);
                if (md_leading_quotes(q, qc) > quotes) break;
                int item = md_starts_item(qc, qe);
                if (item == 2 || (item && md_column_of(q, qc) < col)) break;
            }
            q = md_next_line(qe, end);
        }
        ByteBuffer* t = &s->scratch;
        md_strip_lines(t, p, q, marker ? b : nullptr);
        uint32_t index = s->chunk_count;
        uint32_t known = s->known.size;
        uint32_t copy =
            remember_definitions(s, t->data, t->data + t->size, uint32_t(p - s->doc), index + 1);
        if (copy != UINT32_MAX) {
            DefChunk k = {.from = p,
                          .to = q,
                          .marker = marker,
                          .text = copy,
                          .text_size = t->size,
                          .state = CHUNK_PENDING,
                          .label = nullptr,
                          .label_size = 0,
                          .keep_out = false};
            if (byte_buffer_append(&s->chunks, reinterpret_cast<const char*>(&k), sizeof k) == 0) {
                s->chunk_count++;
            } else {
                // Not tracked: its definitions must not be used.
                s->known.size = known;
                s->known_slots.size = 0;
                uint32_t count = s->known.size / sizeof(KnownDef);
                for (uint32_t i = 0; i < count; i++) index_definition(s, i);
                return;
            }
        }
        if (q > at) at = q;
    }
}

// How much of the gap's prefix chunk `c` stands behind: its quote markers
// count the quotes, its column the items whose content holds it. False
// when that is not known (an item's column) or does not match.
bool chunk_prefix(const MarkdownState* s, const DefChunk* c, uint32_t* size) {
    const char* end = s->doc + s->doc_size;
    const char* content = c->from;
    uint32_t quotes = 0;
    while (content < end && (*content == ' ' || *content == '\t' || *content == '>'))
        quotes += *content++ == '>';
    // A blank line before the chunk ended the quotes it has no marker for.
    const char* prev = md_previous_line(s, c->from);
    if (prev && md_quote_markers(prev, md_content_of(prev, c->from)) < quotes) return false;
    uint32_t col = md_column_of(c->from, content), seen = 0, before = 0, level = 0;
    for (uint32_t g = 0; g < s->gap_depth; g++) {
        const GapFrame* f = &s->gap_frames[g];
        if (f->kind == FRAME_QUOTE) {
            if (seen == quotes) break;
            seen++;
        } else if (f->kind == FRAME_ITEM) {
            if (f->src_col == UINT32_MAX) return false;
            if (col < f->src_col) break;
        }
        before = f->prefix_end;
        level++;
    }
    *size = before;
    return seen == quotes && level >= s->gap_min_level;
}

// Whether a chunk's line after its first, stripped of its indentation,
// could start a block where it goes (it continued the definitions'
// paragraph in the source): it is then indented, still continuing it.
bool starts_block(char c) {
    return c == '<' || c == '#' || c == '>' || c == '-' || c == '*' || c == '+' || c == '_' ||
           c == '=' || c == '~' || c == '`' || c == ':' || c == '|' || (c >= '0' && c <= '9');
}

// Puts a chunk that opens a list item right after the item's marker, each
// further line behind the item's prefix; when the item goes on, a
// separator line follows if the source had one. False when the item is
// not the one the chunk opened, or text stands between.
bool place_after_marker(MarkdownState* s, uint32_t index) {
    const Layout* l = &s->layout;
    uint32_t f = s->mgap_frame;
    if (s->mgap_chunk != index + 1 || s->src_done != s->mgap_src || f >= l->depth ||
        l->frames[f].kind != FRAME_ITEM)
        return false;
    const DefChunk* c = chunk_at(s, index);
    const char* p = s->def_text.data + c->text;
    const char* end = p + c->text_size;
    const char* prefix = l->prefix.data;
    uint32_t prefix_size = l->frames[f].prefix_end, trimmed = prefix_size;
    while (trimmed && prefix[trimmed - 1] == ' ') trimmed--;
    ByteBuffer* b = &s->def_insert;
    b->size = 0;
    for (bool first = true; p < end; first = false) {
        const char* nl = static_cast<const char*>(memchr(p, '\n', size_t(end - p)));
        if (!first) {
            byte_buffer_append(b, "\n", 1);
            byte_buffer_append(b, prefix, prefix_size);
            if (starts_block(*p)) byte_buffer_append(b, "    ", 4);
        }
        byte_buffer_append(b, p, uint32_t(nl - p));
        p = nl + 1;
    }
    if (s->mgap_open) {
        byte_buffer_append(b, "\n", 1);
        const char* doc_end = s->doc + s->doc_size;
        if (c->to < doc_end && md_parts_chunks(c->to, md_line_end_of(c->to, doc_end))) {
            byte_buffer_append(b, prefix, trimmed);
            byte_buffer_append(b, "\n", 1);
        }
        byte_buffer_append(b, prefix, prefix_size);
    }
    uint32_t at = s->mgap_pos;
    s->mgap_chunk = 0;
    if (!md_insert_at(&s->out, at, b->data, b->size)) return false;
    md_shift_positions(s, at, b->size);
    return true;
}

// Puts chunk `c`'s lines after the last leaf (or before the open heading's
// line); false when that place has left the writer.
bool place_chunk(MarkdownState* s, uint32_t index) {
    if (chunk_at(s, index)->marker) return !s->in_heading && place_after_marker(s, index);
    if (s->in_heading) {
        // First in a list item, the lines would move into the item.
        if (s->heading_after_marker) return false;
        if (!s->heading_chunks) s->heading_chunk = index;
        s->heading_chunks++;
        return true;
    }
    // Text written since (a tight item's, whose paragraph has no leaf)
    // stands between the gap and the chunk.
    if (!s->gap_valid || s->src_done != s->gap_src) return false;
    const DefChunk* c = chunk_at(s, index);
    // A footnote is not put before blocks it followed: written at the end
    // instead, it reads back there the next time too.
    if (c->label && (s->gap_behind || c->keep_out)) return false;
    const char* p = s->def_text.data + c->text;
    const char* end = p + c->text_size;
    const ByteBuffer* prefix = &s->gap_prefix;
    uint32_t prefix_size = prefix->size;
    if (!chunk_prefix(s, c, &prefix_size)) return false;
    uint32_t trimmed = prefix_size;
    while (trimmed && prefix->data[trimmed - 1] == ' ') trimmed--;
    ByteBuffer* b = &s->def_insert;
    b->size = 0;
    // After a leaf: a separator line, then the lines; at the start the
    // separator follows them.
    if (!s->gap_start) {
        byte_buffer_append(b, prefix->data, trimmed);
        byte_buffer_append(b, "\n", 1);
    }
    for (bool first = true; p < end; first = false) {
        const char* nl = static_cast<const char*>(memchr(p, '\n', size_t(end - p)));
        byte_buffer_append(b, prefix->data, nl == p ? trimmed : prefix_size);
        if (!first && !c->label && starts_block(*p)) byte_buffer_append(b, "    ", 4);
        byte_buffer_append(b, p, uint32_t(nl - p + 1));
        p = nl + 1;
    }
    if (s->gap_start) byte_buffer_append(b, "\n", 1);
    uint32_t at = s->gap_pos;
    if (!md_insert_at(&s->out, at, b->data, b->size)) return false;
    md_shift_positions(s, at, b->size);
    return true;
}

// Settles every chunk that starts before `text`: written when the parse
// reported nothing from it (the text is past it, the last one before it).
void settle_to(MarkdownState* s, const char* text) {
    const char* done = s->seen_to > s->src_done ? s->seen_to : s->src_done;
    while (s->chunk_next < s->chunk_count) {
        DefChunk* c = chunk_at(s, s->chunk_next);
        if (text < c->from) break;
        s->chunk_next++;
        bool clear = text >= c->to && (!done || c->from >= done);
        c->state = clear && place_chunk(s, s->chunk_next - 1) ? CHUNK_WRITTEN : CHUNK_LEFT;
        // Written: a paragraph after it must not take its lines again.
        // (No text came between the places still owed and it.)
        if (c->state == CHUNK_WRITTEN && c->to > s->src_done) {
            if (s->mgap_src == s->src_done) s->mgap_src = c->to;
            s->src_done = s->gap_src = c->to;
        }
    }
}

// One definition as a line of its own, from its remembered pieces.
void write_definition(MarkdownState* s, const KnownDef* k) {
    Writer* w = &s->out;
    const char* t = s->def_text.data;
    writer_byte(w, '[');
    writer_put(w, t + k->label, k->label_size);
    writer_lit(w, "]: ");
    bool angle = k->dest && t[k->dest - 1] == '<';
    if (angle) writer_byte(w, '<');
    writer_put(w, t + k->dest, k->dest_size);
    if (angle) writer_byte(w, '>');
    if (k->title) {
        writer_byte(w, ' ');
        writer_put(w, t + k->title - 1, k->title_size + 2);
    }
    writer_byte(w, '\n');
}

// The used definitions of chunks not written where they stood, so that
// the links written against them still resolve.
void write_left_definitions(MarkdownState* s) {
    const KnownDef* defs = reinterpret_cast<const KnownDef*>(s->known.data);
    uint32_t count = s->known.size / sizeof(KnownDef);
    bool any = false;
    for (uint32_t i = 0; i < count; i++) {
        const KnownDef* k = &defs[i];
        if (!k->chunk || !k->used || chunk_at(s, k->chunk - 1)->state == CHUNK_WRITTEN) continue;
        if (!any) layout_block_start(&s->layout, 0, 0);
        any = true;
        write_definition(s, k);
    }
    if (!any) return;
    s->layout.line = LINE_EMPTY;
    s->layout.need_blank_line = 1;
}

}  // namespace

void md_shift_positions(MarkdownState* s, uint32_t at, uint32_t by) {
    uint32_t* positions[] = {&s->para_mark,    &s->delim_end, &s->quote_start, &s->autolink_end,
                             &s->item_pad_pos, &s->gap_pos,   &s->mgap_pos};
    for (uint32_t* p : positions)
        if (*p >= at) *p += by;
    for (uint32_t i = 0; i < s->unresolved_count && i < MD_UNRESOLVED_MAX; i++)
        if (s->unresolved[i].out_pos >= at) s->unresolved[i].out_pos += by;
}

void md_refs_settle(MarkdownState* s, const char* text, uint32_t n) {
    if (uintptr_t(text) >= s->chunk_from) settle_to(s, text);
    if (text + n > s->seen_to) s->seen_to = text + n;
    s->chunk_from =
        s->chunk_next < s->chunk_count ? uintptr_t(chunk_at(s, s->chunk_next)->from) : UINTPTR_MAX;
}

// How far ahead of the last source text a chunk's marker is looked for.
constexpr uintptr_t ITEM_CHUNK_REACH = 4096;

void md_refs_item_enter(MarkdownState* s) {
    // An item nested in the one the chunk opened leaves it to that one.
    if (s->mgap_chunk && s->mgap_frame + 1 < s->layout.depth) return;
    s->mgap_chunk = 0;
    // The next chunk that opens an item (chunks before it stand before
    // this item), when it is near.
    if (s->marker_next < s->chunk_next) s->marker_next = s->chunk_next;
    while (s->marker_next < s->chunk_count && !chunk_at(s, s->marker_next)->marker)
        s->marker_next++;
    if (s->marker_next >= s->chunk_count) return;
    const DefChunk* c = chunk_at(s, s->marker_next);
    if (c->state != CHUNK_PENDING || s->src_done > c->marker ||
        uintptr_t(c->marker) - uintptr_t(s->src_done) > ITEM_CHUNK_REACH ||
        !md_item_marker_is(s, c->marker))
        return;
    s->mgap_chunk = s->marker_next + 1;
    s->mgap_pos = s->out.position;
    s->mgap_src = s->src_done;
    s->mgap_frame = s->layout.depth - 1;
    s->mgap_open = 1;
}

void md_refs_item_leave(MarkdownState* s) {
    if (!s->mgap_chunk) return;
    // The item ends with nothing after its definitions: they end its line.
    const DefChunk* c = chunk_at(s, s->mgap_chunk - 1);
    if (s->mgap_chunk - 1 >= s->chunk_next && s->mgap_frame + 1 == s->layout.depth) {
        // (Blocks with no text may have been written after the marker.)
        s->mgap_open = s->out.position != s->mgap_pos;
        settle_to(s, c->to);
    }
    if (s->mgap_frame + 1 >= s->layout.depth) s->mgap_chunk = 0;
}

void md_refs_section(MarkdownState* s) {
    if (s->chunk_next < s->chunk_count) settle_to(s, s->doc + s->doc_size);
    s->chunk_from = UINTPTR_MAX;
}

bool md_footnote_in_place(MarkdownState* s, const char* label, uint32_t n) {
    for (uint32_t i = 0; i < s->chunk_count; i++) {
        const DefChunk* c = chunk_at(s, i);
        // (The parser's label points into the definition it took.)
        if (c->label == label && c->state == CHUNK_WRITTEN && c->label_size == n) return true;
    }
    return false;
}

void md_refs_gap(MarkdownState* s) {
    // The containers are remembered: a chunk goes into those that held it
    // in the source (one written into an item that did not would loosen
    // its list, into a quote that had ended would join it).
    const Layout* l = &s->layout;
    // A leaf with no text may stand before the next chunk or after it: the
    // gap stays where it was (a chunk put before the leaf means the same as
    // one after it), for a chunk in the containers the leaf is in.
    if (s->src_done == s->leaf_src) {
        if (s->gap_min_level < l->depth) s->gap_min_level = l->depth;
        s->gap_behind = 1;
        return;
    }
    s->gap_valid = 0;
    if (l->depth > MD_ITEM_DEPTH_MAX) return;
    for (uint32_t g = 0; g < l->depth; g++) {
        const LayoutFrame* f = &l->frames[g];
        s->gap_frames[g] = {.kind = f->kind,
                            .prefix_end = f->prefix_end,
                            .src_col = f->kind == FRAME_ITEM ? s->item_src_col[g] : 0};
    }
    s->gap_depth = l->depth;
    s->gap_min_level = 0;
    s->gap_item_seen = 0;
    s->gap_behind = 0;
    s->gap_pop_depth = l->depth;
    s->gap_valid = 1;
    s->gap_start = 0;
    s->gap_pos = s->out.position;
    s->gap_src = s->src_done;
    s->gap_prefix.size = 0;
    if (s->layout.prefix.size &&
        byte_buffer_append(&s->gap_prefix, s->layout.prefix.data, s->layout.prefix.size) != 0)
        s->gap_valid = 0;
}

void md_refs_before_heading(MarkdownState* s) {
    // The heading's line holds its prefix already: each chunk's lines go
    // there, then a separator line and the prefix again.
    const Layout* l = &s->layout;
    Writer* w = &s->out;
    for (uint32_t i = 0; i < s->heading_chunks; i++) {
        const DefChunk* c = chunk_at(s, s->heading_chunk + i);
        const char* p = s->def_text.data + c->text;
        const char* end = p + c->text_size;
        for (bool first = true; p < end; first = false) {
            const char* nl = static_cast<const char*>(memchr(p, '\n', size_t(end - p)));
            if (!first) writer_put(w, l->prefix.data, l->prefix.size);
            writer_put(w, p, uint32_t(nl - p + 1));
            p = nl + 1;
        }
        writer_put(w, l->prefix.data, layout_prefix_trimmed(l));
        writer_byte(w, '\n');
        writer_put(w, l->prefix.data, l->prefix.size);
    }
    s->heading_chunks = 0;
}

void md_refs_bind(MarkdownState* s) {
    // The blank-separated runs of lines that end the document, from the
    // last one back, while each is definitions only.
    const char* end = s->doc + s->doc_size;
    const char* line = md_line_start_of(s, end);
    const char* start = nullptr;
    const char* chunk_end = end;
    for (;;) {
        while (line && md_blank_line(line, end)) {
            chunk_end = line;
            line = md_previous_line(s, line);
        }
        if (!line) break;
        const char* first = line;
        while (line && !md_blank_line(line, end)) {
            first = line;
            line = md_previous_line(s, line);
        }
        if (!md_all_definitions(first, chunk_end, (s->parse_flags & PARSE_FOOTNOTES) != 0)) break;
        start = first;
        chunk_end = first;
        if (!line) break;
    }
    find_chunks(s, start ? start : end);
    s->chunk_from = s->chunk_count ? uintptr_t(chunk_at(s, 0)->from) : UINTPTR_MAX;
    s->gap_valid = 1;
    s->gap_start = 1;
    s->gap_src = s->src_done;
    if (!start) return;
    s->trailing_defs = start;
    // The whole tail: its definitions are known from the start.
    remember_definitions(s, start, end, uint32_t(start - s->doc), 0);
}

bool md_refs_before_paragraph(MarkdownState* s, const char* text, uint32_t at) {
    // Lines right before the text's line, after everything written so far
    // and not blank: definitions the paragraph gave up, when they read as
    // a run of definitions ending where the text's line starts. They go in
    // front of the paragraph's content, written from output position `at`.
    const char* here = md_line_start_of(s, text);
    // Most paragraphs follow a blank line (or open the document): nothing
    // before them to give up.
    {
        const char* q = here;
        if (q > s->doc && q[-1] == '\n') q--;
        if (q > s->doc && q[-1] == '\r') q--;
        while (q > s->doc && (q[-1] == ' ' || q[-1] == '\t')) q--;
        if (q == s->doc || q[-1] == '\n' || q[-1] == '\r') return false;
    }
    // The paragraph must not start on the text's line: before the text
    // only quote markers, indentation, span openers and an escape's
    // backslash (no list marker).
    const char* lead = md_content_of(here, text);
    for (const char* q = lead; q < text; q++)
        if (!*q || !strchr("*_~`[!$\\", *q)) return false;
    uint32_t quotes = md_quote_markers(here, lead);
    const char* line = md_previous_line(s, here);
    const char* from = nullptr;
    const char* first = nullptr;  // behind the list markers that open the paragraph's item
    // (A lazy text line has fewer quote markers than the definitions.)
    while (line && line >= s->src_done && !md_blank_line(line, here) &&
           md_quote_markers(line, md_content_of(line, here)) >= quotes) {
        // A line opening an item opens the paragraph too.
        const char* e = md_line_end_of(line, here);
        const char* c = md_content_of(line, e);
        if (md_starts_item(c, e)) {
            while (md_starts_item(c, e)) {
                while (c < e && *c != ' ' && *c != '\t') c++;
                while (c < e && (*c == ' ' || *c == '\t')) c++;
            }
            if (c < e) {
                from = line;
                first = c;
            }
            break;
        }
        from = line;
        line = md_previous_line(s, line);
    }
    if (!from) return false;
    // The stripped lines, once; then from each candidate start a run of
    // definitions must reach the end. A run that fails at some line fails
    // there from every later start on its own line boundaries too, so the
    // next try begins after that line: linear in the lines.
    ByteBuffer* t = &s->scratch;
    md_strip_lines(t, from, here, first);
    const char* end = t->data + t->size;
    for (const char* start = t->data; start && start < end;) {
        const char* stop = md_definitions_end(start, end, (s->parse_flags & PARSE_FOOTNOTES) != 0);
        if (stop == end) {
            // Each line behind the prefix, as the paragraph's lines are.
            ByteBuffer* out = &s->def_insert;
            out->size = 0;
            for (const char* q = start; q < end;) {
                const char* nl = static_cast<const char*>(memchr(q, '\n', size_t(end - q)));
                byte_buffer_append(out, q, uint32_t(nl - q + 1));
                byte_buffer_append(out, s->layout.prefix.data, s->layout.prefix.size);
                q = nl + 1;
            }
            if (!md_insert_at(&s->out, at, out->data, out->size)) return false;
            remember_definitions(s, start, end, uint32_t(from - s->doc), 0);
            return true;
        }
        const char* nl = static_cast<const char*>(memchr(stop, '\n', size_t(end - stop)));
        start = nl ? nl + 1 : nullptr;
    }
    return false;
}

void md_refs_finish(MarkdownState* s) {
    if (s->chunk_count) {
        settle_to(s, s->doc + s->doc_size);
        write_left_definitions(s);
    }
    const char* p = s->trailing_defs;
    if (!p || p < s->src_done) return;
    Layout* l = &s->layout;
    layout_block_start(l, 0, 0);
    const char* end = s->doc + s->doc_size;
    // Written as they stand, blank lines between runs included.
    while (p < end) {
        const char* e = md_line_end_of(p, end);
        writer_put(&s->out, p, uint32_t(e - p));
        writer_byte(&s->out, '\n');
        p = e;
        if (p < end && *p == '\r') p++;
        if (p < end && *p == '\n') p++;
    }
    l->line = LINE_EMPTY;
}

bool md_ref_link_tail(MarkdownState* s, const LinkDetail* d, const char* open) {
    // The source after the link text: its last text, closing delimiters,
    // then "]".
    const char* p = s->text_end;
    const char* end = s->doc + s->doc_size;
    if (!p || !s->known.size) return false;
    while (p < end && (*p == '*' || *p == '_' || *p == '~' || *p == '`' || *p == '$')) p++;
    if (p >= end || *p != ']') return false;
    const char* close = p;
    const char* label = nullptr;
    uint32_t label_size = 0;
    bool full = false, collapsed = false;
    if (close + 1 < end && close[1] == '[') {
        const char* q = close + 2;
        while (q < end && *q != ']' && *q != '[') q += *q == '\\' && q + 1 < end ? 2 : 1;
        if (q >= end || *q != ']') return false;
        label = close + 2;
        label_size = uint32_t(q - label);
        full = label_size != 0;
        collapsed = label_size == 0;
    } else if (close + 1 < end && close[1] == '(') {
        return false;
    }
    if (!full) {
        // Collapsed and shortcut references are labelled by the link text.
        if (!open || open >= close) return false;
        label = open + 1;
        label_size = uint32_t(close - label);
    }
    const KnownDef* k = known_definition(s, label, label_size);
    if (!k || !same_value(s->def_text.data + k->dest, k->dest_size, &d->href) ||
        !same_value(s->def_text.data + k->title, k->title_size, &d->title))
        return false;
    const_cast<KnownDef*>(k)->used = true;
    if (full) {
        writer_lit(&s->out, "][");
        writer_put(&s->out, label, label_size);
        writer_byte(&s->out, ']');
    } else {
        writer_put(&s->out, "][]", collapsed ? 3 : 1);
    }
    return true;
}
