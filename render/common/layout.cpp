// Line layout: the container stack, prefixes, separators, list numbers,
// and the column of the text with word wrapping.
#include "render/common/layout.h"

#include <cstdlib>
#include <cstring>

#include "render/common/detail.h"
#include "render/common/display_width.h"
#include "render/common/record_array.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void layout_init(Layout* l, Writer* out, BlankStyle style) {
    memset(static_cast<void*>(l), 0, sizeof *l);
    l->out = out;
    l->blank_style = style;
}

void layout_free(Layout* l) {
    free(l->frames);
    byte_buffer_free(&l->prefix);
    byte_buffer_free(&l->blank);
    byte_buffer_free(&l->carry);
    l->frames = nullptr;
    l->depth = l->capacity = l->lost = 0;
}

namespace {

// First allocation of the frame stack; it doubles when full.
constexpr uint32_t FRAMES_INITIAL = 16;

int reserve_frame(Layout* l) {
    if (l->depth < l->capacity) return 0;
    return record_array_reserve_for(&l->frames, l->depth, &l->capacity, FRAMES_INITIAL);
}

// byte_buffer_append, inline while the bytes are few and fit: prefixes are
// pushed and popped over and over in the same buffer.
[[gnu::always_inline]] inline int append_short(ByteBuffer* b, const char* bytes, uint32_t n) {
    if (n == 0) return 0;
    if (n > 16 || b->capacity - b->size < n) return byte_buffer_append(b, bytes, n);
    copy_short(b->data + b->size, bytes, n);
    b->size += n;
    return 0;
}

LayoutFrame* list_open(Layout* l, int ordered, uint32_t start, int tight) {
    layout_container_start(l);
    LayoutFrame* f = layout_push(l, FRAME_LIST, "", 0, "", 0);
    if (!f) return nullptr;
    f->ordered = uint8_t(ordered);
    f->next_number = start;
    f->tight = uint8_t(tight != 0);
    return f;
}

}  // namespace

namespace {

// Columns of bytes the renderer draws again and again (bar prefixes, list
// markers with their escape sequences), measured once while they repeat.
uint32_t measured_width(Layout* l, const char* bytes, uint32_t size) {
    if (size == l->measured_size && !memcmp(bytes, l->measured, size)) return l->measured_cols;
    uint32_t cols = display_width(bytes, size);
    if (size <= LAYOUT_MEASURED_MAX) {
        memcpy(l->measured, bytes, size);
        l->measured_size = size;
        l->measured_cols = cols;
    }
    return cols;
}

}  // namespace

LayoutFrame* layout_push(Layout* l, LayoutFrameKind kind, const char* prefix, uint32_t prefix_size,
                         const char* blank, uint32_t blank_size) {
    uint32_t prefix_old = l->prefix.size, blank_old = l->blank.size;
    // Columns matter only to wrapping and tables; an item's indentation is
    // spaces, counted without a call.
    uint32_t cols = 0;
    if (prefix_size && l->width) {
        uint32_t spaces = 0;
        while (spaces < prefix_size && prefix[spaces] == ' ') spaces++;
        cols = spaces == prefix_size ? spaces : measured_width(l, prefix, prefix_size);
    }
    // Past the shown depth (or half the width) the frame's bytes give way
    // to the compact marker.
    bool hide = prefix_size && l->compact_open &&
                (l->hidden || l->shown >= LAYOUT_SHOWN_MAX ||
                 (l->width && l->prefix_cols + cols > l->width / 2));
    if (hide) prefix_size = blank_size = 0;
    if (l->lost || reserve_frame(l) != 0 || append_short(&l->prefix, prefix, prefix_size) ||
        append_short(&l->blank, blank, blank_size)) {
        l->prefix.size = prefix_old;
        l->blank.size = blank_old;
        l->lost++;
        return nullptr;
    }
    LayoutFrame* f = &l->frames[l->depth++];
    if (hide) l->hidden++;
    if (prefix_size) {
        l->shown++;
        l->prefix_cols += cols;
    }
    *f = LayoutFrame{.kind = kind,
                     .tight = 0,
                     .ordered = 0,
                     .marker = 0,
                     .has_prefix = uint8_t(prefix_size != 0),
                     .hidden = uint8_t(hide),
                     .next_number = 0,
                     .prefix_end = l->prefix.size,
                     .blank_end = l->blank.size,
                     .prefix_cols = l->prefix_cols};
    // A container opened right after a list marker starts on the marker's
    // line ("- > quote"), so its bytes go there now.
    if (l->line == LINE_MARKER && kind != FRAME_ITEM) {
        writer_put(l->out, prefix, prefix_size);
        if (f->has_prefix) l->column += cols;
    }
    return f;
}

