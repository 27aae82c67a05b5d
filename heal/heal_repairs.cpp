// Structural heal repairs: trailing space, ">" at the start of a list item,
// a half-typed HTML tag, the setext guard, unfinished links and images.
#include <cstring>

#include "heal/growth.h"
#include "heal/heal_passes.h"

namespace {

// Pass 0: a single trailing space is dropped (two or more are a hard break
// being typed and stay); a text of one space becomes empty.
void trim_trailing_space(HealBuffer* b) {
    const char* t = b->data;
    uint32_t n = b->length;
    if (n == 0 || t[n - 1] != ' ') return;
    if (n == 1) {
        b->length = 0;
    } else if (t[n - 2] != ' ') {
        b->length = n - 1;
    }
}

// The offset of the ">" of a line reading like a list item whose content is
// ">" and a number ("- >5", "1. >= 3", "* > $100"), or UINT32_MAX.
// `line` is the line's first byte; every byte examined is on that line.
uint32_t quote_number_at(const char* t, uint32_t length, uint32_t line) {
    uint32_t i = line;
    while (i < length && (t[i] == ' ' || t[i] == '\t')) i++;
    if (i >= length) return UINT32_MAX;
    if (t[i] == '*' || t[i] == '+' || t[i] == '-') {
        i++;
    } else if (heal_ascii_digit(t[i])) {
        while (i < length && heal_ascii_digit(t[i])) i++;
        if (i >= length || (t[i] != '.' && t[i] != ')')) return UINT32_MAX;
        i++;
    } else {
        return UINT32_MAX;
    }
    if (i + 1 >= length || t[i] != ' ' || t[i + 1] != '>') return UINT32_MAX;
    uint32_t gt = i + 1;
    i = gt + 1;
    if (i < length && t[i] == '=') i++;
    while (i < length && t[i] == ' ') i++;
    if (i < length && t[i] == '$') i++;
    if (i >= length || !heal_ascii_digit(t[i])) return UINT32_MAX;
    return gt;
}

// Walks the lines of t once, calling `escape` for the ">" of every list
// item that must not start a block quote (outside fences). Returns their count.
template <typename Escape>
uint32_t scan_quote_numbers(const char* t, uint32_t length, Escape escape) {
    FenceCursor fence;
    fence_cursor_init(&fence, t, length);
    uint32_t count = 0;
    uint32_t line = 0;
    while (line < length) {
        uint32_t gt = quote_number_at(t, length, line);
        // A backslash before ">" is not next to a backtick, so it changes no
        // fence state: the state of the unedited text is the one that counts.
        if (gt != UINT32_MAX && !fence_cursor_open_at(&fence, gt)) {
            escape(gt);
            count++;
        }
        const void* lf = memchr(t + line, '\n', length - line);
        if (!lf) break;
        line = uint32_t(static_cast<const char*>(lf) - t) + 1;
    }
    return count;
}

// Pass 1: "- >50%" becomes "- \>50%" so the item is not a block quote.
// All backslashes go in with one copy into a fresh block, so many such
// lines cost one pass over the text, not one move of the tail per line.
void escape_quote_numbers(HealBuffer* b) {
    const char* t = b->data;
    uint32_t length = b->length;
    uint32_t k = scan_quote_numbers(t, length, [](uint32_t) {});
    if (k == 0) return;
    if (uint64_t(length) + k > UINT32_MAX) {
        b->failed = 1;
        return;
    }
    uint32_t capacity =
        uint64_t(length) + k > b->capacity ? grown_byte_capacity(b->capacity, k) : b->capacity;
    char* out = static_cast<char*>(b->allocator->allocate(capacity, b->allocator->ctx));
    if (!out) {
        b->failed = 1;
        return;
    }
    uint32_t from = 0;  // next source byte to copy
    uint32_t to = 0;    // next output byte
    scan_quote_numbers(t, length, [&](uint32_t gt) {
        memcpy(out + to, t + from, gt - from);
        to += gt - from;
        out[to++] = '\\';
        from = gt;
    });
    memcpy(out + to, t + from, length - from);
    heal_buffer_adopt(b, out, capacity, length + k);
}

// Pass 2: a tag being typed at the end ("Hi <spa") is cut off. The last "<"
// on the last line (after any ">") decides.
void cut_partial_tag(HealBuffer* b) {
    const char* t = b->data;
    uint32_t n = b->length;
    for (uint32_t k = n; k > 0; k--) {
        char c = t[k - 1];
        if (c == '\n' || c == '>') return;
        if (c != '<') continue;
        uint32_t lt = k - 1;
        if (lt + 1 >= n || !(heal_ascii_letter(t[lt + 1]) || t[lt + 1] == '/')) return;
        if (lt == 0) {
            b->length = 0;
        } else if (!fence_open_at(t, n, lt)) {
            heal_buffer_cut_trim(b, lt);
        }
        return;
    }
}

// Pass 3: "text\n-" would make "text" a setext heading while the rule is
// typed; a zero width space after the "-" or "=" keeps it a paragraph.
void guard_setext_underline(HealBuffer* b) {
    const char* t = b->data;
    uint32_t n = b->length;
    uint32_t start = n;  // first byte of the last line
    while (start > 0 && t[start - 1] != '\n') start--;
    uint32_t len = n - start;
    if (start == 0 || len == 0 || len > 2) return;
    char c = t[start];
    if (c != '-' && c != '=') return;
    if (len == 2 && t[start + 1] != c) return;
    uint32_t lf = start - 1;
    if (lf == 0 || t[lf - 1] == '\n') return;  // the previous line is empty
    heal_buffer_append(b, "\xE2\x80\x8B", 3);
}

// Pass 4a. An unfinished destination: the last "](" with neither ")" nor a
// line feed after its "(" (a destination cannot hold a line feed, so one
// there means the link is not what is still arriving, and the lines after
// it are kept). An image is removed; a link keeps an empty destination.
// Returns true when it made its repair.
bool close_partial_destination(HealBuffer* b) {
    const char* t = b->data;
    uint32_t n = b->length;
    uint32_t close = UINT32_MAX;  // offset of the "]" of the last "]("
    for (uint32_t k = n; k >= 2; k--) {
        if (t[k - 2] == ']' && t[k - 1] == '(') {
            close = k - 2;
            break;
        }
    }
    if (close == UINT32_MAX) return false;
    for (uint32_t k = close + 2; k < n; k++) {
        if (t[k] == ')' || t[k] == '\n') return false;
    }
    uint32_t depth = 1;
    uint32_t open = UINT32_MAX;  // offset of the matching "["
    for (uint32_t k = close; k > 0; k--) {
        char c = t[k - 1];
        if (c == ']') {
            depth++;
        } else if (c == '[') {
            if (depth == 1) {
                open = k - 1;
                break;
            }
            depth--;
        }
    }
    if (open == UINT32_MAX) return false;
    if (open > 0 && t[open - 1] == '!') {
        heal_buffer_cut_trim(b, open - 1);
    } else {
        b->length = close + 2;
        heal_buffer_append(b, ")", 1);
    }
    return true;
}

// Pass 4b. The last "[" that no later "]" closes (escapes honoured): an image
// opener "![" is removed with everything after it, a lone "[" is deleted.
void drop_unclosed_bracket(HealBuffer* b) {
    char* t = b->data;
    uint32_t n = b->length;
    for (uint32_t k = n; k > 0; k--) {
        char c = t[k - 1];
        if (c == ']' && !is_escaped(t, k - 1)) return;
        if (c != '[' || is_escaped(t, k - 1)) continue;
        uint32_t open = k - 1;
        if (open > 0 && t[open - 1] == '!') {
            heal_buffer_cut_trim(b, open - 1);
        } else {
            memmove(t + open, t + open + 1, n - open - 1);
            b->length = n - 1;
        }
        return;
    }
}

}  // namespace

void heal_structural_repairs(HealBuffer* b) {
    trim_trailing_space(b);
    if (b->length == 0) return;
    escape_quote_numbers(b);
    if (b->failed) return;
    cut_partial_tag(b);
    if (b->length == 0) return;
    guard_setext_underline(b);
    if (b->failed) return;
    if (fence_open_at(b->data, b->length, b->length)) return;
    if (!close_partial_destination(b)) drop_unclosed_bracket(b);
}
