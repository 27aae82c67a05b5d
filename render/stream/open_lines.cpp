// The open tail as one paragraph, fenced code block or table, at the top
// level or in a top-level block quote. A code line or a table row renders
// on its own; a paragraph line does when no byte of the kept lines can
// start an inline construct that reaches past its line (an emphasis run, a
// code or math span, a bracket, raw HTML, a table pipe, an escape or hard
// break, smart quotes). Such lines' output is kept; the last complete line
// and what follows are rendered again behind a stand-in (the fence's
// opener or the table's head and one line, or a one-line paragraph), whose
// own output is then swapped for the kept one (splice.h). A probe
// line rendered after the kept lines and after the stand-in checks that
// both leave the renderer in the same place (a renderer that reflows the
// paragraph or sizes the block by its longest line fails it, and the
// block is then rendered whole).
#include "render/stream/open_lines.h"

#include <cstdlib>
#include <cstring>

#include "heal/heal_buffer.h"
#include "render/stream/holdback.h"
#include "render/stream/splice.h"

namespace {

// The lines the checks put after the kept ones.
constexpr char kNextLine[] = "x\n";
constexpr char kProbeLine[] = "y z\n";

// No byte of text[0, size) can start an inline construct that reaches
// past its line, and no line ends in a hard break.
bool plain_lines(const char* t, uint32_t size, bool smart) {
    uint32_t spaces = 0;
    for (uint32_t i = 0; i < size; i++) {
        char c = t[i];
        switch (c) {
            case '*':
            case '_':
            case '~':
            case '`':
            case '$':
            case '[':
            case ']':
            case '<':
            case '{':
            case '}':
            case '|':
            case '\\':
            case '=':
            case '+':
            case '^':
                return false;
            case '\'':
            case '"':
                if (smart) return false;
                break;
            case '\n':
            case '\r':
                if (spaces >= 2) return false;
                break;
            default:
                break;
        }
        spaces = c == ' ' ? spaces + 1 : 0;
    }
    return true;
}

bool smart_quotes(const RenderStream* s) {
    return (s->render_flags & RENDER_SMART_PUNCTUATION) ||
           (s->parse_flags & PARSE_SMART_PUNCTUATION);
}

// Whether the kept lines may hold text[0, size).
bool keepable(const RenderStream* s, const char* t, uint32_t size) {
    return s->open_lines.leaf != BLOCK_P || plain_lines(t, size, smart_quotes(s));
}

// The text rendered again, read behind the stand-in, is still the block.
bool same_block(const OpenLinesTail* t, const OpenList& info) {
    return info.leaf == t->leaf && info.quoted == t->quoted &&
           (t->leaf != BLOCK_CODE || info.fenced);
}

// A line of the block: in a quote, behind its mark; after a cut inside a
// line (`mid`), the rest of that line.
void block_line(const OpenLinesTail* t, bool mid, const char* line, uint32_t size,
                OutputBuffer* out) {
    if (t->quoted && !mid) output_buffer_append("> ", 2, out);
    output_buffer_append(line, size, out);
}

// A paragraph's stand-in: one line, or with t->mid the start of one that
// the text rendered again goes on with. Makes its output too.
int paragraph_stand_in(RenderStream* s) {
    OpenLinesTail* t = &s->open_lines;
    t->stand_in.size = 0;
    t->stand_in.failed = 0;
    block_line(t, false, t->mid ? "x " : "x\n", 2, &t->stand_in);
    t->stand_in_output.size = 0;
    t->stand_in_output.failed = 0;
    if (t->stand_in.failed) return -1;
    return stream_render_tail_part(s, t->stand_in.data, t->stand_in.size, &t->stand_in_output);
}

bool ends_line(const char* t, uint32_t size) {
    return size > 0 && (t[size - 1] == '\n' || t[size - 1] == '\r');
}

// A paragraph's line longer than this is cut after a space, at least
// kCutMargin bytes before the text's end (past the bytes hold-back reads).
constexpr uint32_t kCutLine = 512;
constexpr uint32_t kCutMargin = 64;

// Where the text t[0, size) may be cut inside its last line: after the last
// space before the margin, or 0.
uint32_t line_cut(const char* t, uint32_t size) {
    uint32_t line = size;
    while (line > 0 && t[line - 1] != '\n' && t[line - 1] != '\r') line--;
    if (size - line < kCutLine) return 0;
    for (uint32_t i = size - kCutMargin; i > line; i--)
        if (t[i - 1] == ' ' && t[i - 2] != ' ') return i;
    return 0;
}

// Adds the complete lines text[last_line, last_line + size) to the kept
// ones, checking that a probe line after them renders as after the
// stand-in. Returns 0 (t->active 0 when they cannot be kept), or -1.
int absorb(RenderStream* s, uint32_t size) {
    OpenLinesTail* t = &s->open_lines;
    const char* text = s->text.data + t->last_line;
    if (!keepable(s, text, size)) {
        t->active = 0;
        t->refused = t->tail_start + 1;
        return 0;
    }
    // The lines may end inside a line (a paragraph's long one): then the
    // probe goes on with it, and the stand-in becomes one that does.
    bool mid = !ends_line(text, size);
    OutputBuffer probe = {}, lines = {}, fresh = {}, probed = {}, after = {};
    OutputBuffer old_stand = {};
    block_line(t, mid, kProbeLine, sizeof kProbeLine - 1, &probe);
    output_buffer_append(t->stand_in.data, t->stand_in.size, &lines);
    output_buffer_append(text, size, &lines);
    int rc = probe.failed || lines.failed ? -1 : 0;
    if (rc == 0) rc = stream_render_tail_part(s, lines.data, lines.size, &fresh);
    if (rc == 0) rc = render_joined(s, lines.data, lines.size, &probe, &probed);
    if (rc == 0 && mid != (t->mid != 0)) {
        old_stand = t->stand_in_output;
        t->stand_in_output = OutputBuffer{};
    }
    const OutputBuffer* stand = old_stand.data ? &old_stand : &t->stand_in_output;
    KeptCheck check = {};
    if (rc == 0) rc = kept_extend(&t->output, &t->given, stand, &fresh, &probed, &check);
    if (rc == 0 && old_stand.data) {
        t->mid = mid;
        rc = paragraph_stand_in(s);
    }
    if (rc == 0) rc = render_joined(s, t->stand_in.data, t->stand_in.size, &probe, &after);
    if (rc == 0) rc = kept_check(&t->output, &t->stand_in_output, &after, &check);
    free(check.saved.data);
    if (rc == 0) {
        t->fence_odd ^= fence_open_at(text, size, size) ? 1 : 0;
        t->last_line += size;
    } else if (rc == 1) {
        t->active = 0;
        t->refused = t->tail_start + 1;
        rc = 0;
    }
    OutputBuffer* made[] = {&probe, &lines, &fresh, &probed, &after, &old_stand};
    for (OutputBuffer* b : made) free(b->data);
    return rc;
}

}  // namespace

