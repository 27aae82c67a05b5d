// The stream view's hold-back rules, applied to the last, unfinished line of
// the open tail before it is healed and rendered:
// 1. a line holding only list markers (and quote marks), "-", "1." or "> *":
//    it would show an empty list item that the next bytes may turn into a
//    thematic break, emphasis or a paragraph;
// 2. a table delimiter row being typed under a row with "|": a partial row
//    like "|---|" would make a table with too few columns and drop cells;
// 3. a character reference being typed ("&am"), shown as text until its ";";
// 4. a run of "*", "_", "~" or backticks at the end: an opener with nothing
//    after it yet shows as literal text, and a closer is one heal adds anyway;
// 5. an odd run of backslashes at the end (an escape or hard break being typed);
// 6. a link destination being typed ("[text](http://ex"): the text shows
//    as text until the ")" makes it a link, never as a link to a cut URL;
// 7. a UTF-8 sequence cut by the chunk (a byte read may end inside one),
//    which would show as U+FFFD.
// Inside an open code fence nothing is held: code shows as it is typed.
#include "render/stream/holdback.h"

#include "heal/heal_buffer.h"

namespace {

bool blank(char c) {
    return c == ' ' || c == '\t';
}
bool digit(char c) {
    return c >= '0' && c <= '9';
}
bool alnum(char c) {
    return digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

// Rule 1: only container marks and whitespace from `line` to the end, at
// least one of them a list marker.
bool only_list_marks(const char* t, uint32_t line, uint32_t size) {
    uint32_t i = line;
    bool list = false;
    for (;;) {
        while (i < size && blank(t[i])) i++;
        if (i == size) return list;
        if (t[i] == '>') {
            i++;
            continue;
        }
        if ((t[i] == '-' || t[i] == '+' || t[i] == '*') && (i + 1 == size || blank(t[i + 1]))) {
            i++;
            list = true;
            continue;
        }
        uint32_t d = i;
        while (d < size && d - i < 10 && digit(t[d])) d++;
        if (d > i && d - i <= 9 && d < size && (t[d] == '.' || t[d] == ')') &&
            (d + 1 == size || blank(t[d + 1]))) {
            i = d + 1;
            list = true;
            continue;
        }
        return false;
    }
}

// Rule 2: the line holds only "|", ":", "-" and blanks, and the line before
// it has text with a "|".
bool delimiter_row_typed(const char* t, uint32_t line, uint32_t size) {
    bool mark = false;
    for (uint32_t i = line; i < size; i++) {
        char c = t[i];
        if (c == '|' || c == '-' || c == ':') {
            mark = true;
        } else if (!blank(c)) {
            return false;
        }
    }
    if (!mark || line == 0) return false;
    uint32_t end = line - 1;  // the previous line's break
    if (end > 0 && t[end] == '\n' && t[end - 1] == '\r') end--;
    uint32_t beg = end;
    while (beg > 0 && t[beg - 1] != '\n' && t[beg - 1] != '\r') beg--;
    bool bar = false, text = false;
    for (uint32_t i = beg; i < end; i++) {
        if (t[i] == '|') bar = true;
        if (!blank(t[i])) text = true;
    }
    return bar && text;
}

}  // namespace

uint32_t stream_hold_back(const char* t, uint32_t full, bool fence_before) {
    uint32_t size = whole_characters(t, full);
    uint32_t line = size;
    while (line > 0 && t[line - 1] != '\n' && t[line - 1] != '\r') line--;
    if (line == size) return size;
    if (fence_open_at(t, size, line) != fence_before) return size;
    if (only_list_marks(t, line, size) || delimiter_row_typed(t, line, size)) return line;
    uint32_t keep = size;
    for (uint32_t k = size; k > line + 1; k--) {
        if (t[k - 1] == ')') break;
        if (t[k - 2] == ']' && t[k - 1] == '(') {
            keep = k - 2;
            break;
        }
    }
    uint32_t ref = keep;
    while (ref > line && keep - ref < 32 && (alnum(t[ref - 1]) || t[ref - 1] == '#')) ref--;
    if (ref > line && t[ref - 1] == '&') keep = ref - 1;
    while (keep > line &&
           (t[keep - 1] == '*' || t[keep - 1] == '_' || t[keep - 1] == '~' || t[keep - 1] == '`'))
        keep--;
    uint32_t slashes = 0;
    while (keep - slashes > line && t[keep - 1 - slashes] == '\\') slashes++;
    if (slashes % 2 == 1) keep--;
    return keep;
}

uint32_t whole_characters(const char* t, uint32_t size) {
    uint32_t lead = size;
    while (lead > 0 && size - lead < 4 && (uint8_t(t[lead - 1]) & 0xC0) == 0x80) lead--;
    if (lead == 0) return size;
    uint8_t c = uint8_t(t[lead - 1]);
    uint32_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return size - (lead - 1) < need ? lead - 1 : size;
}