void layout_pop(Layout* l) {
    if (l->lost) {
        l->lost--;
        return;
    }
    if (l->depth == 0) return;
    const LayoutFrame& f = l->frames[--l->depth];
    if (f.hidden) l->hidden--;
    if (f.has_prefix) l->shown--;
    l->prefix.size = l->depth ? l->frames[l->depth - 1].prefix_end : 0;
    l->blank.size = l->depth ? l->frames[l->depth - 1].blank_end : 0;
    l->prefix_cols = l->depth ? l->frames[l->depth - 1].prefix_cols : 0;
}

LayoutFrame* layout_list(Layout* l) {
    for (uint32_t i = l->depth; i > 0; i--)
        if (l->frames[i - 1].kind == FRAME_LIST) return &l->frames[i - 1];
    return nullptr;
}

uint32_t layout_take_number(Layout* l) {
    LayoutFrame* list = layout_list(l);
    return list ? list->next_number++ : 1;
}

namespace {

// Writes the compact marker for the hidden frames; returns its columns.
uint32_t write_compact(Layout* l) {
    Writer* w = l->out;
    uint32_t from = w->position;
    writer_put(w, l->compact_open, l->compact_open_size);
    writer_u32(w, l->hidden);
    writer_put(w, l->compact_close, l->compact_close_size);
    return l->compact_cols + (w->position - from - l->compact_open_size - l->compact_close_size);
}

// Takes back the spaces at the end of the row (before a line end), keeping
// what was written after them (closing escapes).
void trim_row_end(Layout* l) {
    Writer* w = l->out;
    if (!l->can_break || l->word_cols || !w->holding || w->hold_from != l->break_at) return;
    uint32_t spaces = l->word_start - l->break_at;
    uint32_t tail = w->position - l->word_start;
    if (spaces + tail > w->used) return;
    char* end = w->buffer + w->used;
    memmove(end - tail - spaces, end - tail, tail);
    w->used -= spaces;
    w->position -= spaces;
    l->column -= spaces;
}

// Ends the row at break_at and moves the word after it to the next row.
// Returns false when the bytes are no longer held (nothing changes then).
bool wrap_row(Layout* l) {
    Writer* w = l->out;
    l->can_break = 0;
    if (!w->holding || w->hold_from != l->break_at) return false;
    uint32_t tail = w->position - l->word_start;
    uint32_t cut = w->position - l->break_at;
    if (cut > w->used) return false;
    l->carry.size = 0;
    if (byte_buffer_append(&l->carry, w->buffer + w->used - tail, tail) != 0) return false;
    w->used -= cut;
    w->position -= cut;
    w->holding = 0;
    l->wrapping = 1;
    layout_newline(l);
    layout_prefix(l);
    l->wrapping = 0;
    writer_put(w, l->carry.data, tail);
    l->column += l->word_cols;
    return true;
}

// A row break at the current position (inside a word too long for a row).
void break_row(Layout* l) {
    layout_newline(l);
    layout_prefix(l);
}

void space_run(Layout* l, uint32_t n) {
    Writer* w = l->out;
    // Spaces that start a row add nothing; spaces that pass the width end it.
    if (l->column <= l->row_cols) return;
    if (l->column + n > l->width) {
        break_row(l);
        return;
    }
    // Spaces right after spaces extend the same break.
    if (!(l->can_break && l->word_cols == 0 && w->position == l->word_start)) {
        l->break_at = w->position;
        w->hold_from = w->position;
        w->holding = 1;
        l->can_break = 1;
    }
    for (uint32_t i = 0; i < n; i++) writer_byte(w, ' ');
    l->column += n;
    l->word_start = w->position;
    l->word_cols = 0;
    l->word_epoch++;
}

// A word (no spaces): onto the row, or the next one when it passes the
// width; `plain`: printable ASCII, a column a byte, written as it stands.
template <bool plain>
void word_run(Layout* l, const char* bytes, uint32_t n, EscapeFn escape) {
    uint32_t cols = plain ? n : text_width(bytes, n);
    if (l->column + cols > l->width && l->can_break) wrap_row(l);
    // A word longer than the room left is cut at the width.
    while (l->column + cols > l->width) {
        uint32_t room = l->width > l->column ? l->width - l->column : 0;
        uint32_t used = 0;
        uint32_t take = plain ? (used = room < n ? room : n) : text_prefix(bytes, n, room, &used);
        // Nothing fits on an empty row (a narrow width): what two columns take.
        if (take == 0 && l->column <= l->row_cols)
            take = plain ? (used = n < 2 ? n : 2) : text_prefix(bytes, n, 2, &used);
        if (take == 0 && l->column <= l->row_cols) break;
        if (plain)
            writer_put(l->out, bytes, take);
        else
            escape(l->out, bytes, take);
        l->column += used;
        bytes += take;
        n -= take;
        cols -= used;
        if (n == 0) break;
        break_row(l);
    }
    if (plain)
        writer_put(l->out, bytes, n);
    else
        escape(l->out, bytes, n);
    l->column += cols;
    l->word_cols += cols;
}

}  // namespace