int open_lines_tail(RenderStream* s, StreamResult* r, int* done) {
    *done = 0;
    OpenLinesTail* t = &s->open_lines;
    if (!t->active || t->tail_start != s->final_end) {
        t->active = 0;
        return 0;
    }
    // The text from the kept lines on, behind the stand-in: no boundary in
    // it and still the same block means none in the tail.
    uint32_t flags = s->parse_flags & ~uint32_t(PARSE_FRONTMATTER);
    OutputBuffer input = {}, healed = {};
    output_buffer_append(t->stand_in.data, t->stand_in.size, &input);
    output_buffer_append(s->text.data + t->last_line, s->text.size - t->last_line, &input);
    if (input.failed) return -1;
    OpenList info;
    bool found = false;
    s->work += input.size;
    int rc = find_block_boundaries(input.data, input.size, flags, note_boundary, &found, &info);
    if (rc > 0) rc = 0;  // the visit stopped the search at a boundary
    // (With no complete line yet, a paragraph cut inside its line is
    // still that line.)
    if (rc == 0 && (found || info.start != 0 || (info.lines > 0 && !same_block(t, info))))
        t->active = 0;
    if (rc == 0 && t->active && info.last_line > t->stand_in.size)
        rc = absorb(s, info.last_line - t->stand_in.size);
    if (rc == 0 && t->active && t->leaf == BLOCK_P) {
        uint32_t cut = line_cut(s->text.data + t->last_line, s->text.size - t->last_line);
        if (cut > 0) rc = absorb(s, cut);
    }
    if (rc != 0 || !t->active) {
        free(input.data);
        return rc;
    }
    const char* last = s->text.data + t->last_line;
    uint32_t size = s->text.size - t->last_line;
    uint32_t keep = stream_hold_back(last, size, t->fence_odd != 0);
    input.size = 0;
    output_buffer_append(t->stand_in.data, t->stand_in.size, &input);
    output_buffer_append(last, keep, &input);
    rc = input.failed ? -1 : stream_heal_tail(s, input.data, input.size, &healed);
    // Heal leaves the text before the end as it was: the stand-in and the
    // first line rendered again (complete) come back unchanged, or the
    // tail is rendered whole.
    const char* line_end = static_cast<const char*>(memchr(last, '\n', keep));
    uint32_t first = line_end ? uint32_t(line_end - last) + 1 : 0;
    bool fits = rc == 0 && healed.size >= t->stand_in.size + first &&
                memcmp(healed.data, input.data, t->stand_in.size + first) == 0;
    if (fits) {
        // The block holds the stand-in and the first line (heal may have
        // closed the fence after them).
        OpenList shown = {};
        s->work += healed.size;
        rc = find_first_list(healed.data, healed.size, flags, &shown);
        uint32_t lines = 1;
        for (uint32_t i = 0; i < t->stand_in.size; i++) lines += t->stand_in.data[i] == '\n';
        fits = rc == 0 && shown.first_leaf == t->leaf && shown.quoted == t->quoted &&
               shown.leaf_lines >= lines;
    }
    bool served = false;
    if (rc == 0 && fits)
        rc = kept_tail_render(s, &t->output, &t->given, &t->stand_in_output, &healed, r, &t->active,
                              &served);
    if (served) {
        s->shown_end = t->last_line + keep;
        *done = 1;
    }
    free(input.data);
    free(healed.data);
    return rc;
}

