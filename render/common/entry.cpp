// Steps shared by every renderer entry: heal first, byte-order mark, debug log.
#include "render/common/entry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "heal/heal.h"

void grow_buffer_append(const char* bytes, uint32_t n, void* userdata) {
    GrowBuffer* b = static_cast<GrowBuffer*>(userdata);
    if (b->failed) return;
    if (uint64_t(b->size) + n > b->capacity) {
        uint64_t want = uint64_t(b->capacity) + n + b->capacity / 2 + 256;
        if (uint64_t(b->size) + n > UINT32_MAX) {
            b->failed = 1;
            return;
        }
        if (want > UINT32_MAX) want = UINT32_MAX;
        char* p = static_cast<char*>(realloc(b->data, size_t(want)));
        if (!p) {
            b->failed = 1;
            return;
        }
        b->data = p;
        b->capacity = uint32_t(want);
    }
    if (n) memcpy(b->data + b->size, bytes, n);
    b->size += n;
}

int render_heal_first(RenderEntry self, const char* input, uint32_t size, OutputFn output,
                      void* userdata, uint32_t parse_flags, uint32_t render_flags, int* result) {
    if (!(render_flags & RENDER_HEAL)) return 0;
    GrowBuffer healed = {};
    int rc = heal_markdown(input, size, grow_buffer_append, &healed);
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
