// The open tail as one top-level paragraph of plain lines or one fenced
// code block: the output of its earlier lines is kept between pushes and
// only its last lines are rendered again.
#pragma once

#include <cstdint>

#include "parser/boundary.h"
#include "render/stream/stream.h"

// Renders the open tail from the kept lines while the tail is still the
// block they belong to: sets *done, fills r->tail and s->shown_end. *done
// stays 0 when the tail must be rendered whole. Returns 0, or -1 on failure.
int open_lines_tail(RenderStream* s, StreamResult* r, int* done);

// After a push that rendered the tail whole: when the tail is one such
// block (`info`, from the boundary search of the text from byte `from`),
// keeps the output of its earlier lines. Returns 0, or -1 on failure.
int open_lines_keep(RenderStream* s, const OpenList* info, uint32_t from);

void open_lines_free(OpenLinesTail* t);