void layout_set_compact(Layout* l, const char* open, uint32_t open_size, const char* close,
                        uint32_t close_size) {
    l->compact_open = open;
    l->compact_open_size = open_size;
    l->compact_close = close;
    l->compact_close_size = close_size;
    l->compact_cols = display_width(open, open_size) + display_width(close, close_size);
}

void layout_newline_wrapped(Layout* l) {
    trim_row_end(l);
    if (l->line_end_hook && (!l->hooks_idle || l->wrapping)) l->line_end_hook(l->owner);
    writer_byte(l->out, '\n');
    l->line = LINE_EMPTY;
    l->can_break = 0;
    l->out->holding = 0;
}

void layout_prefix_full(Layout* l) {
    writer_put(l->out, l->prefix.data, l->prefix.size);
    uint32_t compact = l->hidden ? write_compact(l) : 0;
    if (l->width) l->column = l->row_cols = l->prefix_cols + compact;
    l->line = LINE_OPEN;
    if (l->line_start_hook && (!l->hooks_idle || l->wrapping)) l->line_start_hook(l->owner);
}

void layout_break_lazy(Layout* l) {
    layout_newline(l);
    l->line = LINE_OPEN;
    l->column = l->row_cols = 0;
}

namespace {

constexpr uint64_t ONES = 0x0101010101010101ull, HIGH = 0x8080808080808080ull;
constexpr uint32_t NO_SPACE = UINT32_MAX;

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "byte k of a loaded word is text[k]");

// Top bit of every byte of v that is not printable ASCII: set when the
// byte's own top bit is, when it is below 0x20 (subtracting 0x20 borrows
// into its top bit) or when it is 0x7F (adding 1 carries into it). A borrow
// or carry may flag a neighbour too, but only beside a byte that is flagged.
[[gnu::always_inline]] inline uint64_t refused8(uint64_t v) {
    return (v | (v - 0x20 * ONES) | (v + ONES)) & HIGH;
}

// Top bit of every space of v, exactly, when no byte of v is refused: the
// bytes of x are below 0x80, so adding 0x7F sets a top bit unless x is 0.
[[gnu::always_inline]] inline uint64_t spaces8(uint64_t v) {
    uint64_t x = v ^ (0x20 * ONES);
    return ~(x + 0x7F * ONES) & HIGH;
}

// Whether text is printable ASCII and spaces only (one column a byte,
// passed through every renderer's escaper unchanged), eight bytes a step.
[[gnu::always_inline]] inline bool plain_ascii(const char* text, uint32_t size) {
    uint64_t v;
    uint32_t i = 0;
    for (; i + 8 <= size; i += 8) {
        memcpy(&v, text + i, 8);
        if (refused8(v)) return false;
    }
    uint32_t rest = size - i;
    if (!rest) return true;
    // The last bytes, padded with letters: loaded as the word ending at the
    // text's end and shifted down, or (short texts) copied.
    v = 0x61 * ONES;
    if (size >= 8) {
        memcpy(&v, text + size - 8, 8);
        v = (v >> (8 * (8 - rest))) | ((0x61 * ONES) << (8 * rest));
    } else {
        // Overlapping copies of 4 or of 1 byte (no call).
        char b[8];
        memcpy(b, &v, 8);
        if (rest >= 4) {
            uint32_t x, y;
            memcpy(&x, text, 4);
            memcpy(&y, text + rest - 4, 4);
            memcpy(b, &x, 4);
            memcpy(b + rest - 4, &y, 4);
        } else {
            b[0] = text[0];
            b[rest / 2] = text[rest / 2];
            b[rest - 1] = text[rest - 1];
        }
        memcpy(&v, b, 8);
    }
    return !refused8(v);
}