int open_lines_keep(RenderStream* s, const OpenList* info, uint32_t from) {
    OpenLinesTail* t = &s->open_lines;
    uint32_t start = s->final_end;
    if (s->carry_ids || s->ended || from + info->start != start || t->refused == start + 1 ||
        (t->active && t->tail_start == start))
        return 0;
    const char* text = s->text.data;
    OpenList block = *info;
    uint32_t last_line = from + info->last_line;
    bool mid = false;
    if (info->lines == 0) {
        // No line is complete yet: a long first line of a paragraph is cut
        // inside.
        uint32_t cut = line_cut(text + start, s->text.size - start);
        if (cut == 0) return 0;
        if (find_first_list(text + start, cut, s->parse_flags & ~uint32_t(PARSE_FRONTMATTER),
                            &block) != 0)
            return -1;
        if (block.leaf != BLOCK_P || block.lines != 1) return 0;
        last_line = start + cut;
        mid = true;
    }
    bool code = block.leaf == BLOCK_CODE && block.fenced;
    bool table = block.leaf == BLOCK_TABLE;
    uint32_t head_lines = code ? 1 : table ? 2 : 0;  // the fence's opener, a table's head
    if ((block.leaf != BLOCK_P && !code && !table) || (!mid && block.lines < head_lines + 2) ||
        last_line - start < KEPT_TAIL_FROM)
        return 0;
    uint32_t head = 0;
    for (uint32_t k = 0; k < head_lines; k++) {
        const char* lf =
            static_cast<const char*>(memchr(text + start + head, '\n', last_line - start - head));
        if (!lf) return 0;
        head = uint32_t(lf - text) + 1 - start;
    }
    t->tail_start = start;
    t->leaf = uint8_t(block.leaf);
    t->quoted = block.quoted;
    t->mid = mid;
    t->last_line = last_line;
    t->refused = start + 1;  // until the kept output is made
    if (!keepable(s, text + start, last_line - start)) return 0;
    t->fence_odd = fence_open_at(text + start, last_line - start, last_line - start) ? 1 : 0;
    int rc = 0;
    if (code || table) {
        t->stand_in.size = 0;
        t->stand_in.failed = 0;
        output_buffer_append(text + start, head, &t->stand_in);
        block_line(t, false, kNextLine, sizeof kNextLine - 1, &t->stand_in);
        t->stand_in_output.size = 0;
        t->stand_in_output.failed = 0;
        rc = t->stand_in.failed ? -1
                                : stream_render_tail_part(s, t->stand_in.data, t->stand_in.size,
                                                          &t->stand_in_output);
    } else {
        rc = paragraph_stand_in(s);
    }
    // The kept output: the kept lines followed by a next line, with the
    // next line's output swapped for the close the stand-in's output ends
    // in (the same splice, the other way round); a probe line checks it.
    OutputBuffer next = {}, probe = {}, kept = {};
    block_line(t, mid, kNextLine, sizeof kNextLine - 1, &next);
    block_line(t, mid, kProbeLine, sizeof kProbeLine - 1, &probe);
    if (rc == 0 && (next.failed || probe.failed)) rc = -1;
    if (rc == 0)
        rc = kept_behind_stand_in(s, text + start, last_line - start, &t->stand_in,
                                  &t->stand_in_output, &next, &probe, &kept);
    if (rc == 0) {
        buffer_take(&t->output, &kept);
        t->given = 0;
        t->active = 1;
        t->refused = 0;
    } else if (rc == 1) {
        rc = 0;
    }
    OutputBuffer* made[] = {&next, &probe, &kept};
    for (OutputBuffer* b : made) free(b->data);
    return rc;
}

void open_lines_free(OpenLinesTail* t) {
    free(t->output.data);
    free(t->stand_in.data);
    free(t->stand_in_output.data);
    *t = OpenLinesTail{};
}
