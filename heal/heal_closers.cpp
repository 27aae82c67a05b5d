// Heal delimiter closers: counts each delimiter over the whole text with
// parity rules and appends the closers still missing, the fence last.
#include <cstring>

#include "heal/heal_passes.h"

namespace {

constexpr int kNone = -1;  // the byte before the start or after the end

int byte_at(const char* t, uint32_t length, int64_t i) {
    return i < 0 || i >= int64_t(length) ? kNone : static_cast<unsigned char>(t[i]);
}
bool is_space_or_none(int c) {
    return c == kNone || c == ' ' || c == '\t' || c == '\n';
}
bool is_word(int c) {
    return c != kNone && (heal_ascii_alnum(uint8_t(c)) || c == '_');
}
bool is_alnum(int c) {
    return c != kNone && heal_ascii_alnum(uint8_t(c));
}

bool ends_with(const HealBuffer* b, char c) {
    return b->length > 0 && b->data[b->length - 1] == c;
}

// Stars that can open or close single emphasis: outside fences and math,
// not after a backslash; a run of two counts none and a longer run one; a
// lone star counts unless intraword or standing alone between spaces.
uint32_t count_single_stars(const char* t, uint32_t length) {
    MathCursor math;
    math_cursor_init(&math, t, length);
    bool inside = false;
    uint32_t count = 0;
    uint32_t j = 0;
    while (j < length) {
        j = heal_find_either(t, j, length, '`', '*');
        if (j >= length) break;
        if (t[j] == '`' && heal_fence_marker(t, j, length)) {
            inside = !inside;
            j += 3;
            continue;
        }
        if (inside || t[j] != '*') {
            j++;
            continue;
        }
        int p = byte_at(t, length, int64_t(j) - 1);
        int q = byte_at(t, length, int64_t(j) + 1);
        if (p != '\\' && !math_open_at(&math, j)) {
            if (q == '*' && p != '*') {
                count += byte_at(t, length, int64_t(j) + 2) == '*';
            } else if (p != '*') {
                if (!(is_word(p) && is_word(q)) && !(is_space_or_none(p) && is_space_or_none(q))) {
                    count++;
                }
            }
        }
        j++;
    }
    return count;
}

// A backtick that is not escaped and not part of a run of three or more.
// `run` is the length of the backslash run directly before offset k.
bool is_single_backtick(const char* t, uint32_t length, uint32_t k, uint32_t run) {
    if (run % 2 == 1) return false;
    if (heal_fence_marker(t, k, length)) return false;
    bool before = k > 0 && t[k - 1] == '`';
    if (before && k + 1 < length && t[k + 1] == '`') return false;
    if (before && k > 1 && t[k - 2] == '`') return false;
    return true;
}

// Calls visit(k) for every single backtick in order; stops when it returns false.
template <typename Visit>
void each_single_backtick(const char* t, uint32_t length, Visit visit) {
    uint32_t run = 0;  // backslashes directly before the current byte
    for (uint32_t k = 0; k < length; k++) {
        // Bytes other than backticks and backslashes only end a backslash run.
        uint32_t next = heal_find_either(t, k, length, '`', '\\');
        if (next != k) run = 0;
        if (next >= length) return;
        k = next;
        char c = t[k];
        if (c == '`' && is_single_backtick(t, length, k, run) && !visit(k)) return;
        run = c == '\\' ? run + 1 : 0;
    }
}

uint32_t count_single_backticks(const char* t, uint32_t length) {
    uint32_t count = 0;
    each_single_backtick(t, length, [&](uint32_t) {
        count++;
        return true;
    });
    return count;
}

// Pairing single backticks in order, does offset pos lie strictly between an
// opening one and its closing one? An unclosed last backtick does not count.
bool inside_code_span(const char* t, uint32_t length, uint32_t pos) {
    bool found = false;
    uint32_t open = UINT32_MAX;
    each_single_backtick(t, length, [&](uint32_t k) {
        if (open == UINT32_MAX) {
            if (k > pos) return false;
            open = k;
            return true;
        }
        if (open < pos && pos < k) {
            found = true;
            return false;
        }
        open = UINT32_MAX;
        return true;
    });
    return found;
}

// Pass 5: "***" when an odd number of triple-star runs is left open.
void close_triple_star(HealBuffer* b) {
    const char* t = b->data;
    uint32_t n = b->length;
    bool only_stars = true;
    uint32_t triples = 0;
    uint32_t run = 0;
    bool inside = false;
    for (uint32_t i = 0; i < n;) {
        // A stretch without stars and backticks ends the run once.
        uint32_t next = heal_find_either(t, i, n, '`', '*');
        if (next != i) {
            only_stars = false;
            triples += run / 3;
            run = 0;
            i = next;
            continue;
        }
        if (t[i] == '`' && heal_fence_marker(t, i, n)) {
            only_stars = false;
            triples += run / 3;
            run = 0;
            inside = !inside;
            i += 3;
            continue;
        }
        if (t[i] == '*') {
            if (!inside) run++;
        } else {
            only_stars = false;
            triples += run / 3;
            run = 0;
        }
        i++;
    }
    triples += run / 3;
    if (only_stars || triples % 2 == 0) return;
    if (count_single_stars(t, n) % 2 == 1 || count_pairs(t, n, '*') % 2 == 1) {
        heal_buffer_append(b, "***", 3);
    }
}

// Pass 6: "**" for the last strong opener, unless it is followed only by
// blanks and delimiters, sits in a code span, or starts a thematic break.
void close_double_star(HealBuffer* b) {
    const char* t = b->data;
    uint32_t n = b->length;
    if (n <= 2) return;
    uint32_t cand = UINT32_MAX;  // first star of the last "**" opener
    for (uint32_t i = n - 2; i-- > 0;) {
        if (t[i] == '*' && t[i + 1] == '*' && t[i + 2] != '*' && (i == 0 || t[i - 1] != '*')) {
            cand = i;
            break;
        }
    }
    if (cand == UINT32_MAX) return;
    bool rest_blank = true;
    for (uint32_t i = cand + 2; i < n; i++) {
        if (t[i] == '*' && i + 1 < n && t[i + 1] == '*') return;
        if (!heal_blank_or_delimiter(uint8_t(t[i]))) rest_blank = false;
    }
    if (inside_code_span(t, n, cand)) return;
    if (rest_blank) return;
    uint32_t line = cand;
    while (line > 0 && t[line - 1] != '\n') line--;
    uint32_t stars = 0;
    bool rule_only = true;
    for (uint32_t i = line; i < n && t[i] != '\n'; i++) {
        if (t[i] == '*') {
            stars++;
        } else if (t[i] != ' ' && t[i] != '\t') {
            rule_only = false;
            break;
        }
    }
    if (rule_only && stars >= 3) return;
    if (count_pairs(t, n, '*') % 2 == 0) return;
    if (ends_with(b, '*')) {
        heal_buffer_append(b, "*", 1);
    } else {
        heal_buffer_append(b, "**", 2);
    }
}

// Pass 7: "__" for an odd count of underscore pairs ("__bold_" gets one "_").
void close_double_underscore(HealBuffer* b) {
    const char* t = b->data;
    uint32_t n = b->length;
    if (count_pairs(t, n, '_') % 2 == 0) return;
    if (n > 3 && t[n - 1] == '_' && t[n - 2] != '\\' && t[n - 2] != '_') {
        heal_buffer_append(b, "_", 1);
    } else {
        heal_buffer_append(b, "__", 2);
    }
}

// Pass 8: "*" for an odd count of single stars.
void close_single_star(HealBuffer* b) {
    if (count_single_stars(b->data, b->length) % 2 == 1) heal_buffer_append(b, "*", 1);
}

// The link destination and HTML tag states of the underscore rule. Each is
// decided by the last of its stop bytes before an offset alone, so it is
// brought up to date only at the underscores that get that far, by a walk
// back that never passes the offset of the previous update: linear overall.
struct StopState {
    uint32_t known;  // the states hold for the bytes before this offset
    bool in_dest;    // the last "\n", ")" or "(" is a "(" right after "]"
    bool in_tag;     // the last "\n", ">" or "<" is a "<" before a letter or "/"
};

void stop_state_advance(StopState* s, const char* t, uint32_t j) {
    bool dest_found = false;
    bool tag_found = false;
    for (uint32_t k = j; k > s->known && !(dest_found && tag_found);) {
        k--;
        char c = t[k];
        if (c == '\n') {
            if (!dest_found) s->in_dest = false;
            if (!tag_found) s->in_tag = false;
            dest_found = tag_found = true;
        } else if (c == '(' || c == ')') {
            if (!dest_found) s->in_dest = c == '(' && k > 0 && t[k - 1] == ']';
            dest_found = true;
        } else if (c == '<' || c == '>') {
            // k < j, so the byte after a "<" lies in the text.
            unsigned char next = uint8_t(t[k + 1]);
            if (!tag_found) s->in_tag = c == '<' && (heal_ascii_letter(next) || next == '/');
            tag_found = true;
        }
    }
    s->known = j;
}

// Underscores that can act as emphasis delimiters: outside fences, math,
// link destinations and tags, not escaped, not doubled, not intraword.
// Only underscores and backticks are visited; the other rules are asked at
// the underscores, cheapest first.
uint32_t count_single_underscores(const char* t, uint32_t length) {
    MathCursor math;
    math_cursor_init(&math, t, length);
    StopState stops = {};
    bool inside = false;  // in a fence (plain toggling)
    uint32_t count = 0;
    for (uint32_t j = 0; j < length; j++) {
        j = heal_find_either(t, j, length, '`', '_');
        if (j >= length) break;
        if (t[j] == '`') {
            if (heal_fence_marker(t, j, length)) {
                inside = !inside;
                j += 2;
            }
            continue;
        }
        if (inside) continue;
        int p = byte_at(t, length, int64_t(j) - 1);
        int q = byte_at(t, length, int64_t(j) + 1);
        if (p == '\\' || p == '_' || q == '_' || (is_alnum(p) && is_alnum(q))) continue;
        stop_state_advance(&stops, t, j);
        if (!stops.in_dest && !stops.in_tag && !math_open_at(&math, j)) count++;
    }
    return count;
}

// Pass 9: "_" for an odd count, placed before any trailing line feeds.
void close_single_underscore(HealBuffer* b) {
    if (count_single_underscores(b->data, b->length) % 2 == 0) return;
    uint32_t feeds = 0;
    while (feeds < b->length && b->data[b->length - 1 - feeds] == '\n') feeds++;
    if (heal_buffer_reserve(b, 1) != 0) return;
    // The bytes moved are all line feeds: write them again rather than copy.
    uint32_t at = b->length - feeds;
    b->data[at] = '_';
    memset(b->data + at + 1, '\n', feeds);
    b->length++;
}

// Pass 10: a backtick for an odd count of single backticks.
void close_code_span(HealBuffer* b) {
    if (count_single_backticks(b->data, b->length) % 2 == 1) heal_buffer_append(b, "`", 1);
}

// Offset of the first "~~" in t[0, end), or UINT32_MAX.
uint32_t first_double_tilde(const char* t, uint32_t end) {
    for (uint32_t i = 0; i + 1 < end; i++) {
        if (t[i] == '~' && t[i + 1] == '~') return i;
    }
    return UINT32_MAX;
}

bool any_content(const char* t, uint32_t from, uint32_t to) {
    for (uint32_t i = from; i < to; i++) {
        if (!heal_blank_or_delimiter(uint8_t(t[i]))) return true;
    }
    return false;
}

// Pass 11: "~~", or one "~" when the text ends with the first half of a closer.
// The first "~~" has the most bytes after it, so it alone decides whether any
// "~~" is followed by content.
void close_strikethrough(HealBuffer* b) {
    const char* t = b->data;
    uint32_t n = b->length;
    if (n > 3 && t[n - 1] == '~' && t[n - 2] != '\\' && t[n - 2] != '~') {
        uint32_t first = first_double_tilde(t, n - 1);
        if (first != UINT32_MAX && first + 2 < n - 1 && any_content(t, first + 2, n - 1)) {
            heal_buffer_append(b, "~", 1);
            return;
        }
    }
    if (n == 1 || count_pairs(t, n, '~') % 2 == 0) return;
    uint32_t first = first_double_tilde(t, n);
    if (first != UINT32_MAX && any_content(t, first + 2, n)) heal_buffer_append(b, "~~", 2);
}

// Pass 12: "$$" for an odd count of pairs; display math spanning lines gets
// its closer on a line of its own.
void close_display_math(HealBuffer* b) {
    const char* t = b->data;
    uint32_t n = b->length;
    if (count_pairs(t, n, '$') % 2 == 0) return;
    uint32_t last = UINT32_MAX;
    for (uint32_t i = n - 1; i-- > 0;) {
        if (t[i] == '$' && t[i + 1] == '$') {
            last = i;
            break;
        }
    }
    if (last != UINT32_MAX && last + 2 < n && !ends_with(b, '\n') &&
        memchr(t + last + 2, '\n', n - last - 2)) {
        heal_buffer_append(b, "\n", 1);
    }
    heal_buffer_append(b, "$$", 2);
}

// Pass 13: an open code fence gets a closing marker on its own line.
void close_fence(HealBuffer* b) {
    if (count_fence_runs(b->data, b->length) % 2 == 0) return;
    if (!ends_with(b, '\n')) heal_buffer_append(b, "\n", 1);
    heal_buffer_append(b, "```", 3);
}

// The inline closers (passes 5 to 12) on the text without its trailing line
// breaks: an emphasis or code span open at the end belongs to the last line
// that holds text, and a closer after the line feed would start a new line
// (in a heading or a block quote a new block) instead of closing it.
void close_inline_delimiters(HealBuffer* b) {
    // Closers are appended at the end and hold no backtick before pass 10, so
    // the fence state at the end only changes when pass 10 adds one.
    bool fenced = fence_open_at(b->data, b->length, b->length);
    if (!fenced) {
        close_triple_star(b);
        close_double_star(b);
        close_double_underscore(b);
        close_single_star(b);
        close_single_underscore(b);
    }
    if (!fence_run_open_at(b->data, b->length)) {
        uint32_t before = b->length;
        close_code_span(b);
        if (b->length != before) fenced = fence_open_at(b->data, b->length, b->length);
    }
    if (!fenced) {
        close_strikethrough(b);
        close_display_math(b);
    }
}

}  // namespace

void heal_close_delimiters(HealBuffer* b) {
    if (b->failed || b->length == 0) return;
    uint32_t breaks = 0;  // trailing "\n" and "\r" bytes, put back after the closers
    while (breaks < b->length &&
           (b->data[b->length - 1 - breaks] == '\n' || b->data[b->length - 1 - breaks] == '\r'))
        breaks++;
    // The break bytes are kept aside: short runs on the stack, long ones
    // (many blank lines) in one block from the buffer's allocator.
    char small[32];
    char* saved = small;
    if (breaks > sizeof small) {
        saved = static_cast<char*>(b->allocator->allocate(breaks, b->allocator->ctx));
        if (!saved) {
            b->failed = 1;
            return;
        }
    }
    memcpy(saved, b->data + b->length - breaks, breaks);
    b->length -= breaks;
    if (b->length > 0) close_inline_delimiters(b);
    heal_buffer_append(b, saved, breaks);
    if (saved != small) b->allocator->release(saved, b->allocator->ctx);
    close_fence(b);
}
