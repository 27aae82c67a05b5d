// The open tail as one top-level list: the output of its complete items is
// kept between pushes and only the last item is rendered again.
#pragma once

#include <cstdint>

#include "parser/boundary.h"
#include "render/stream/stream.h"

// Renders the open tail from the kept items while the tail is still the
// list they belong to: sets *done, fills r->tail and s->shown_end. *done
// stays 0 when the tail must be rendered whole (the list ended, a
// definition or a change of looseness came). Returns 0, or -1 on failure.
int open_list_tail(RenderStream* s, StreamResult* r, int* done);

// After a push that rendered the tail whole: when the tail is one open list
// (`list`, found by the boundary search of the text from byte `from`), keeps
// the output of its complete items for the pushes that follow.
// Returns 0, or -1 on failure.
int open_list_keep(RenderStream* s, const OpenList* list, uint32_t from);

void open_list_free(OpenListTail* t);