// Index of the last space of plain ASCII text, or NO_SPACE: eight bytes a
// step from the end, where a space is usually near.
[[gnu::always_inline]] inline uint32_t last_space_of(const char* text, uint32_t size) {
    uint32_t end = size;
    for (; end >= 8; end -= 8) {
        uint64_t v;
        memcpy(&v, text + end - 8, 8);
        if (uint64_t sp = spaces8(v)) return end - 8 + uint32_t(63 - __builtin_clzll(sp)) / 8;
    }
    while (end > 0)
        if (text[--end] == ' ') return end;
    return NO_SPACE;
}

// After n plain ASCII bytes went onto the row at writer position `from`,
// their last run of spaces, [j, e), becomes the row's break.
[[gnu::always_inline]] inline void note_break_run(Layout* l, uint32_t n, uint32_t from, uint32_t j,
                                                  uint32_t e) {
    Writer* w = l->out;
    bool extends = j == 0 && l->can_break && l->word_cols == 0 && from == l->word_start;
    if (!extends) {
        l->break_at = from + j;
        w->hold_from = l->break_at;
        w->holding = 1;
        l->can_break = 1;
    }
    l->word_start = from + e;
    l->word_cols = n - e;
    l->word_epoch++;
}

// The same for text[0, n) with its last space at index `last`, or none.
[[gnu::always_inline]] inline void note_breaks_at(Layout* l, const char* text, uint32_t n,
                                                  uint32_t from, uint32_t last) {
    if (last == NO_SPACE) {
        l->word_cols += n;
        return;
    }
    uint32_t j = last;
    while (j > 0 && text[j - 1] == ' ') j--;
    note_break_run(l, n, from, j, last + 1);
}

void note_breaks(Layout* l, const char* text, uint32_t n, uint32_t from) {
    note_breaks_at(l, text, n, from, last_space_of(text, n));
}

}  // namespace

namespace {

// Texts up to this many bytes that fit the row take the short path: most
// pieces of inline text are a few words between spans, or one space.
constexpr uint32_t SHORT_TEXT_MAX = 32;

// For the SHORT_TEXT_MAX bytes at b: bit k of *spaces set when byte k is a
// space; false when a byte is not printable ASCII.
[[gnu::always_inline]] inline bool short_scan(const char* b, uint32_t* spaces) {
#if defined(__SSE2__)
    __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16));
    // A signed compare below 0x20 takes the C0 bytes and every byte from 0x80.
    __m128i low = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F);
    __m128i bad = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(lo, low), _mm_cmpeq_epi8(lo, del)),
                               _mm_or_si128(_mm_cmplt_epi8(hi, low), _mm_cmpeq_epi8(hi, del)));
    if (_mm_movemask_epi8(bad)) return false;
    __m128i space = _mm_set1_epi8(' ');
    *spaces = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(lo, space))) |
              uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(hi, space))) << 16;
    return true;
#else
    uint64_t refused = 0;
    uint32_t sp = 0;
    for (uint32_t k = 0; k < SHORT_TEXT_MAX / 8; k++) {
        uint64_t v;
        memcpy(&v, b + 8 * k, 8);
        refused |= refused8(v);
        // The top bits of the spaces gathered into the top byte, bit i for byte i.
        sp |= uint32_t(((spaces8(v) >> 7) * 0x0102040810204080ull) >> 56) << (8 * k);
    }
    *spaces = sp;
    return !refused;
#endif
}

// The rest: texts that are long, not plain ASCII or do not fit the row.
// Apart, so that the short path stays a leaf without its register saves.
[[gnu::noinline]] void wrap_text_long(Layout* l, const char* text, uint32_t size, EscapeFn escape);

}  // namespace

