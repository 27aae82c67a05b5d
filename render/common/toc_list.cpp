// The table of contents of the line-layout renderers: the collecting parse
// and the list drawn through the renderer's own callbacks.
#include "render/common/toc_list.h"

#include <cstring>

namespace {

constexpr char TOC_TEXT[] = "[[toc]]";
constexpr uint32_t TOC_SIZE = sizeof TOC_TEXT - 1;
constexpr uint32_t DEFAULT_DEEPEST = 3;

// What the collecting parse tracks. A paragraph is a table of contents when
// its text is "[[toc]]" and nothing else, or (with wiki links) it is one
// wiki link showing "toc" and nothing else.
struct Collect {
    TocPass* p;
    uint32_t paragraph;   // paragraphs entered so far
    int in_heading;       // inside a heading: its texts are recorded
    uint32_t heading_at;  // where the open heading's record starts in p->headings
    int in_paragraph;
    ByteBuffer shown;  // the open paragraph's texts, back to back
    int spans;         // spans entered in the open paragraph
    int wiki;          // the first of them was a wiki link
    int span_depth;    // spans open now
    int outside;       // text outside the wiki link
    int other;         // a text that is not plain (code, entity, break, ...)
    int failed;        // memory ran out
};

int append_u32(ByteBuffer* b, uint32_t v) {
    return byte_buffer_append(b, reinterpret_cast<const char*>(&v), 4);
}

uint32_t read_u32(const char* at) {
    uint32_t v;
    memcpy(&v, at, 4);
    return v;
}

Collect* collect_of(void* u) {
    return static_cast<Collect*>(u);
}

int collect_enter_block(BlockType type, const void* detail, void* u) {
    Collect* c = collect_of(u);
    if (type == BLOCK_H) {
        const HeadingDetail* d = static_cast<const HeadingDetail*>(detail);
        c->in_heading = 1;
        c->heading_at = c->p->headings.size;
        if (append_u32(&c->p->headings, d ? d->level : 1) < 0 || append_u32(&c->p->headings, 0) < 0)
            c->failed = 1;
    } else if (type == BLOCK_P) {
        c->in_paragraph = 1;
        c->shown.size = 0;
        c->spans = c->wiki = c->span_depth = c->outside = c->other = 0;
    }
    return 0;
}

int collect_leave_block(BlockType type, const void*, void* u) {
    Collect* c = collect_of(u);
    if (type == BLOCK_H && c->in_heading) {
        c->in_heading = 0;
        ByteBuffer* h = &c->p->headings;
        if (!c->failed) {
            uint32_t bytes = h->size - c->heading_at - 8;
            memcpy(h->data + c->heading_at + 4, &bytes, 4);
        }
    } else if (type == BLOCK_P && c->in_paragraph) {
        c->in_paragraph = 0;
        const ByteBuffer* t = &c->shown;
        bool plain = !c->spans && !c->other && t->size == TOC_SIZE &&
                     memcmp(t->data, TOC_TEXT, TOC_SIZE) == 0;
        bool wiki = c->spans == 1 && c->wiki && !c->outside && !c->other && t->size == 3 &&
                    memcmp(t->data, "toc", 3) == 0;
        if ((plain || wiki) && append_u32(&c->p->paragraphs, c->paragraph) < 0) c->failed = 1;
        c->paragraph++;
    } else if (type == BLOCK_P) {
        c->paragraph++;
    }
    return 0;
}

int collect_enter_span(SpanType type, const void*, void* u) {
    Collect* c = collect_of(u);
    if (c->in_paragraph) {
        if (c->spans++ == 0) c->wiki = type == SPAN_WIKILINK;
        c->span_depth++;
    }
    return 0;
}

int collect_leave_span(SpanType, const void*, void* u) {
    Collect* c = collect_of(u);
    if (c->in_paragraph) c->span_depth--;
    return 0;
}

int collect_text(TextType type, const char* text, unsigned size, void* u) {
    Collect* c = collect_of(u);
    if (c->in_heading && type != TEXT_HTML && !c->failed) {
        // A line break inside a heading would split its item: a space.
        bool brk = type == TEXT_BR || type == TEXT_SOFTBR;
        ByteBuffer* h = &c->p->headings;
        if (append_u32(h, brk ? uint32_t(TEXT_NORMAL) : uint32_t(type)) < 0 ||
            append_u32(h, brk ? 1 : size) < 0 ||
            byte_buffer_append(h, brk ? " " : text, brk ? 1 : size) < 0)
            c->failed = 1;
    }
    if (c->in_paragraph) {
        if (type != TEXT_NORMAL) c->other = 1;
        if (c->span_depth == 0) c->outside = 1;
        if (byte_buffer_append(&c->shown, text, size) < 0) c->failed = 1;
    }
    return 0;
}

// Walks the recorded headings up to the deepest level as a tight nested
// list: a deeper heading opens a list inside the item before it, a
// shallower one closes the lists back to the one its level belongs in.
int draw_list(TocPass* p, void* u) {
    const ParseCallbacks* in = &p->inner;
    static constexpr UlDetail LIST = {.tight = 1, .marker = '-'};
    static constexpr LiDetail ITEM = {.task = 0, .task_char = 0, .task_offset = 0};
    uint32_t levels[7] = {0};
    uint32_t depth = 0;
    bool item_open = false, list_open = false;
    const ByteBuffer* h = &p->headings;
    int rc = 0;
    for (uint32_t at = 0; h->data && at + 8 <= h->size && rc == 0;) {
        uint32_t level = read_u32(h->data + at), bytes = read_u32(h->data + at + 4);
        const char* texts = h->data + at + 8;
        at += 8 + bytes;
        if (level > p->deepest) continue;
        if (!list_open) {
            rc |= in->enter_block(BLOCK_UL, &LIST, u);
            list_open = true;
        }
        if (!item_open) {
            levels[0] = level;
        } else if (level > levels[depth]) {
            // Levels only grow along the open lists: at most six of them.
            depth++;
            levels[depth] = level;
            rc |= in->enter_block(BLOCK_UL, &LIST, u);
        } else {
            // Back out of the lists whose parent is not above this level;
            // a level between parent and list joins the list.
            rc |= in->leave_block(BLOCK_LI, &ITEM, u);
            while (depth > 0 && level <= levels[depth - 1]) {
                rc |= in->leave_block(BLOCK_UL, &LIST, u);
                rc |= in->leave_block(BLOCK_LI, &ITEM, u);
                depth--;
            }
            if (level < levels[depth]) levels[depth] = level;
        }
        rc |= in->enter_block(BLOCK_LI, &ITEM, u);
        item_open = true;
        for (uint32_t k = 0; k + 8 <= bytes && rc == 0;) {
            uint32_t type = read_u32(texts + k), size = read_u32(texts + k + 4);
            rc |= in->text(TextType(type), texts + k + 8, size, u);
            k += 8 + size;
        }
    }
    if (item_open) rc |= in->leave_block(BLOCK_LI, &ITEM, u);
    for (; depth > 0; depth--) {
        rc |= in->leave_block(BLOCK_UL, &LIST, u);
        rc |= in->leave_block(BLOCK_LI, &ITEM, u);
    }
    if (list_open) rc |= in->leave_block(BLOCK_UL, &LIST, u);
    return rc;
}

}  // namespace

