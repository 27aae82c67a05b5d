// The table of contents of the line-layout renderers (plain text, terminal):
// a first parse collects the headings and finds the paragraphs of only
// "[[toc]]"; the render's own callbacks then draw each such paragraph as a
// nested list of the headings' texts, through the renderer's list layout.
#pragma once

#include <cstdint>

#include "parser/parser.h"
#include "render/common/byte_buffer.h"
#include "render/common/entry.h"
#include "render/common/hooks.h"

struct TocPass {
    ParseCallbacks inner;   // the renderer's own callbacks, which draw the list
    uint32_t deepest;       // the deepest heading level listed
    int active;             // the text holds "[[toc]]": paragraphs are checked
    ByteBuffer headings;    // per heading: level, bytes, then (type, size, bytes) texts
    ByteBuffer paragraphs;  // ordinals (uint32_t, ascending) of the "[[toc]]" paragraphs
    uint32_t paragraph;     // paragraphs entered so far in the render
    uint32_t next;          // index into paragraphs of the next one to replace
    int skipping;           // inside a replaced paragraph: its events are dropped
};

// Prepares the pass for `text` (the text about to be rendered): when it
// holds "[[toc]]", parses it once with `parse_flags` to collect what the
// render needs. `deepest` 0 means 3. 0, or -1 when memory ran out (the
// paragraphs then render as they are).
int toc_pass_begin(TocPass* p, const ParseCallbacks* inner, uint32_t deepest, const char* text,
                   uint32_t size);
void toc_pass_free(TocPass* p);

// The callbacks of a render with a table of contents; `get` finds the pass
// in the renderer's state (the callbacks' userdata).
int toc_enter_block(TocPass* p, BlockType type, const void* detail, void* userdata);
int toc_leave_block(TocPass* p, BlockType type, const void* detail, void* userdata);

template <TocPass* (*get)(void*)>
ParseCallbacks toc_callbacks(const ParseCallbacks& inner) {
    ParseCallbacks c = inner;
    c.enter_block = [](BlockType t, const void* d, void* u) {
        return toc_enter_block(get(u), t, d, u);
    };
    c.leave_block = [](BlockType t, const void* d, void* u) {
        return toc_leave_block(get(u), t, d, u);
    };
    c.enter_span = [](SpanType t, const void* d, void* u) {
        TocPass* p = get(u);
        return p->skipping ? 0 : p->inner.enter_span(t, d, u);
    };
    c.leave_span = [](SpanType t, const void* d, void* u) {
        TocPass* p = get(u);
        return p->skipping ? 0 : p->inner.leave_span(t, d, u);
    };
    c.text = [](TextType t, const char* s, unsigned n, void* u) {
        TocPass* p = get(u);
        return p->skipping ? 0 : p->inner.text(t, s, n, u);
    };
    return c;
}

// A renderer with a table of contents: its state followed by the pass. The
// driver hands the callbacks &Full::state as their userdata, which is the
// address of the whole record. Without the option the renderer runs as it
// is, untouched.
template <typename State, const RendererDef& base>
struct TocRenderer {
    struct Full {
        State state;  // first: the renderer's callbacks read it at this address
        TocPass toc;
        uint32_t parse_flags;
        uint32_t deepest;
    };
    static TocPass* get(void* u) { return &static_cast<Full*>(u)->toc; }
    static void init(void* u, OutputFn output, void* userdata, const CallOptions* options) {
        base.init(u, output, userdata, options);
        Full* f = static_cast<Full*>(u);
        f->toc = TocPass{};
        f->parse_flags = options->parse_flags;
        f->deepest = options->hooks ? options->hooks->toc_levels : 0;
    }
    static ParseCallbacks callbacks(uint32_t parse_flags) {
        return toc_callbacks<get>(base.callbacks(parse_flags));
    }
    static void bind_input(void* u, const char* text, uint32_t size) {
        if (base.bind_input) base.bind_input(u, text, size);
        Full* f = static_cast<Full*>(u);
        ParseCallbacks inner = base.callbacks(f->parse_flags);
        // Out of memory the paragraphs render as they are, and the render
        // itself reports what failed.
        toc_pass_begin(&f->toc, &inner, f->deepest, text, size);
    }
    static int finish(void* u, int parse_result) {
        toc_pass_free(get(u));
        return base.finish(u, parse_result);
    }
    static constexpr RendererDef def = {
        .skip_bom_flag = base.skip_bom_flag,
        .init = init,
        .callbacks = callbacks,
        .finish = finish,
        .bind_input = bind_input,
    };
    static int render(const char* input, uint32_t size, OutputFn output, void* userdata,
                      const CallOptions* options) {
        Full full;
        return render_document(&def, &full, input, size, output, userdata, options);
    }
};
