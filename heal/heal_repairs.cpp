// Structural heal repairs on the open tail: trailing space, a half-typed
// HTML tag, unfinished links and images, a list marker with no content yet,
// and list items that start with ">" and a number.
#include <cstring>

#include "heal/heal_passes.h"
#include "parser/parser.h"

namespace {

// The inline text at the end can hold markup to repair.
bool has_region(const HealTail* h) {
    return h->region != HEAL_NONE && h->region <= h->b->length;
}

void cut(HealTail* h, uint32_t at) {
    heal_buffer_cut_trim(h->b, at);
    heal_tail_changed(h, true);
}

// [p, end) is a thematic break: three or more of one of "-", "*", "_" and
// blanks only.
bool thematic_break(const char* t, uint32_t p, uint32_t end) {
    char c = 0;
    uint32_t count = 0;
    for (uint32_t i = p; i < end; i++) {
        if (t[i] == ' ' || t[i] == '\t') continue;
        if (t[i] == '>' && count == 0) {
            c = 0;
            continue;
        }
        if (t[i] != '-' && t[i] != '*' && t[i] != '_') return false;
        if (c && t[i] != c) return false;
        c = t[i];
        count++;
    }
    return count >= 3;
}

}  // namespace

// A tag being typed at the end ("Hi <spa") is cut off: the first "<" before
// a letter or "/" after the last ">" of the last line, outside code spans.
void heal_cut_partial_tag(HealTail* h) {
    if (!h->html && !has_region(h)) return;
    const char* t = h->b->data;
    uint32_t n = h->b->length;
    uint32_t from = n;
    while (from > 0 && !heal_line_break(t[from - 1]) && t[from - 1] != '>') from--;
    uint32_t lo = 0;
    uint32_t hi = n;  // markup is read in [lo, hi)
    if (!h->html) {
        const HealScan& s = *heal_tail_scan(h);
        lo = s.verbatim_end > h->region ? s.verbatim_end : h->region;
        if (s.code_pos != HEAL_NONE) hi = s.code_pos;
    }
    if (from < lo) from = lo;
    for (uint32_t k = from; k + 1 < hi; k++) {
        unsigned char next = static_cast<unsigned char>(t[k + 1]);
        if (t[k] == '<' && (heal_ascii_letter(next) || next == '/') && !is_escaped(t, k)) {
            // Where cutting would make the line start a block (a fence whose
            // info string lost its backtick), the "<" is escaped instead.
            if (heal_edit_starts_block(t, n, k, k, n)) {
                heal_buffer_insert(h->b, k, "\\", 1);
                heal_tail_changed(h, false);
            } else {
                cut(h, k);
            }
            return;
        }
    }
}