int toc_pass_begin(TocPass* p, const ParseCallbacks* inner, uint32_t deepest, const char* text,
                   uint32_t size) {
    *p = TocPass{};
    p->inner = *inner;
    p->deepest = deepest ? deepest : DEFAULT_DEEPEST;
    if (!text || !memmem(text, size, TOC_TEXT, TOC_SIZE)) return 0;
    Collect c = {};
    c.p = p;
    ParseCallbacks cb = *inner;
    cb.enter_block = collect_enter_block;
    cb.leave_block = collect_leave_block;
    cb.enter_span = collect_enter_span;
    cb.leave_span = collect_leave_span;
    cb.text = collect_text;
    cb.log_message = nullptr;  // the render's own parse reports the diagnostics
    int rc = parse_markdown(text, size, &cb, &c);
    byte_buffer_free(&c.shown);
    if (rc != 0 || c.failed) {
        toc_pass_free(p);
        p->inner = *inner;
        return -1;
    }
    p->active = p->paragraphs.size > 0;
    return 0;
}

void toc_pass_free(TocPass* p) {
    byte_buffer_free(&p->headings);
    byte_buffer_free(&p->paragraphs);
    p->active = 0;
}

int toc_enter_block(TocPass* p, BlockType type, const void* detail, void* u) {
    if (p->skipping) return 0;
    if (type == BLOCK_P && p->active) {
        uint32_t ordinal = p->paragraph++;
        if (p->next * 4 < p->paragraphs.size &&
            read_u32(p->paragraphs.data + p->next * 4) == ordinal) {
            p->next++;
            p->skipping = 1;
            return 0;
        }
    }
    return p->inner.enter_block(type, detail, u);
}

int toc_leave_block(TocPass* p, BlockType type, const void* detail, void* u) {
    if (p->skipping) {
        if (type != BLOCK_P) return 0;  // a paragraph holds no blocks
        p->skipping = 0;
        return draw_list(p, u);
    }
    return p->inner.leave_block(type, detail, u);
}
