// Steps shared by every renderer entry: heal first, byte-order mark, debug log.
#include "render/common/entry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "heal/heal.h"

int render_heal_first(RenderEntry self, const char* input, uint32_t size, OutputFn output,
                      void* userdata, uint32_t parse_flags, uint32_t render_flags, int* result) {
    if (!(render_flags & RENDER_HEAL)) return 0;
    OutputBuffer healed = {};
    int rc = heal_markdown(input, size, output_buffer_append, &healed);
    if (rc != 0 || healed.failed) {
        free(healed.data);
        *result = -1;
        return 1;
    }
    // An empty heal leaves data null; renderers accept (null, 0).
    *result = self(healed.data ? healed.data : "", healed.size, output, userdata, parse_flags,
                   render_flags & ~uint32_t(RENDER_HEAL));
    free(healed.data);
    return 1;
}

void render_skip_bom(int skip, const char** input, uint32_t* size) {
    if (skip && *size >= 3 && memcmp(*input, "\xEF\xBB\xBF", 3) == 0) {
        *input += 3;
        *size -= 3;
    }
}

void render_debug_log(uint32_t render_flags, const char* message) {
    if (render_flags & RENDER_DEBUG) fprintf(stderr, "VORN: %s\n", message);
}
