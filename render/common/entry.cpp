// The entry driver every renderer runs, and the debug log.
#include "render/common/entry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "heal/heal.h"

namespace {

// Skips a leading UTF-8 byte-order mark when `skip` is set.
void skip_bom(bool skip, const char** input, uint32_t* size) {
    if (skip && *size >= 3 && memcmp(*input, "\xEF\xBB\xBF", 3) == 0) {
        *input += 3;
        *size -= 3;
    }
}

}  // namespace

int render_document(const RendererDef* def, void* state, const char* input, uint32_t size,
                    OutputFn output, void* userdata, const CallOptions* options) {
    CallOptions call = *options;
    OutputBuffer healed = {};
    if (call.render_flags & RENDER_HEAL) {
        if (heal_markdown(input, size, output_buffer_append, &healed, call.parse_flags) != 0 ||
            healed.failed) {
            free(healed.data);
            return -1;
        }
        // An empty heal leaves data null; the parser accepts ("", 0).
        input = healed.data ? healed.data : "";
        size = healed.size;
        call.render_flags &= ~uint32_t(RENDER_HEAL);
    }
    skip_bom(call.render_flags & def->skip_bom_flag, &input, &size);
    if (call.render_flags & RENDER_SMART_PUNCTUATION) call.parse_flags |= PARSE_SMART_PUNCTUATION;
    // Ranges go only to a renderer that asked for them: it builds its line
    // index then, and a parser flag given alone must not reach the others.
    if (call.render_flags & def->source_positions_flag)
        call.parse_flags |= PARSE_SOURCE_POSITIONS;
    else
        call.parse_flags &= ~uint32_t(PARSE_SOURCE_POSITIONS);
    def->init(state, output, userdata, &call);
    if (def->bind_input) def->bind_input(state, input, size);
    ParseCallbacks callbacks = def->callbacks(call.parse_flags);
    int result = def->finish(state, parse_markdown(input, size, &callbacks, state));
    free(healed.data);
    return result;
}

void render_debug_log(uint32_t render_flags, const char* message) {
    if (render_flags & RENDER_DEBUG) fprintf(stderr, "VORN: %s\n", message);
}
