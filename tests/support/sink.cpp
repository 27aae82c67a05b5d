// Recording sink: turns parser callbacks into readable lines and a compact
// tree string, and checks the callback contract on every call.
#include "support/sink.h"

#include <cstdio>
#include <cstring>

#include "render/common/entry.h"

namespace {

// The three name tables are indexed directly by the parser's enum values, so their order must
// follow the enums. A new enum value needs its name at the same position, and the range checks
// that use the last value of each enum must move with it.
const char* kBlockNames[] = {
    "DOC",         "QUOTE",     "UL",       "OL",    "LI",        "HR",      "H",  "CODE",
    "HTML",        "P",         "TABLE",    "THEAD", "TBODY",     "TR",      "TH", "TD",
    "FRONTMATTER", "COMPONENT", "TEMPLATE", "ALERT", "FOOTNOTES", "FOOTNOTE"};
const char* kSpanNames[] = {"EM",    "STRONG",   "A", "IMG",       "CODE", "DEL",  "MATH",
                            "MATHD", "WIKILINK", "U", "COMPONENT", "SPAN", "FNREF"};
const char* kTextNames[] = {"NORMAL", "NULLCHAR", "BR", "SOFTBR", "ENTITY", "CODE", "HTML", "MATH"};

// Works by length, not by terminator, so an embedded NUL comes out as \0 rather than ending the
// string. Escaping line breaks keeps a recorded line on one line, and bytes not listed here, such
// as UTF-8 sequences, pass unchanged. A tab between a and b gives "a\tb" with a visible backslash.
std::string quote(const char* p, size_t n) {
    std::string s = "\"";
    for (size_t i = 0; i < n; i++) {
        char c = p[i];
        if (c == '\n')
            s += "\\n";
        else if (c == '\t')
            s += "\\t";
        else if (c == '\r')
            s += "\\r";
        else if (c == '"')
            s += "\\\"";
        else if (c == '\\')
            s += "\\\\";
        else if (c == '\0')
            s += "\\0";
        else
            s += c;
    }
    return s + "\"";
}

// Only collects the message. The parse goes on, so one run can report several violations, and
// sink_compact or the test reads them afterwards.
void violation(RecordingSink* k, const std::string& what) {
    k->errors.push_back(what);
}

// Checks an AttrString's parts and returns its text.
std::string attr_text(RecordingSink* k, const AttrString& a, const char* field) {
    // An empty string must have a null data pointer. Its parts are not looked at, and callers see
    // an empty result and can drop the field.
    if (a.size == 0) {
        if (a.data) violation(k, std::string(field) + ": data set on an empty string");
        return "";
    }
    if (!a.data || !a.part_types || !a.part_offsets) {
        violation(k, std::string(field) + ": missing data or parts");
        return "";
    }
    // The offsets mark where parts begin, and the one equal to the size ends the list, so there is
    // one more offset than there are types. With size 5 and offsets 0, 3, 5 the loop checks types
    // 0 and 1 and stops at 5. The first offset must be 0 and none may go backwards or past the
    // size.
    uint32_t prev = 0;
    for (uint32_t i = 0;; i++) {
        uint32_t o = a.part_offsets[i];
        if (o < prev || o > a.size || (i == 0 && o != 0)) {
            violation(k, std::string(field) + ": bad part offsets");
            break;
        }
        if (o == a.size) break;
        TextType t = a.part_types[i];
        if (t != TEXT_NORMAL && t != TEXT_ENTITY && t != TEXT_NULLCHAR)
            violation(k, std::string(field) + ": bad part type");
        prev = o;
        // Repeated offsets are accepted, so a list that never reaches the size would not end by
        // the test above. This bounds the walk by the string's length.
        if (i > a.size) break;
    }
    return std::string(a.data, a.size);
}

// Readable detail of a block's record; `leaving` drops what closers need not repeat.
std::string block_detail(RecordingSink* k, int type, const void* detail, bool leaving) {
    // Runs twice at enter, once for the full text and once for the leave form, and again at leave
    // to compare with that stored form. A violation found in here can therefore appear more than
    // once for one block.
    char buf[128];
    std::string s;
    switch (type) {
        case BLOCK_UL: {
            auto d = static_cast<const UlDetail*>(detail);
            s = std::string(" '") + d->marker + "'";
            // Tightness is shown only at enter, so a tight list reads " '-' tight" on entry and "
            // '-'" in the leave form. A difference in tightness between the two calls is thus not
            // reported.
            if (!leaving) s += d->tight ? " tight" : " loose";
            break;
        }
        case BLOCK_OL: {
            auto d = static_cast<const OlDetail*>(detail);
            if (!leaving) snprintf(buf, sizeof buf, " start=%u", d->start), s = buf;
            s += std::string(" '") + d->delimiter + "'";
            if (!leaving) s += d->tight ? " tight" : " loose";
            break;
        }
        case BLOCK_LI: {
            auto d = static_cast<const LiDetail*>(detail);
            if (d->task) {
                // The offset is an index into the whole document, not into the item. For the input
                // "- [x] a" the mark x is at offset 3, so the detail is " task='x'@3" and byte 3
                // of the document must be x. The comparison is skipped when the sink has no
                // document.
                snprintf(buf, sizeof buf, " task='%c'@%u", d->task_char, d->task_offset);
                s = buf;
                if (k->doc &&
                    (d->task_offset >= k->doc_size || k->doc[d->task_offset] != d->task_char))
                    violation(k, "LI task_offset does not point at task_char");
            } else if (d->task_char || d->task_offset) {
                violation(k, "LI without task carries task data");
            }
            break;
        }
        case BLOCK_H: {
            auto d = static_cast<const HeadingDetail*>(detail);
            if (d->level < 1 || d->level > 6) violation(k, "heading level out of range");
            snprintf(buf, sizeof buf, "%u", d->level);
            s = buf;
            break;
        }
        case BLOCK_CODE: {
            auto d = static_cast<const CodeDetail*>(detail);
            if (d->fence) s += std::string(" '") + d->fence + "'";
            std::string info = attr_text(k, d->info, "info");
            std::string lang = attr_text(k, d->language, "language");
            std::string file = attr_text(k, d->filename, "filename");
            if (!info.empty()) s += " info=" + quote(info.data(), info.size());
            if (!lang.empty()) s += " lang=" + quote(lang.data(), lang.size());
            if (!file.empty()) s += " file=" + quote(file.data(), file.size());
            // The highlighted numbers are joined by commas in the order given, so 1 and 3 become "
            // hl=1,3". A count of zero leaves the field out.
            if (d->highlight_count) {
                s += " hl=";
                for (unsigned i = 0; i < d->highlight_count; i++)
                    s += (i ? "," : "") + std::to_string(d->highlights[i]);
            }
            if (d->meta_size) {
                if (!d->meta || d->meta[d->meta_size] != '\0')
                    violation(k, "meta not NUL-terminated");
                s += " meta=" + quote(d->meta, d->meta_size);
            }
            break;
        }
        case BLOCK_TABLE: {
            auto d = static_cast<const TableDetail*>(detail);
            if (d->columns < 1 || d->columns > 128 || d->head_rows != 1)
                violation(k, "bad TableDetail");
            snprintf(buf, sizeof buf, " cols=%u body=%u", d->columns, d->body_rows);
            s = buf;
            break;
        }
        case BLOCK_TH:
        case BLOCK_TD: {
            static const char* kAlign[] = {"", " left", " center", " right"};
            // The value indexes the name table, so it is range-checked first. A bad value leaves
            // the detail empty instead of reading past the four names. Value 0 also prints
            // nothing.
            int a = static_cast<const CellDetail*>(detail)->align;
            if (a < 0 || a > 3)
                violation(k, "bad cell alignment");
            else
                s = kAlign[a];
            break;
        }
        case BLOCK_COMPONENT: {
            auto d = static_cast<const ComponentDetail*>(detail);
            std::string name = attr_text(k, d->name, "component name");
            s = " name=" + quote(name.data(), name.size());
            if (d->label_size) s += " label=" + quote(d->label, d->label_size);
            if (d->attrs_size) s += " attrs=" + quote(d->attrs, d->attrs_size);
            break;
        }
        case BLOCK_TEMPLATE: {
            std::string name =
                attr_text(k, static_cast<const TemplateDetail*>(detail)->name, "template name");
            s = " name=" + quote(name.data(), name.size());
            break;
        }
        case BLOCK_ALERT: {
            std::string t =
                attr_text(k, static_cast<const AlertDetail*>(detail)->type, "alert type");
            s = " type=" + quote(t.data(), t.size());
            break;
        }
        case BLOCK_FOOTNOTES: {
            auto d = static_cast<const FootnotesDetail*>(detail);
            if (d->count == 0) violation(k, "empty footnote section");
            snprintf(buf, sizeof buf, " count=%u", d->count);
            s = buf;
            break;
        }
        case BLOCK_FOOTNOTE_DEF: {
            auto d = static_cast<const FootnoteDetail*>(detail);
            if (d->number == 0 || d->ref_count == 0 || !d->label || d->label_size == 0)
                violation(k, "bad FootnoteDetail");
            // A first footnote with label a and two references reads " 1 refs=2 label="a"". The
            // label is appended outside the buffer, so its length is not limited by the buffer's
            // size.
            snprintf(buf, sizeof buf, " %u refs=%u label=", d->number, d->ref_count);
            s = buf + (d->label ? quote(d->label, d->label_size) : "");
            break;
        }
        default:
            break;
    }
    return s;
}

// Types whose detail pointer may be null. The others must come with a record even when
// block_detail prints nothing from it, as for a paragraph or a rule.
bool needs_detail(int type) {
    return type != BLOCK_DOC && type != BLOCK_THEAD && type != BLOCK_TBODY && type != BLOCK_TR;
}

// Leaf blocks may not contain other blocks, and they must get the same detail pointer at leave as
// at enter. A list item is not a leaf, which is why inline_allowed treats it separately.
bool is_leaf(int type) {
    return type == BLOCK_HR || type == BLOCK_H || type == BLOCK_CODE || type == BLOCK_HTML ||
           type == BLOCK_P || type == BLOCK_TH || type == BLOCK_TD || type == BLOCK_FRONTMATTER;
}

// Spans and texts belong in leaf blocks, in spans, and directly in a list
// item of a tight list (whose paragraphs are not reported).
bool inline_allowed(const RecordingSink* k) {
    if (k->stack.empty()) return false;
    const SinkFrame& top = k->stack.back();
    if (top.is_span || is_leaf(top.type)) return true;
    if (top.type != BLOCK_LI || k->stack.size() < 2) return false;
    // The frame below the item is its parent. Frames of blocks that are not lists hold tight as 0,
    // so an item under anything but a tight list refuses direct text.
    const SinkFrame& list = k->stack[k->stack.size() - 2];
    return list.tight;  // a loose list reports its paragraphs
}

// Two spaces for each open frame. The enter callbacks call this before they push and the leave
// callbacks after they pop, so both lines of a pair get the same indent.
std::string indent_of(const RecordingSink* k) {
    return std::string(2 * k->stack.size(), ' ');
}

// Common prologue of every callback: counts it and decides whether it stops.
// Every callback but enter_block and enter_span: a source range must not be
// left waiting.
void no_range_pending(RecordingSink* k) {
    if (k->range_pending) violation(k, "source_range not followed by enter_block or enter_span");
    // Cleared after the report so that one stray range gives one violation and does not also
    // disturb the next block.
    k->range_pending = false;
}

// A table's head and body: the blocks without a source range of their own.
bool table_part(int type) {
    return type == BLOCK_THEAD || type == BLOCK_TBODY;
}

// Holds the range until the next enter callback takes it. It does not go through begin_call, so it
// is not counted and cannot be the call that stop_at picks. If two ranges come in a row, the later
// one is kept after the violation is recorded.
void on_source_range(uint32_t beg, uint32_t end, void* ud) {
    auto k = static_cast<RecordingSink*>(ud);
    if (!(k->options.flags & PARSE_SOURCE_POSITIONS)) violation(k, "source_range without the flag");
    if (k->stopped || k->doc_left) violation(k, "source_range after the parse ended");
    if (k->range_pending) violation(k, "two source ranges for one block");
    if (beg > end || end > k->doc_size) violation(k, "source range outside the document");
    k->range_pending = true;
    k->range_beg = beg;
    k->range_end = end;
}

// Counts the call and decides whether it stops the parse. Indexes start at 0, so stop_at 2 makes
// the third counted callback return stop_value, and the default of -1 never matches. The stopping
// callback still runs its checks and records its line; a callback after it is a violation.
int begin_call(RecordingSink* k) {
    if (k->stopped) violation(k, "callback after a callback stopped the parse");
    if (k->doc_left) violation(k, "callback after leave_block(DOC)");
    int index = k->calls++;
    if (index == k->options.stop_at) {
        k->stopped = true;
        return k->options.stop_value;
    }
    return 0;
}

void compact_open(RecordingSink* k, const std::string& s) {
    if (!k->compact.empty() && k->compact.back() != '(') k->compact += ' ';
    k->compact += s;
    // Whatever is opened here ends the current run of text, so a text that follows starts its own
    // quoted string.
    k->last_text_type = -1;
}

int on_enter_block(BlockType type, const void* detail, void* ud) {
    auto k = static_cast<RecordingSink*>(ud);
    int rc = begin_call(k);
    // Tested before the name table is indexed. An unknown type is reported and not pushed.
    if (type < BLOCK_DOC || type > BLOCK_FOOTNOTE_DEF) {
        violation(k, "unknown block type");
        return rc;
    }
    // begin_call has already counted this call, so a value of 1 means that it is the first one.
    if (k->calls == 1 && type != BLOCK_DOC) violation(k, "first call is not enter_block(DOC)");
    if (type == BLOCK_DOC && k->calls != 1) violation(k, "nested DOC");
    if (needs_detail(type) && !detail)
        violation(k, std::string("null detail for ") + kBlockNames[type]);
    if (!k->stack.empty()) {
        const SinkFrame& top = k->stack.back();
        if (top.is_span)
            violation(k, "block inside a span");
        else if (is_leaf(top.type))
            violation(k, "block inside a leaf block");
    }
    // The footnote section comes last in the document and holds only footnotes.
    if (k->footnote_section_done) violation(k, "block after the footnote section");
    // A stack of exactly one frame means that just the document is open, so the section cannot sit
    // inside a quote or a list.
    if (type == BLOCK_FOOTNOTES && (k->stack.size() != 1 || k->footnote_section_open))
        violation(k, "footnote section not directly in the document");
    // Both sides must agree: a footnote needs the section as its direct parent, and the section
    // takes no other child. Blocks inside a footnote pass, because the top frame is then the
    // footnote itself and both sides are false.
    if ((type == BLOCK_FOOTNOTE_DEF) !=
        (k->footnote_section_open && !k->stack.empty() && k->stack.back().type == BLOCK_FOOTNOTES &&
         !k->stack.back().is_span))
        violation(k, "footnote outside the footnote section, or other block in it");
    std::string d = detail && needs_detail(type) ? block_detail(k, type, detail, false) : "";
    if (type == BLOCK_FOOTNOTES) k->footnote_section_open = true;
    // The counter moves only for a footnote that has a detail record, because the conditions are
    // evaluated left to right. The numbers must run 1, 2, 3 in the order the footnotes are
    // entered.
    if (type == BLOCK_FOOTNOTE_DEF && detail &&
        static_cast<const FootnoteDetail*>(detail)->number != ++k->footnotes_seen)
        violation(k, "footnotes out of order");
    if (k->options.record) {
        k->lines.push_back(indent_of(k) + "enter " + kBlockNames[type] + d);
        if (type != BLOCK_DOC) compact_open(k, std::string("(") + kBlockNames[type] + d);
    }
    // Stored as text so that the leave callback can compare contents, even where a container
    // passes a different record at leave.
    std::string leave_form =
        detail && needs_detail(type) ? block_detail(k, type, detail, true) : "";
    int tight = 0;
    if (type == BLOCK_UL && detail) tight = static_cast<const UlDetail*>(detail)->tight;
    if (type == BLOCK_OL && detail) tight = static_cast<const OlDetail*>(detail)->tight;
    SinkFrame frame{0, type, detail, leave_form, tight};
    // A block starts with its parent's range, or the whole document at the root. Blocks that have
    // no range of their own thus pass their parent's bounds on to their children.
    frame.end = k->doc_size;
    if (!k->stack.empty()) {
        frame.beg = k->stack.back().beg;
        frame.end = k->stack.back().end;
    }
    if (k->options.flags & PARSE_SOURCE_POSITIONS) {
        bool wanted = type != BLOCK_DOC && type != BLOCK_FOOTNOTES && !table_part(type);
        if (wanted && !k->range_pending)
            violation(k, std::string("no source range for ") + kBlockNames[type]);
        if (!wanted && k->range_pending)
            violation(k, std::string("a source range for ") + kBlockNames[type]);
        if (k->range_pending) {
            // A child's range must lie within the range in its parent's frame. Under a parent of 0
            // to 10, a child of 2 to 12 is reported. The child's own range is stored all the same,
            // and its children are measured against it.
            if (k->range_beg < frame.beg || k->range_end > frame.end)
                violation(k, std::string("source range of ") + kBlockNames[type] +
                                 " outside its parent's");
            frame.beg = k->range_beg;
            frame.end = k->range_end;
        }
    }
    k->range_pending = false;
    k->stack.push_back(frame);
    return rc;
}

int on_leave_block(BlockType type, const void* detail, void* ud) {
    auto k = static_cast<RecordingSink*>(ud);
    no_range_pending(k);
    int rc = begin_call(k);
    if (type < BLOCK_DOC || type > BLOCK_FOOTNOTE_DEF) {
        violation(k, "unknown block type");
        return rc;
    }
    // A mismatched leave returns without popping, so the frame stays open for the leave that does
    // match it.
    if (k->stack.empty() || k->stack.back().is_span || k->stack.back().type != type) {
        violation(k, std::string("unbalanced leave_block(") + kBlockNames[type] + ")");
        return rc;
    }
    // Copied before the pop, since a reference into the stack would be left dangling.
    SinkFrame f = k->stack.back();
    k->stack.pop_back();
    if (needs_detail(type) && !detail)
        violation(k, std::string("null leave detail for ") + kBlockNames[type]);
    std::string d = detail && needs_detail(type) ? block_detail(k, type, detail, true) : "";
    if (d != f.detail_text)
        violation(k, std::string("leave detail of ") + kBlockNames[type] + " differs:" + d + " vs" +
                         f.detail_text);
    // Containers are compared by text alone. A leaf must also get the very pointer it was entered
    // with.
    if (is_leaf(type) && detail != f.detail)
        violation(k, std::string("leaf leave detail pointer differs for ") + kBlockNames[type]);
    if (type == BLOCK_DOC) k->doc_left = true;
    if (type == BLOCK_FOOTNOTES) {
        k->footnote_section_open = false;
        k->footnote_section_done = true;
    }
    if (k->options.record) {
        k->lines.push_back(indent_of(k) + "leave " + kBlockNames[type]);
        if (type != BLOCK_DOC) {
            k->compact += ')';
            k->last_text_type = -1;
        }
    }
    return rc;
}

// Used at both enter and leave, so a span must report exactly the same text twice. A null detail
// gives an empty text and no violation.
std::string span_detail(RecordingSink* k, int type, const void* detail) {
    std::string s;
    if (!detail) return s;
    switch (type) {
        case SPAN_A:
        case SPAN_IMG: {
            auto d = static_cast<const LinkDetail*>(detail);
            std::string href = attr_text(k, d->href, "href"),
                        title = attr_text(k, d->title, "title");
            s = " href=" + quote(href.data(), href.size());
            if (!title.empty()) s += " title=" + quote(title.data(), title.size());
            if (d->autolink) s += " autolink";
            if (d->attrs_size) s += " attrs=" + quote(d->attrs, d->attrs_size);
            break;
        }
        case SPAN_WIKILINK: {
            std::string t =
                attr_text(k, static_cast<const WikilinkDetail*>(detail)->target, "target");
            s = " target=" + quote(t.data(), t.size());
            break;
        }
        case SPAN_COMPONENT: {
            auto d = static_cast<const ComponentSpanDetail*>(detail);
            std::string n = attr_text(k, d->name, "name");
            s = " name=" + quote(n.data(), n.size());
            if (d->attrs_size) s += " attrs=" + quote(d->attrs, d->attrs_size);
            break;
        }
        case SPAN_MATH:
        case SPAN_MATH_DISPLAY:
            break;
        case SPAN_FOOTNOTE_REF: {
            auto d = static_cast<const FootnoteRefDetail*>(detail);
            if (d->number == 0 || d->ref_index == 0 || !d->label || d->label_size == 0)
                violation(k, "bad FootnoteRefDetail");
            char buf[64];
            // A reference prints its number, then its index: the second reference to footnote 1
            // inside a link reads " 1.2 in-link label=" and then the quoted label.
            snprintf(buf, sizeof buf, " %u.%u%s label=", d->number, d->ref_index,
                     d->in_link ? " in-link" : "");
            s = buf + (d->label ? quote(d->label, d->label_size) : "");
            break;
        }
        default: {
            // Spans not named above are read as plain attribute records, so a new span type with
            // another kind of record needs its own case.
            auto d = static_cast<const AttrsDetail*>(detail);
            if (d->attrs_size) s = " attrs=" + quote(d->attrs, d->attrs_size);
        }
    }
    return s;
}

int on_enter_span(SpanType type, const void* detail, void* ud) {
    auto k = static_cast<RecordingSink*>(ud);
    // Taken and cleared before the type check, so an early return leaves no range behind for the
    // next callback.
    const bool had_range = k->range_pending;
    k->range_pending = false;
    int rc = begin_call(k);
    if (type < SPAN_EM || type > SPAN_FOOTNOTE_REF) {
        violation(k, "unknown span type");
        return rc;
    }
    if (!inline_allowed(k)) violation(k, "span outside inline content");
    if (!k->stack.empty() && k->stack.back().is_span && k->stack.back().type == SPAN_FOOTNOTE_REF)
        violation(k, "span inside a footnote reference");
    std::string d = span_detail(k, type, detail);
    if (k->options.record) {
        k->lines.push_back(indent_of(k) + "enter span " + kSpanNames[type] + d);
        compact_open(k, std::string("{") + kSpanNames[type] + d);
    }
    SinkFrame frame{1, type, detail, d, 0};
    frame.end = k->doc_size;
    if (!k->stack.empty()) {
        frame.beg = k->stack.back().beg;
        frame.end = k->stack.back().end;
    }
    if (k->options.flags & PARSE_SOURCE_POSITIONS) {
        // A footnote reference is the one span that must come without a range.
        bool wanted = type != SPAN_FOOTNOTE_REF;
        if (wanted && !had_range)
            violation(k, std::string("no source range for span ") + kSpanNames[type]);
        if (!wanted && had_range)
            violation(k, std::string("a source range for span ") + kSpanNames[type]);
        if (had_range) {
            if (k->range_beg < frame.beg || k->range_end > frame.end)
                violation(k, std::string("source range of span ") + kSpanNames[type] +
                                 " outside its parent's");
            frame.beg = k->range_beg;
            frame.end = k->range_end;
        }
    }
    k->stack.push_back(frame);
    return rc;
}

int on_leave_span(SpanType type, const void* detail, void* ud) {
    auto k = static_cast<RecordingSink*>(ud);
    no_range_pending(k);
    int rc = begin_call(k);
    if (k->stack.empty() || !k->stack.back().is_span || k->stack.back().type != type) {
        violation(k, "unbalanced leave_span");
        return rc;
    }
    SinkFrame f = k->stack.back();
    k->stack.pop_back();
    if (span_detail(k, type, detail) != f.detail_text) violation(k, "leave_span detail differs");
    if (k->options.record) {
        k->lines.push_back(indent_of(k) + "leave span " + kSpanNames[int(type)]);
        k->compact += '}';
        k->last_text_type = -1;
    }
    return rc;
}

int on_text(TextType type, const char* text, unsigned size, void* ud) {
    auto k = static_cast<RecordingSink*>(ud);
    no_range_pending(k);
    // Only text that points into the document can be checked by position; text held elsewhere has
    // no offset and is skipped.
    if ((k->options.flags & PARSE_SOURCE_POSITIONS) && !k->stack.empty() && k->doc &&
        text >= k->doc && text < k->doc + k->doc_size) {
        // A text from the document lies inside its block's range.
        uint32_t at = uint32_t(text - k->doc);
        // Looks outward past open spans to the nearest block, so the text is held to the block's
        // range, not a span's. In a block of 4 to 6, two bytes at offset 4 fit and three do not.
        const SinkFrame* block = nullptr;
        for (auto f = k->stack.rbegin(); f != k->stack.rend() && !block; ++f)
            if (!f->is_span) block = &*f;
        if (block && (at < block->beg || at + size > block->end))
            violation(k,
                      std::string("text outside the source range of ") + kBlockNames[block->type]);
    }
    int rc = begin_call(k);
    if (type < TEXT_NORMAL || type > TEXT_MATH) {
        violation(k, "unknown text type");
        return rc;
    }
    if (!text) violation(k, "null text pointer");
    if (size == 0) violation(k, "empty text");
    if (type == TEXT_NULLCHAR && (size != 1 || !text || text[0] != '\0'))
        violation(k, "TEXT_NULLCHAR is not one NUL byte");
    if (!inline_allowed(k)) violation(k, "text outside inline or verbatim content");
    if (!k->stack.empty() && k->stack.back().is_span && k->stack.back().type == SPAN_FOOTNOTE_REF)
        violation(k, "text inside a footnote reference");
    if (!k->stack.empty() && !k->stack.back().is_span) {
        int b = k->stack.back().type;
        // Code takes code text, HTML takes HTML text and front matter takes normal text. A NUL
        // byte is accepted in all three.
        bool verbatim = b == BLOCK_CODE || b == BLOCK_HTML || b == BLOCK_FRONTMATTER;
        if (verbatim && type != TEXT_NULLCHAR &&
            type != (b == BLOCK_CODE   ? TEXT_CODE
                     : b == BLOCK_HTML ? TEXT_HTML
                                       : TEXT_NORMAL))
            violation(k, "wrong text type in a verbatim block");
        // A rule counts as a leaf, so inline_allowed lets its text through and this test is what
        // catches it. For the other types here it adds the block's name to the violation already
        // recorded.
        if (b == BLOCK_HR || b == BLOCK_TABLE || b == BLOCK_THEAD || b == BLOCK_TBODY ||
            b == BLOCK_TR || b == BLOCK_UL || b == BLOCK_OL)
            violation(k, std::string("text directly inside ") + kBlockNames[b]);
    }
    if (!k->options.record) return rc;
    std::string q = text ? quote(text, size) : "\"\"";
    k->lines.push_back(indent_of(k) + "text " + kTextNames[type] + " " + q);
    if (type == TEXT_SOFTBR) {
        compact_open(k, "/");
    } else if (type == TEXT_BR) {
        compact_open(k, "//");
    } else if (type == TEXT_NULLCHAR) {
        compact_open(k, "nul");
    } else {
        std::string prefix = type == TEXT_NORMAL ? "" : std::string(kTextNames[type]) + ":";
        // Lowers the ASCII letters, so an entity is written as entity:"&amp;" while normal text
        // has no prefix.
        for (char& c : prefix) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
        // Joins neighbouring texts of one type, so expected strings do not depend on where the
        // parser splits a run. With "ab" already written, a following "cd" drops the closing quote
        // and appends its own text without the opening one, giving "abcd".
        if (k->last_text_type == type && !k->compact.empty() && k->compact.back() == '"') {
            k->compact.pop_back();
            k->compact += q.substr(1);
        } else {
            compact_open(k, prefix + q);
        }
        // Must follow compact_open, which resets this field. Set earlier, it would be lost and the
        // next text would not merge.
        k->last_text_type = type;
        return rc;
    }
    return rc;
}

// Log messages are kept apart from the callback sequence: they are not counted, cannot stop the
// parse and may come at any point.
void on_log(const char* message, void* ud) {
    static_cast<RecordingSink*>(ud)->logs.push_back(message);
}

}  // namespace

