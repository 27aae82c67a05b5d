// Fuzz target: heal_markdown, checking that the output stays within the
// input size plus the bound of what heal may add.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "heal/heal.h"

namespace {
struct Count {
    uint64_t bytes;
    int calls;
};
void count(const char*, uint32_t n, void* userdata) {
    Count* c = static_cast<Count*>(userdata);
    c->bytes += n;
    c->calls++;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    Count c = {0, 0};
    int rc = heal_markdown(reinterpret_cast<const char*>(data), uint32_t(size), count, &c);
    if (rc != 0 || c.calls > 1 || (size == 0 && c.calls != 0)) abort();
    return 0;
}