// An unfinished destination: a "](" whose "(" has neither ")" nor a line
// feed after it. An image is removed; a link keeps an empty destination.
void heal_close_partial_destination(HealTail* h) {
    if (!has_region(h)) return;
    HealScan s = *heal_tail_scan(h);
    if (s.dest_open == HEAL_NONE) return;
    const char* t = h->b->data;
    uint32_t close = s.dest_open - 1;  // the "]"
    uint32_t depth = 1;
    uint32_t open = HEAL_NONE;  // the matching "["
    for (uint32_t k = close; k > h->region; k--) {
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
    if (open == HEAL_NONE) return;
    // Cut short, the line must not turn into a fence (an info string that
    // loses its backtick) or any other block.
    bool image = open > 0 && t[open - 1] == '!';
    uint32_t keep = image ? open - 1 : s.dest_open + 1;
    if (heal_edit_starts_block(t, h->b->length, open, keep, h->b->length)) return;
    if (image) {
        cut(h, open - 1);
    } else {
        h->b->length = s.dest_open + 1;
        heal_buffer_append(h->b, ")", 1);
        heal_tail_changed(h, false);  // the last line only loses its end
    }
}

namespace {

// With footnotes, "[^" at p and up to the end only what a footnote label
// may hold: a reference still being typed. Not with a "<" or ">" in it:
// those bytes may be a tag's, which the partial-tag repair cuts, and the
// two cuts would each uncover the other's work, round after round.
bool typing_footnote_ref(const HealTail* h, uint32_t p) {
    const char* t = h->b->data;
    const uint32_t n = h->b->length;
    if (!(h->parse_flags & PARSE_FOOTNOTES) || p + 1 >= n || t[p + 1] != '^') return false;
    for (uint32_t k = p + 2; k < n; k++)
        if (t[k] == ' ' || t[k] == '\t' || t[k] == '\0' || t[k] == '<' || t[k] == '>' ||
            heal_line_break(t[k]))
            return false;
    return true;
}

}  // namespace

// Every "[" that no later "]" closes (outside code spans, escapes honoured)
// is deleted ("a [b" becomes "a b"); from an image opener "![" on, or a
// footnote reference being typed ("a [^no"), the text is removed. All of
// them at once, so healing again finds none.
void heal_drop_unclosed_brackets(HealTail* h) {
    if (!has_region(h)) return;
    HealScan s = *heal_tail_scan(h);
    if (s.bracket_count == 0 || s.bracket_count > HEAL_MAX_BRACKETS) return;
    uint32_t count = s.bracket_count;
    for (uint32_t i = 0; i < s.bracket_count; i++) {
        uint32_t p = s.brackets[i];
        const bool image = p > 0 && h->b->data[p - 1] == '!' && !is_escaped(h->b->data, p - 1);
        const uint32_t from = image ? p - 1 : p;
        if ((image || typing_footnote_ref(h, p)) &&
            !heal_edit_starts_block(h->b->data, h->b->length, from, from, h->b->length)) {
            cut(h, from);
            count = i;
            break;
        }
    }
    for (uint32_t i = count; i-- > 0;) {
        uint32_t p = s.brackets[i];
        // Where removing it would start a block, the bracket is escaped
        // instead: it shows as it did, and healing again leaves it.
        const char* t = h->b->data;
        bool joins = p > 0 && p + 1 < h->b->length && t[p - 1] == t[p + 1] &&
                     (t[p + 1] == '`' || t[p + 1] == '*' || t[p + 1] == '_' || t[p + 1] == '~' ||
                      t[p + 1] == '$');  // removed, it would join two runs into one
        if (joins || heal_edit_starts_block(t, h->b->length, p, p, p + 1)) {
            heal_buffer_insert(h->b, p, "\\", 1);
            continue;
        }
        // A bracket at the end goes with the blanks before it, as a cut does.
        if (s.brackets[i] + 1 == h->b->length)
            heal_buffer_cut_trim(h->b, s.brackets[i]);
        else
            heal_buffer_remove(h->b, s.brackets[i]);
    }
    heal_tail_changed(h, true);
}

// The last line holds only quote marks and list markers, or one or two "-"
// or "=" under a line of text: an item or an underline still being typed.
// It shows nothing yet, and as it stands it would show an empty item or turn
// the line above into a heading, so it is held back until content arrives.
void heal_drop_marker_line(HealTail* h) {
    if (h->code) return;
    const char* t = h->b->data;
    uint32_t n = h->b->length;
    uint32_t from = heal_line_start(t, n);
    if (from == n || thematic_break(t, from, n)) return;
    if (h->end.empty_item) {
        h->b->length = from;
        heal_tail_changed(h, true);
        return;
    }
    // A marker the parser reads as text (after a paragraph line) is one
    // too, unless indented as far as code.
    uint32_t lead = from;
    while (lead < n && t[lead] == ' ') lead++;
    if (lead - from > 3 || (lead < n && t[lead] == '\t')) return;
    uint32_t p = from;
    bool marker = false;
    while (p < n) {
        if (t[p] == ' ' || t[p] == '\t' || t[p] == '>') {
            p++;
            continue;
        }
        uint32_t q = heal_list_marker_end(t, p, n);
        if (q == HEAL_NONE) break;
        marker = true;
        p = q;
    }
    bool underline = false;
    if (p < n && from > 0) {
        // One or two "-" or "=" after at most three spaces, under text.
        uint32_t q = from;
        while (q < n && q - from < 3 && t[q] == ' ') q++;
        uint32_t len = n - q;
        uint32_t prev = from - 1;  // the previous line's break
        if (prev > 0 && t[prev] == '\n' && t[prev - 1] == '\r') prev--;
        underline = len >= 1 && len <= 2 && (t[q] == '=' || t[q] == '-') && t[n - 1] == t[q] &&
                    prev > 0 && !heal_line_break(t[prev - 1]);
    }
    if ((marker && p == n) || underline) {
        h->b->length = from;
        heal_tail_changed(h, true);
    }
}

namespace {

// The offset of the ">" of a line reading like a list item whose content is
// ">" and a number ("- >5", "1. >= 3", "* > $100"), or HEAL_NONE.
uint32_t quote_number_at(const char* t, uint32_t length, uint32_t line) {
    uint32_t i = line;
    while (i < length && (t[i] == ' ' || t[i] == '\t')) i++;
    if (i >= length) return HEAL_NONE;
    if (t[i] == '*' || t[i] == '+' || t[i] == '-') {
        i++;
    } else if (heal_ascii_digit(t[i])) {
        while (i < length && heal_ascii_digit(t[i])) i++;
        if (i >= length || (t[i] != '.' && t[i] != ')')) return HEAL_NONE;
        i++;
    } else {
        return HEAL_NONE;
    }
    if (i + 1 >= length || t[i] != ' ' || t[i + 1] != '>') return HEAL_NONE;
    uint32_t gt = i + 1;
    i = gt + 1;
    if (i < length && t[i] == '=') i++;
    while (i < length && t[i] == ' ') i++;
    if (i < length && t[i] == '$') i++;
    if (i >= length || !heal_ascii_digit(t[i])) return HEAL_NONE;
    return gt;
}

}  // namespace

// "- >50%" becomes "- \>50%" so that the item is not a block quote, on the
// lines of the block holding the end (each such line starts an item, so
// there is one at most, but the walk does not count on it).
void heal_escape_quote_numbers(HealTail* h) {
    if (!has_region(h)) return;
    uint32_t line = heal_line_start(h->b->data, h->region);
    while (line < h->b->length && !h->b->failed) {
        uint32_t gt = quote_number_at(h->b->data, h->b->length, line);
        if (gt != HEAL_NONE) {
            heal_buffer_insert(h->b, gt, "\\", 1);
            // Such a line starts an item, so it is the block's first: the
            // block is now the item's paragraph, from the backslash on.
            heal_tail_changed(h, line != heal_line_start(h->b->data, h->region));
            h->region = gt;
        }
        const void* lf = memchr(h->b->data + line, '\n', h->b->length - line);
        if (!lf) break;
        line = uint32_t(static_cast<const char*>(lf) - h->b->data) + 1;
    }
}