const char* sink_block_name(int type) {
    return type >= 0 && type <= BLOCK_FOOTNOTE_DEF ? kBlockNames[type] : "?";
}
const char* sink_span_name(int type) {
    return type >= 0 && type <= SPAN_FOOTNOTE_REF ? kSpanNames[type] : "?";
}
const char* sink_text_name(int type) {
    return type >= 0 && type <= TEXT_MATH ? kTextNames[type] : "?";
}

ParseCallbacks sink_callbacks(uint32_t flags) {
    ParseCallbacks cb = render_callbacks(flags, on_enter_block, on_leave_block, on_enter_span,
                                         on_leave_span, on_text, on_log);
    // Set whatever the flags are, so a range sent without its flag reaches on_source_range and is
    // reported.
    cb.source_range = on_source_range;
    return cb;
}

// The document is stored first because the callbacks check offsets against it. The stack, counters
// and recorded output are not reset, so each parse needs a fresh sink.
int sink_parse(RecordingSink* sink, const char* text, uint32_t size, const SinkOptions& options) {
    sink->doc = text;
    sink->doc_size = size;
    sink->options = options;
    ParseCallbacks cb = sink_callbacks(options.flags);
    int rc = parse_markdown(text, size, &cb, sink);
    // A stopped parse may leave blocks open, so only its return value is checked. The balance
    // checks apply to a result of 0; another non-zero result is left for the caller to judge.
    if (sink->stopped) {
        if (rc != options.stop_value)
            violation(sink, "stopped parse did not return the callback's value");
    } else if (rc == 0) {
        if (!sink->stack.empty()) violation(sink, "enter without leave at the end");
        if (!sink->doc_left) violation(sink, "no leave_block(DOC)");
    }
    return rc;
}

std::string sink_compact(const std::string& text, uint32_t flags) {
    RecordingSink sink;
    SinkOptions options;
    options.flags = flags;
    int rc = sink_parse(&sink, text.data(), uint32_t(text.size()), options);
    std::string out = sink.compact;
    // A failed parse keeps the tree built so far and adds its code, as in (P "a") !! rc=1, so it
    // cannot match a plain expected tree.
    if (rc != 0) out += " !! rc=" + std::to_string(rc);
    for (const std::string& e : sink.errors) out += " !! " + e;
    return out;
}
