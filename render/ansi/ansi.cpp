// Terminal renderer entry and block callbacks: line prefixes, separators,
// list markers, alert and component bars, code blocks and their records.
#include "render/ansi/ansi.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "render/ansi/ansi_internal.h"
#include "render/common/attrs.h"
#include "render/common/detail.h"
#include "render/common/entry.h"
#include "render/common/toc_list.h"

namespace {

// Each U+2500 takes three bytes in UTF-8, so the rule is 60 bytes long and may be cut only at a
// multiple of three.
constexpr char RULE[] =
    "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80"
    "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80"
    "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80";  // 20 x U+2500
// Must equal the number of characters in RULE: write_rule divides by it to turn columns into
// bytes.
constexpr uint32_t RULE_COLUMNS = 20;
constexpr char QUOTE_BAR[] = "  \xE2\x94\x82 ";     // "  │ "
constexpr char ALERT_BAR[] = "\xE2\x96\x8C ";       // "▌ "
constexpr char ALERT_BAR_ALONE[] = "\xE2\x96\x8C";  // "▌"
// Yellow, the colour "warning" has too; used when an alert's type is missing or not in the colour
// table.
constexpr char DEFAULT_ALERT_COLOUR[] = "\x1b[33m";
// The compact marker of containers nested past the shown depth: a dim bar,
// "×" and their count.
constexpr char COMPACT_OPEN[] = "\x1b[2m  \xE2\x94\x82\xC3\x97";  // "  │×"
constexpr char COMPACT_CLOSE[] = " \x1b[22m";
constexpr char COMPACT_PLAIN[] = "  \xE2\x94\x82\xC3\x97";

// Compares n bytes of a, which needs no terminator, with a terminated string. Only a is folded,
// and only in ASCII, so lower must be in lower case already: "TIP" with n = 3 matches "tip". The
// length test comes first, so the loop stays inside both strings.
bool equals_nocase(const char* a, uint32_t n, const char* lower) {
    if (strlen(lower) != n) return false;
    for (uint32_t i = 0; i < n; i++) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

// The dim rule of a thematic break, 20 columns, or at a width as many as
// the room the line's prefix leaves when that is less (one at least).
void write_rule(AnsiState* s) {
    const Layout* l = &s->layout;
    uint32_t cols = RULE_COLUMNS;
    if (l->width) {
        // A line already at or past the width would make the unsigned subtraction wrap, so it gets
        // one column. With width 80 and column 70 the room is 10, and the rule shrinks from 20
        // columns to 10.
        uint32_t room = l->width > l->column ? l->width - l->column : 1;
        if (room < cols) cols = room;
    }
    ansi_esc(s, "\x1b[2m");
    // Three bytes go out per column: 10 columns give 10 * 60 / 20 = 30 bytes, which end on a
    // character boundary.
    writer_put(&s->out, RULE, cols * (sizeof RULE - 1) / RULE_COLUMNS);
    ansi_esc(s, "\x1b[22m");
}

// A frame's line bytes, put together from literals; add_esc leaves escape
// sequences out under ANSI_PLAIN.
struct Bytes {
    // Not terminated; size says how much is used. The longest bar put together here is the
    // quote's: 4 bytes of escape, 6 of text and 5 of escape make 15.
    char data[64];
    uint32_t size;
};
void add(Bytes* b, const char* text) {
    uint32_t n = uint32_t(strlen(text));
    // A piece that does not fit is dropped whole, since a cut could leave half an escape sequence
    // or half a character. size stays at 64 or below, so the subtraction cannot wrap.
    if (n > sizeof b->data - b->size) return;
    memcpy(b->data + b->size, text, n);
    b->size += n;
}
void add_esc(const AnsiState* s, Bytes* b, const char* seq) {
    if (!(s->flags & ANSI_PLAIN)) add(b, seq);
}

// Tables laid out at a width: light box-drawing rules, ASCII when plain.
const TableStyle* table_style(const AnsiState* s) {
    // Static, because the caller receives a pointer to it.
    static constexpr TableStyle BOXES = {
        .separator = table_bytes("\x1b[2m \xE2\x94\x82 \x1b[22m"),     // " │ ", dim
        .rule = table_bytes("\xE2\x94\x80"),                           // "─"
        .cross = table_bytes("\xE2\x94\x80\xE2\x94\xBC\xE2\x94\x80"),  // "─┼─"
        .header_open = table_bytes("\x1b[1m"),
        .header_close = table_bytes("\x1b[22m"),
        .rule_open = table_bytes("\x1b[2m"),
        .rule_close = table_bytes("\x1b[22m"),
        .escapes = 1,
    };
    return s->flags & ANSI_PLAIN ? &TABLE_STYLE_ASCII : &BOXES;
}

// Pushes the same bytes for both forms of the frame, unlike push_alert, whose second form lacks
// the trailing space. The bar ends with the intensity reset, which also ends dimming begun before
// it; code_enter allows for that.
void push_quote(AnsiState* s) {
    Bytes bar = {};
    add_esc(s, &bar, "\x1b[2m");
    add(&bar, QUOTE_BAR);
    add_esc(s, &bar, "\x1b[22m");
    layout_push(&s->layout, FRAME_QUOTE, bar.data, bar.size, bar.data, bar.size);
}

// The bar of an alert, or of a component shown as one, in its colour.
void push_alert(AnsiState* s, const char* colour) {
    // Both forms end by resetting the foreground alone, so a bar leaves intensity and other
    // attributes as they were.
    Bytes bar = {}, alone = {};
    add_esc(s, &bar, colour);
    add(&bar, ALERT_BAR);
    add_esc(s, &bar, "\x1b[39m");
    add_esc(s, &alone, colour);
    add(&alone, ALERT_BAR_ALONE);
    add_esc(s, &alone, "\x1b[39m");
    layout_push(&s->layout, FRAME_ALERT, bar.data, bar.size, alone.data, alone.size);
}

// The head line of an alert or coloured component: bar, bold label.
void write_bar_head(AnsiState* s, const char* colour, const char* label, uint32_t label_size) {
    layout_block_start(&s->layout, 1, 1);
    ansi_esc_str(s, colour);
    // The alert's frame is pushed after the head line is finished, so no prefix supplies this bar
    // and it is written by hand.
    writer_lit(&s->out, ALERT_BAR);
    ansi_esc(s, "\x1b[1m");
    // The label is text from the document, so it goes through ansi_sanitise, while the bar and the
    // escapes are literals and go out as they are.
    if (label) ansi_sanitise(&s->out, label, label_size);
    ansi_esc(s, "\x1b[22m");
    ansi_esc(s, "\x1b[39m");
    layout_newline(&s->layout);
}

// Colour and label of a block component; colour null when it has none.
struct ComponentLook {
    const char* colour;
    const char* label;
    uint32_t label_size;
};

// Works from the detail alone, because component_enter and component_leave both call it and must
// reach the same answer on whether there is a colour. Example: the name "alert" with no label and
// the attribute type="tip" first gets yellow, then green from the attribute, and the label "tip".
ComponentLook component_look(const ComponentDetail* d) {
    ComponentLook look = {nullptr, d->label, d->label_size};
    if (!d->label || d->label_size == 0) {
        look.label = d->name.data;
        look.label_size = d->name.size;
    }
    const char* name = d->name.data ? d->name.data : "";
    look.colour = ansi_alert_colour(name, d->name.size);
    // A name in the colour table settles the colour by itself. Any other name except "alert"
    // returns with a null colour, which component_enter takes as a plain cyan component without a
    // bar.
    if (look.colour || !equals_nocase(name, d->name.size, "alert")) return look;
    look.colour = DEFAULT_ALERT_COLOUR;
    AttrSet set;
    parse_attributes(d->attrs, d->attrs ? d->attrs_size : 0, &set);
    for (int i = 0; i < set.entry_count; i++) {
        const AttrEntry& e = set.entries[i];
        if (e.kind != ATTR_VALUE || !equals_nocase(e.key, e.key_size, "type")) continue;
        // An unknown type keeps the default colour but still serves as the label when none was
        // given. The break below means that the first "type" with a value decides.
        const char* c = ansi_alert_colour(e.value, e.value_size);
        if (c) look.colour = c;
        if (!d->label || d->label_size == 0) {
            look.label = e.value;
            look.label_size = e.value_size;
        }
        break;
    }
    return look;
}

void component_enter(AnsiState* s, const ComponentDetail* d) {
    ComponentLook look = component_look(d);
    // Counted for both looks; enter_block shows front matter only while this is zero.
    s->component_depth++;
    if (!look.colour) {
        layout_block_start(&s->layout, 1, 0);
        // This style stays on the stack for the whole component, so the line hooks can reopen it
        // on later lines until component_leave pops it.
        ansi_style_push(s, ansi_seq("\x1b[36m"), ATTR_FOREGROUND);
        return;
    }
    write_bar_head(s, look.colour, look.label, look.label_size);
    push_alert(s, look.colour);
}

void component_leave(AnsiState* s, const ComponentDetail* d) {
    s->component_depth--;
    // Undoes what component_enter did: a coloured component pushed a frame, any other pushed a
    // style. Popping the wrong one would unbalance the layout or the style stack.
    if (component_look(d).colour)
        layout_pop(&s->layout);
    else
        ansi_style_pop(s, ansi_seq("\x1b[39m"), ATTR_FOREGROUND);
    s->layout.need_blank_line = 1;
}

// The label is the type as the document spells it, even when the type is unknown and the colour
// falls back to the default.
void alert_enter(AnsiState* s, const AlertDetail* d) {
    const char* colour = ansi_alert_colour(d->type.data ? d->type.data : "", d->type.size);
    if (!colour) colour = DEFAULT_ALERT_COLOUR;
    write_bar_head(s, colour, d->type.data, d->type.size);
    push_alert(s, colour);
}

// Writes the marker first and opens the item's frame afterwards, so the two-space indent is not
// put before the marker itself. An item with no list around it gets a bullet.
void item_enter(AnsiState* s, const LiDetail* d) {
    Layout* l = &s->layout;
    layout_block_start(l, 1, 1);
    LayoutFrame* list = layout_list(l);
    // Every item takes its number, a task item too, so the numbers shown
    // stay those of the items' places.
    uint32_t number = list && list->ordered ? layout_take_number(l) : 0;
    // The marker's columns: its characters, the escapes aside.
    uint32_t cols = 4;
    if (d->task) {
        // Any other task character is shown as an empty box. Both boxes are four columns wide, the
        // value cols starts with.
        if (d->task_char == 'x' || d->task_char == 'X') {
            ansi_esc(s, "\x1b[32m");
            writer_lit(&s->out, "[x] ");
            ansi_esc(s, "\x1b[39m");
        } else {
            writer_lit(&s->out, "[ ] ");
        }
    } else {
        ansi_esc(s, "\x1b[2m");
        // Taken after the dim sequence, and cols is computed before the reset, so no escape bytes
        // are counted. The marker is ASCII, one byte to a column: "12. " gives 4 and "* " gives 2.
        uint32_t from = s->out.position;
        if (list && list->ordered) {
            writer_u32(&s->out, number);
            writer_lit(&s->out, ". ");
        } else {
            writer_lit(&s->out, "* ");
        }
        cols = s->out.position - from;
        ansi_esc(s, "\x1b[22m");
    }
    layout_advance(l, cols);
    layout_item_open(l, "  ", 2, "  ", 2);
}

// A footnote's note: its dim mark "[^n]: ", then its blocks.
void footnote_enter(AnsiState* s, const FootnoteDetail* d) {
    Layout* l = &s->layout;
    layout_footnote_start(l);
    ansi_esc(s, "\x1b[2;34m");
    uint32_t cols = layout_footnote_ref(l, d->number);
    writer_byte(&s->out, ':');
    ansi_esc(s, "\x1b[22;39m");
    writer_byte(&s->out, ' ');
    // The two extra columns are the colon and the space written after the mark.
    layout_footnote_open(l, cols + 2);
}

// Sets up what the text callbacks need for the block's lines: the lead to put after the layout's
// prefix, and the flags that send text to code_text. The text itself arrives later through
// ansi_text.
void code_enter(AnsiState* s, const CodeDetail* d) {
    Layout* l = &s->layout;
    // Code lines carry their own prefix, so the block starts on a fresh line.
    layout_end_line(l);
    layout_separate(l);
    s->in_code_block = 1;
    // Makes the first piece of code text write the line prefix and the lead; code_line_end sets it
    // again after each newline.
    s->code_line_start = 1;
    // A quote bar ends its dimming with "\x1b[22m", which would end the
    // code's too: after such a prefix each line dims again.
    static constexpr char DIM_LEAD[] = "\x1b[2m  ";
    // Laid out for reading, a bar in the indentation sets the block off
    // (the code stays in its column).
    static constexpr char BAR_LEAD[] = "\xE2\x96\x8E ";             // "▎ "
    static constexpr char DIM_BAR_LEAD[] = "\x1b[2m\xE2\x96\x8E ";  // after a quote bar
    bool redim = false;
    for (uint32_t i = 0; i < l->depth && !(s->flags & ANSI_PLAIN); i++)
        if (l->frames[i].kind == FRAME_QUOTE) redim = true;
    bool bar = l->width && !(s->flags & ANSI_PLAIN);
    // The state keeps this pointer after the function returns, so the leads must have static
    // storage. With a width, the bar lead is used, dimmed again inside a quote; without one, two
    // spaces, likewise dimmed again inside a quote. Plain output gets two bare spaces in both
    // cases.
    s->code_lead = bar ? (redim ? DIM_BAR_LEAD : BAR_LEAD) : redim ? DIM_LEAD : "  ";
    s->code_lead_size = uint32_t(strlen(s->code_lead));
    // Tells code_line_end to write the prefix and lead on empty lines too, so that the bar is
    // unbroken.
    s->code_bar = bar;
    // The language label goes above the block, outside its record.
    if (l->width) reader_code_label(s, d);
    if (s->flags & ANSI_META) {
        CodeBlockRecord* r = code_records_open(&s->records, d, s->out.position);
        // Without a record the block is still rendered; only its entry is missing.
        if (r) {
            // The indent: exactly the bytes every code line starts with.
            uint32_t n = layout_copy_prefix(l, r->indent, CODE_RECORD_INDENT_MAX);
            // The layout's prefix takes its bytes first and the lead gets what is left, cut if
            // need be, so the copy stays within the record's indent array.
            uint32_t room = CODE_RECORD_INDENT_MAX - n;
            uint32_t extra = room < s->code_lead_size ? room : s->code_lead_size;
            memcpy(r->indent + n, s->code_lead, extra);
            r->indent_size = n + extra;
        }
    }
    // Comes after the record took its start position, just as leave_block writes the closing
    // sequence before passing the end position. The range therefore takes in both sequences.
    ansi_esc(s, "\x1b[2m");
}

// Opens what leave_block later closes; the two must choose their branches by the same conditions.
// Text between them reaches ansi_text, which relies on the flags and frames set here. Blocks
// without detail are given a zeroed one where a detail is read.
int enter_block(BlockType type, const void* detail, void* userdata) {
    AnsiState* s = static_cast<AnsiState*>(userdata);
    Layout* l = &s->layout;
    switch (type) {
        case BLOCK_QUOTE:
            // The container is started before the bar is pushed, so the separation from the block
            // above belongs to the outer level.
            layout_container_start(l);
            push_quote(s);
            break;
        case BLOCK_UL:
        case BLOCK_OL:
            layout_list_enter(l, type, detail);
            break;
        case BLOCK_LI:
            item_enter(s, detail_or_zero<LiDetail>(detail));
            break;
        case BLOCK_HR:
            // A thematic break is written whole on entry and needs nothing on leaving.
            layout_block_start(l, 1, 1);
            write_rule(s);
            layout_block_end(l);
            break;
        case BLOCK_H:
            layout_block_start(l, 1, 1);
            // leave_block tests the same width, so a heading opened by the reader functions is
            // closed by them, and one that pushed a style pops it.
            if (l->width)
                reader_heading_enter(s, detail_or_zero<HeadingDetail>(detail));
            else
                ansi_style_push(s, ansi_seq("\x1b[1;35m"), ATTR_INTENSITY | ATTR_FOREGROUND);
            break;
        case BLOCK_HTML:
            if (l->width) reader_html_enter(s);
            break;
        case BLOCK_CODE:
            code_enter(s, detail_or_zero<CodeDetail>(detail));
            break;
        case BLOCK_P:
            layout_block_start(l, 1, 1);
            break;
        case BLOCK_TABLE:
            layout_container_start(l);
            // Without a width no table is begun: the cells then go straight out, each followed by
            // a tab, with header cells in bold.
            if (l->width) table_begin(&s->table, l);
            break;
        case BLOCK_TR:
            table_row_enter(&s->table, l);
            break;
        case BLOCK_TH:
        case BLOCK_TD:
            if (s->table.active)
                table_cell_begin(&s->table, l, type == BLOCK_TH,
                                 detail_or_zero<CellDetail>(detail)->align);
            else if (type == BLOCK_TH)
                ansi_style_push(s, ansi_seq("\x1b[1m"), ATTR_INTENSITY);
            break;
        case BLOCK_FRONTMATTER:
            // Front matter inside a component stays hidden even with the flag set. The hidden flag
            // makes other_text drop its text, while the shown flag makes it write the text past
            // the layout's wrapping.
            if (s->component_depth == 0 && (s->flags & ANSI_SHOW_FRONTMATTER)) {
                layout_block_start(l, 0, 0);
                ansi_esc(s, "\x1b[2m");
                s->frontmatter_shown = 1;
            } else {
                s->frontmatter_hidden = 1;
            }
            break;
        case BLOCK_COMPONENT:
            component_enter(s, detail_or_zero<ComponentDetail>(detail));
            break;
        case BLOCK_ALERT:
            alert_enter(s, detail_or_zero<AlertDetail>(detail));
            break;
        case BLOCK_FOOTNOTES:
            // Set off by a rule, as a thematic break is.
            layout_block_start(l, 0, 1);
            write_rule(s);
            layout_block_end(l);
            break;
        case BLOCK_FOOTNOTE_DEF:
            footnote_enter(s, detail_or_zero<FootnoteDetail>(detail));
            break;
        default:
            break;  // document, HTML block, table head and body, data cell, template
    }
    return 0;
}

// Closes in the reverse order of opening: styles end before the layout ends the line, and frames
// are popped once their content is done.
int leave_block(BlockType type, const void* detail, void* userdata) {
    AnsiState* s = static_cast<AnsiState*>(userdata);
    Layout* l = &s->layout;
    switch (type) {
        case BLOCK_QUOTE:
            layout_pop(l);
            break;
        case BLOCK_UL:
        case BLOCK_OL:
            layout_container_end(l);
            break;
        case BLOCK_LI:
            layout_item_close(l);
            break;
        case BLOCK_H:
            if (l->width) {
                reader_heading_leave(s, detail_or_zero<HeadingDetail>(detail));
                break;
            }
            // The full reset also clears styles opened outside the heading, such as a component's
            // cyan. ATTR_ALL makes the pop write those still on the stack again.
            ansi_style_pop(s, ansi_seq("\x1b[0m"), ATTR_ALL);
            layout_block_end(l);
            break;
        case BLOCK_HTML:
            if (s->html_block) reader_html_leave(s);
            break;
        case BLOCK_CODE:
            // The reset must precede the closing of the record, whose end position is taken from
            // the output just below.
            ansi_esc(s, "\x1b[22m");
            if (s->flags & ANSI_META) code_records_close(&s->records, s->out.position);
            s->in_code_block = 0;
            layout_lines_end(l);
            break;
        case BLOCK_P:
            layout_block_end(l);
            break;
        case BLOCK_TABLE:
            if (s->table.active) table_end(&s->table, l, table_style(s));
            l->need_blank_line = 1;
            break;
        case BLOCK_THEAD:
            // With an active table the header rule is part of the table style, so this one serves
            // tables without a width.
            if (s->table.active) break;
            layout_block_start(l, 0, 1);
            write_rule(s);
            layout_newline(l);
            break;
        case BLOCK_TR:
            table_row_leave(&s->table, l);
            break;
        case BLOCK_TH:
        case BLOCK_TD:
            if (s->table.active) {
                table_cell_end(&s->table, l);
                break;
            }
            if (type == BLOCK_TH) ansi_style_pop(s, ansi_seq("\x1b[22m"), ATTR_INTENSITY);
            // Written after the last cell of a row too.
            writer_byte(&s->out, '\t');
            break;
        case BLOCK_FRONTMATTER:
            if (s->frontmatter_shown) {
                ansi_esc(s, "\x1b[22m");
                l->need_blank_line = 1;
            }
            s->frontmatter_hidden = 0;
            s->frontmatter_shown = 0;
            break;
        case BLOCK_COMPONENT:
            component_leave(s, detail_or_zero<ComponentDetail>(detail));
            break;
        case BLOCK_ALERT:
            layout_container_end(l);
            break;
        case BLOCK_FOOTNOTE_DEF:
            layout_item_close(l);
            l->need_blank_line = 1;
            break;
        default:
            break;  // document, thematic break, table body, template, footnotes
    }
    // Runs after the block's own closing, so the references follow its text. While a table is
    // active they wait, as its cells are not yet laid out.
    if ((s->flags & ANSI_URL_REFS) && !s->table.active) reader_block_leave(s);
    return 0;
}

void log_message(const char* message, void* userdata) {
    render_debug_log(static_cast<AnsiState*>(userdata)->flags, message);
}

// Prepares storage that arrives uninitialised. Only the members before out are zeroed; out and the
// layout have their own init calls, and the writer goes first because the layout is given a
// pointer to it. A new field that relies on starting at zero must be declared before out.
void state_init(void* p, OutputFn output, void* userdata, const CallOptions* options) {
    uint32_t render_flags = options->render_flags;
    AnsiState* s = static_cast<AnsiState*>(p);
    static_assert(std::is_standard_layout_v<AnsiState>, "zeroed by offset");
    memset(p, 0, offsetof(AnsiState, out));
    s->flags = render_flags;
    writer_init(&s->out, output, userdata);
    layout_init(&s->layout, &s->out, BLANK_EMPTY_THEN_BARS);
    s->layout.width = render_width(render_flags);
    if (s->flags & ANSI_PLAIN)
        layout_set_compact(&s->layout, COMPACT_PLAIN, sizeof COMPACT_PLAIN - 1, " ", 1);
    else
        layout_set_compact(&s->layout, COMPACT_OPEN, sizeof COMPACT_OPEN - 1, COMPACT_CLOSE,
                           sizeof COMPACT_CLOSE - 1);
    // The layout hands this back to the line hooks, which cast it to AnsiState.
    s->layout.owner = s;
    // The line hooks have work only while a style is open (or for a wrap):
    // the style stack tells the layout (see ansi_style_push).
    s->layout.line_end_hook = ansi_line_end;
    s->layout.line_start_hook = ansi_line_start;
    // No style is open yet; style_push clears this with the first style and style_pop sets it when
    // the last one closes.
    s->layout.hooks_idle = 1;
}

ParseCallbacks callbacks(uint32_t parse_flags) {
    return render_callbacks(parse_flags, enter_block, leave_block, ansi_enter_span, ansi_leave_span,
                            ansi_text, log_message);
}

// Runs after failed parses as well and returns the parse result unchanged. The trailer is written
// only on success, but the records are freed either way.
int finish(void* p, int parse_result) {
    AnsiState* s = static_cast<AnsiState*>(p);
    if (s->flags & ANSI_META) {
        if (parse_result == 0) code_records_write_trailer(&s->records, &s->out);
        code_records_free(&s->records);
    }
    // A parse that stopped inside a table never reached the table's leave. Its rows must be
    // written before the flush, and the flush must come before the buffers are freed.
    if (s->table.active) table_end(&s->table, &s->layout, table_style(s));
    writer_flush(&s->out);
    layout_free(&s->layout);
    table_free(&s->table);
    byte_buffer_free(&s->refs);
    return parse_result;
}

// A constant object because it also serves as a template argument of TocRenderer.
constexpr RendererDef ANSI_RENDERER = {
    .skip_bom_flag = RENDER_SKIP_BOM,
    .init = state_init,
    .callbacks = callbacks,
    .finish = finish,
};

}  // namespace

// Returns the escape sequence for a known type in any ASCII case, so "Warning" gives yellow, or
// null for an unknown one; callers use null to choose a fallback. Names added to the table must be
// in lower case, since equals_nocase folds only its first argument.
const char* ansi_alert_colour(const char* name, uint32_t size) {
    static const struct {
        const char* name;
        const char* colour;
    } COLOURS[] = {
        {"note", "\x1b[34m"},    {"info", "\x1b[34m"},      {"tip", "\x1b[32m"},
        {"success", "\x1b[32m"}, {"important", "\x1b[35m"}, {"warning", "\x1b[33m"},
        {"caution", "\x1b[31m"}, {"danger", "\x1b[31m"},
    };
    if (!name) return nullptr;
    for (const auto& c : COLOURS)
        if (equals_nocase(name, size, c.name)) return c.colour;
    return nullptr;
}

// With ANSI_TOC the document goes through TocRenderer, built on the same callbacks; otherwise it
// is rendered directly with a state on the stack.
int render_ansi_call(const char* input, uint32_t size, OutputFn output, void* userdata,
                     const CallOptions* options) {
    if (options->render_flags & ANSI_TOC)
        return TocRenderer<AnsiState, ANSI_RENDERER>::render(input, size, output, userdata,
                                                             options);
    // Left uninitialised here; state_init fills it in.
    AnsiState state;
    return render_document(&ANSI_RENDERER, &state, input, size, output, userdata, options);
}

int render_ansi(const char* input, uint32_t size, OutputFn output, void* userdata,
                uint32_t parse_flags, uint32_t render_flags) {
    CallOptions options = call_options(parse_flags, render_flags);
    return render_ansi_call(input, size, output, userdata, &options);
}