namespace {

// layout_wrap_text's body, inline in layout_line_text as well.
[[gnu::always_inline]] inline void wrap_text(Layout* l, const char* text, uint32_t size,
                                             EscapeFn escape) {
    // A short plain ASCII text that fits the row goes onto it as it stands,
    // its last run of spaces becoming the row's break. Spaces that would
    // start a row take the long way, which drops them.
    uint32_t room = l->width > l->column ? l->width - l->column : 0;
    if (size - 1 < SHORT_TEXT_MAX && size <= room && (text[0] != ' ' || l->column > l->row_cols)) {
        // Padded with letters: neither refused nor spaces.
        char b[SHORT_TEXT_MAX];
        memset(b, 'a', sizeof b);
        copy_short(b, text, size);
        uint32_t spaces;
        if (short_scan(b, &spaces)) {
            Writer* w = l->out;
            uint32_t from = w->position;
            if (w->used <= WRITER_BUFFER_SIZE - SHORT_TEXT_MAX) {
                memcpy(w->buffer + w->used, b, SHORT_TEXT_MAX);
                w->used += size;
                w->position += size;
            } else {
                writer_put(w, text, size);
            }
            l->column += size;
            if (spaces) {
                uint32_t last = 31 - uint32_t(__builtin_clz(spaces));
                // The bytes before the last space that are not spaces: the
                // run of spaces starts after the last of them.
                uint32_t words = ~spaces & ((1u << last) - 1);
                uint32_t j = words ? 32 - uint32_t(__builtin_clz(words)) : 0;
                note_break_run(l, size, from, j, last + 1);
            } else {
                l->word_cols += size;
            }
            l->line = LINE_OPEN;
            return;
        }
    }
    wrap_text_long(l, text, size, escape);
}

// layout_line_text for text that arrives on an empty line.
[[gnu::noinline]] int line_text_on_empty_line(Layout* l, const char* text, uint32_t size,
                                              EscapeFn escape) {
    layout_text_line(l);
    layout_text(l, text, size, escape);
    return 0;
}

}  // namespace

void layout_wrap_text(Layout* l, const char* text, uint32_t size, EscapeFn escape) {
    wrap_text(l, text, size, escape);
}

int layout_line_text_full(Layout* l, const char* text, uint32_t size, EscapeFn escape) {
    if (l->line == LINE_EMPTY) return line_text_on_empty_line(l, text, size, escape);
    wrap_text(l, text, size, escape);
    return 0;
}

namespace {

[[gnu::noinline]] void wrap_text_long(Layout* l, const char* text, uint32_t size, EscapeFn escape) {
    // Plain ASCII goes onto the row in runs as long as the row allows, as it
    // stands (every escaper passes it unchanged); the rest word by word
    // through the escaper.
    if (plain_ascii(text, size)) {
        while (size) {
            if (text[0] == ' ' && l->column <= l->row_cols) break;  // spaces that start a row
            uint32_t room = l->width > l->column ? l->width - l->column : 0;
            Writer* w = l->out;
            if (size <= room) {
                uint32_t from = w->position;
                if (!writer_put_short(w, text, size)) writer_put(w, text, size);
                l->column += size;
                note_breaks_at(l, text, size, from, last_space_of(text, size));
                l->line = LINE_OPEN;
                return;
            }
            // The last space the row reaches ends it.
            uint32_t k = room;
            while (k > 0 && text[k] != ' ') k--;
            if (text[k] != ' ') {
                // The first word passes the row: as a word (wrapped to the
                // next row or cut).
                uint32_t n = 0;
                while (n < size && text[n] != ' ') n++;
                word_run<true>(l, text, n, escape);
                text += n;
                size -= n;
                continue;
            }
            uint32_t j = k;
            while (j > 0 && text[j - 1] == ' ') j--;
            if (j) {
                uint32_t from = w->position;
                writer_put(w, text, j);
                l->column += j;
                note_breaks(l, text, j, from);
            }
            while (k < size && text[k] == ' ') k++;
            break_row(l);
            text += k;
            size -= k;
        }
        if (!size) {
            l->line = LINE_OPEN;
            return;
        }
    }
    uint32_t i = 0;
    while (i < size) {
        uint32_t j = i;
        if (text[i] == ' ' || text[i] == '\t') {
            while (j < size && (text[j] == ' ' || text[j] == '\t')) j++;
            space_run(l, j - i);
        } else {
            while (j < size && text[j] != ' ' && text[j] != '\t') j++;
            word_run<false>(l, text + i, j - i, escape);
        }
        i = j;
    }
    l->line = LINE_OPEN;
}

}  // namespace

void layout_wrap_space(Layout* l) {
    // After text on the row, with room for it: the row's break.
    if (l->column > l->row_cols && l->column < l->width) {
        Writer* w = l->out;
        uint32_t from = w->position;
        writer_byte(w, ' ');
        l->column++;
        note_break_run(l, 1, from, 0, 1);
        l->line = LINE_OPEN;
        return;
    }
    wrap_text_long(l, " ", 1, write_plain);
}

