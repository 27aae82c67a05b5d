// AST renderer entry: builds the tree during the parse and writes it as
// JSON only when the parse succeeded.
#include "render/ast/ast.h"

#include "render/ast/ast_internal.h"
#include "render/common/entry.h"

namespace {

// Turns the parse result and the state's own failure flag into the return value, writes the tree
// only when both are good, and releases the buffers on either path.
int ast_finish(AstState* s, int parse_result) {
    int result = parse_result != 0 || s->failed ? -1 : 0;
    if (result == 0) {
        Writer w;
        writer_init(&w, s->output, s->userdata);
        // A null line table makes the writer leave out every "pos" prop.
        ast_write_document(&w, s->root, s->hooks,
                           (s->flags & AST_SOURCE_POSITIONS) ? &s->lines : nullptr);
        // The writer buffers its output, so without this the tail of the JSON would stay unsent.
        writer_flush(&w);
    }
    // Freed only now because the writer reads nodes and their text from the arena.
    ast_arena_free(&s->arena);
    source_lines_free(&s->lines);
    heading_ids_free(&s->ids);
    byte_buffer_free(&s->scratch);
    return result;
}

constexpr RendererDef AST_RENDERER = {
    .skip_bom_flag = RENDER_SKIP_BOM,
    .init =
        [](void* s, OutputFn output, void* userdata, const CallOptions* options) {
            ast_state_init(static_cast<AstState*>(s), output, userdata, options->render_flags,
                           options->hooks);
        },
    .callbacks = ast_callbacks,
    .finish = [](void* s, int result) { return ast_finish(static_cast<AstState*>(s), result); },
    .bind_input =
        [](void* p, const char* text, uint32_t size) {
            AstState* s = static_cast<AstState*>(p);
            // This hook returns nothing, so a failed build is kept in the state and becomes -1 in
            // ast_finish.
            if ((s->flags & AST_SOURCE_POSITIONS) && source_lines_build(&s->lines, text, size) < 0)
                s->failed = 1;
        },
    .source_positions_flag = AST_SOURCE_POSITIONS,
};

}  // namespace

int render_ast_call(const char* input, uint32_t size, OutputFn output, void* userdata,
                    const CallOptions* options) {
    AstState state;
    // Set before the driver runs, as ast_state_init leaves just this range unzeroed; 20 bytes at
    // 1000 give [1000, 1020).
    state.arena.doc_begin = reinterpret_cast<uintptr_t>(input);
    state.arena.doc_end = reinterpret_cast<uintptr_t>(input) + size;
    return render_document(&AST_RENDERER, &state, input, size, output, userdata, options);
}

int render_ast(const char* input, uint32_t size, OutputFn output, void* userdata,
               uint32_t parse_flags, uint32_t render_flags) {
    CallOptions options = call_options(parse_flags, render_flags);
    return render_ast_call(input, size, output, userdata, &options);
}
