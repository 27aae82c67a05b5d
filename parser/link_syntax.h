// Link syntax shared by link reference definitions and inline links: the
// label, the destination and the title, scanned over a block's lines, the
// definition line, and the copy of a range that spans lines.
#pragma once

#include <cstdint>

#include "parser/context.h"
#include "parser/unicode.h"

// A label holds at most this many units (code points, escape pairs, line
// breaks); longer bracketed texts are never labels.
constexpr uint32_t LABEL_MAX_UNITS = 999;
// The bytes such a label may take: a unit is at most 4 bytes.
constexpr uint32_t LABEL_MAX_BYTES = LABEL_MAX_UNITS * 4;
// Deeper nesting of parentheses in a bare destination is refused, so that a
// run of "(" cannot make the scan hold unbounded state, nor every later link
// attempt rescan it.
constexpr uint32_t DEST_MAX_PAREN_DEPTH = 32;

// A position on a block's lines: line index and document byte offset.
struct LinePos {
    uint32_t line;
    uint32_t off;
};

// A block's lines over the document text.
struct BlockLines {
    const char* text;
    const BlockLine* lines;
    uint32_t count;
};

// Whitespace of labels (their trimming, and their normalisation for
// matching): ASCII blanks, line breaks, Unicode Zs.
constexpr bool is_label_space(uint32_t cp) {
    if (cp < 128)
        return cp == ' ' || cp == '\t' || cp == '\v' || cp == '\f' || cp == '\r' || cp == '\n';
    return is_unicode_whitespace(cp);
}

// Label whose text starts at `from` (just after its "[", or after any
// prefix a construct puts there), up to an unescaped "]" on this or a later line; an unescaped
// "[" or more than LABEL_MAX_UNITS units make it none. [*first, *last) is
// the label trimmed of label space, *after the position after the "]".
// False when there is no label or it holds only space.
bool scan_label(const BlockLines& s, LinePos from, LinePos* first, LinePos* last, LinePos* after);

// Longest footnote label in bytes; a longer "[^...]" is text (as a link
// label of more than LABEL_MAX_UNITS characters is).
constexpr uint32_t FOOTNOTE_LABEL_MAX_BYTES = 999;

// The label of a footnote, "[^label]", from `off` (just after the "^") on
// a line ending at `end`: 1 to FOOTNOTE_LABEL_MAX_BYTES bytes, none of them
// "]", a space, a tab or NUL, so that "[^]" and "[^a b]" stay link syntax.
// Returns the offset of the "]" closing it, or 0 when there is none.
inline uint32_t scan_footnote_label(const char* t, uint32_t off, uint32_t end) {
    const uint32_t limit =
        end - off > FOOTNOTE_LABEL_MAX_BYTES ? off + FOOTNOTE_LABEL_MAX_BYTES + 1 : end;
    uint32_t p = off;
    while (p < limit && t[p] != ']' && t[p] != ' ' && t[p] != '\t' && t[p] != '\0') p++;
    return p > off && p < end && t[p] == ']' ? p : 0;
}

// Destination starting at `off` on one line ending at `end`: either "<...>"
// or a non-empty bare run with balanced parentheses (at most
// DEST_MAX_PAREN_DEPTH deep). [*beg, *dest_end) is the raw destination
// without "<>", *after the offset after it.
bool scan_destination(const char* text, uint32_t off, uint32_t end, uint32_t* beg,
                      uint32_t* dest_end, uint32_t* after);

// Title whose opening delimiter ('"', "'" or "(") is at `at`; it may span
// lines, and backslash skips the byte after it. [*first, *last) is the
// content, *after the position after the closer. False without one.
bool scan_title(const BlockLines& s, LinePos at, LinePos* first, LinePos* last, LinePos* after);

// The parts of a link reference definition, "[label]: destination 'title'".
struct DefinitionSyntax {
    LinePos label_first, label_last;  // the label, trimmed
    uint32_t dest_beg, dest_end;      // raw destination, without "<>"
    bool has_title;
    LinePos title_first, title_last;  // title content
    uint32_t last_line;               // the definition's last line
};

// The definition starting at line `li` of the block; false when none does.
// A title on a later line followed by other text is not part of it.
bool scan_definition(const BlockLines& s, uint32_t li, DefinitionSyntax* d);

// Copies [first, last), which may span lines, into a heap block, joining
// the pieces of the lines with `sep` and leaving container prefixes out.
// Returns 0 or -1 (allocation failure, logged).
int copy_line_range(ParserContext* ctx, const BlockLines& s, LinePos first, LinePos last, char sep,
                    char** out, uint32_t* size);