void layout_account_wrapped(Layout* l, uint32_t from) {
    l->line = LINE_OPEN;
    Writer* w = l->out;
    uint32_t n = w->position - from;
    if (l->mark_held) {
        w->holding = 0;
        l->mark_held = 0;
    }
    // Held since layout_mark, the bytes are still buffered unless they
    // were too many to hold; those count one column a byte.
    uint32_t cols = n <= w->used ? measured_width(l, w->buffer + w->used - n, n) : n;
    layout_advance_wrapped(l, cols);
}

void layout_advance_wrapped(Layout* l, uint32_t cols) {
    l->line = LINE_OPEN;
    l->column += cols;
    l->word_cols += cols;
    if (l->column > l->width && l->can_break) wrap_row(l);
}

uint32_t layout_write_compact(Layout* l) {
    return write_compact(l);
}

uint32_t layout_copy_prefix(const Layout* l, char* dst, uint32_t cap) {
    uint32_t n = 0;
    auto add = [&](const char* p, uint32_t size) {
        uint32_t k = size < cap - n ? size : cap - n;
        if (k) memcpy(dst + n, p, k);
        n += k;
    };
    add(l->prefix.data, l->prefix.size);
    if (l->hidden) {
        char digits[10];
        uint32_t d = 0, v = l->hidden;
        do {
            digits[sizeof digits - 1 - d++] = char('0' + v % 10);
            v /= 10;
        } while (v);
        add(l->compact_open, l->compact_open_size);
        add(digits + sizeof digits - d, d);
        add(l->compact_close, l->compact_close_size);
    }
    return n;
}

void layout_separate(Layout* l) {
    if (!l->need_blank_line) return;
    l->need_blank_line = 0;
    // Directly inside a tight list (between its items, or between blocks of
    // one of its items) a blank line would make it loose.
    LayoutFrame* top = layout_top(l);
    if (top && top->kind == FRAME_ITEM && l->depth >= 2) top = &l->frames[l->depth - 2];
    if (top && top->kind == FRAME_LIST && top->tight) return;
    switch (l->blank_style) {
        case BLANK_EMPTY:
            break;
        case BLANK_FRAMES: {
            // The prefix without its trailing spaces: "> " gives ">", an
            // item's indentation nothing.
            uint32_t n = l->blank.size;
            while (n && l->blank.data[n - 1] == ' ') n--;
            writer_put(l->out, l->blank.data, n);
            break;
        }
        case BLANK_EMPTY_THEN_BARS:
            // An empty line, then inside an alert a line of the bars up to
            // the innermost alert's.
            for (uint32_t i = l->depth; i > 0; i--) {
                if (l->frames[i - 1].kind != FRAME_ALERT) continue;
                writer_byte(l->out, '\n');
                writer_put(l->out, l->blank.data, l->frames[i - 1].blank_end);
                break;
            }
            break;
    }
    writer_byte(l->out, '\n');
}

void layout_block_start(Layout* l, int after_marker, int with_prefix) {
    if (l->line == LINE_MARKER && after_marker) {
        l->line = LINE_OPEN;
        l->need_blank_line = 0;
        return;
    }
    layout_end_line(l);
    layout_separate(l);
    if (with_prefix) layout_prefix(l);
}

LayoutFrame* layout_list_enter(Layout* l, BlockType type, const void* detail) {
    if (type == BLOCK_OL) {
        const OlDetail* d = detail_or_zero<OlDetail>(detail);
        return list_open(l, 1, d->start, d->tight);
    }
    return list_open(l, 0, 0, detail_or_zero<UlDetail>(detail)->tight);
}

void layout_item_open(Layout* l, const char* indent, uint32_t indent_size, const char* blank,
                      uint32_t blank_size) {
    layout_push(l, FRAME_ITEM, indent, indent_size, blank, blank_size);
    l->line = LINE_MARKER;
}

uint32_t layout_footnote_ref(Layout* l, uint32_t number) {
    Writer* w = l->out;
    uint32_t from = w->position;
    writer_lit(w, "[^");
    writer_u32(w, number);
    writer_byte(w, ']');
    return w->position - from;  // ASCII: a column a byte
}

void layout_footnote_start(Layout* l) {
    l->need_blank_line = 0;
    layout_block_start(l, 0, 1);
}

void layout_footnote_open(Layout* l, uint32_t cols) {
    layout_advance(l, cols);
    // The indentation: spaces as wide as the mark.
    char indent[32];
    uint32_t n = cols < sizeof indent ? cols : uint32_t(sizeof indent);
    memset(indent, ' ', n);
    layout_item_open(l, indent, n, indent, n);
}

void layout_text_line(Layout* l) {
    layout_separate(l);
    layout_prefix(l);
}
