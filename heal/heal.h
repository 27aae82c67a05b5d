// Heal: repairs Markdown cut off mid-stream so that it renders cleanly.
#pragma once

#include <cstdint>

#include "render/common/output.h"

// Writes the healed text through one `output` call (none for empty input).
// Returns 0, or -1 when an allocation failed.
int heal_markdown(const char* input, uint32_t size, OutputFn output, void* userdata);
