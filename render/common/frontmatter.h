// YAML front matter for every renderer: the size and nesting pre-check, the one libyaml
// event reader, top-level scalar pairs (HTML) and the conversion to JSON members.
#pragma once

#include <yaml.h>

#include <cstdint>

#include "render/common/json.h"

// libyaml's scanner re-checks every open flow level for each token, so its
// time grows with nesting times length. Deeper collections than this, or
// longer texts, fail the conversion before libyaml sees them; real front
// matter nests a handful of levels and holds a few kilobytes.
constexpr uint32_t YAML_MAX_DEPTH = 64;
constexpr uint32_t YAML_MAX_SIZE = 1u << 20;

// Aliases may copy at most this many bytes of JSON per byte of YAML (plus
// YAML_ALIAS_SLACK), so a "billion laughs" fails instead of growing.
constexpr uint32_t YAML_ALIAS_FACTOR = 16;
constexpr uint32_t YAML_ALIAS_SLACK = 4096;

// One linear pass: 0 when the text is at most YAML_MAX_SIZE bytes and its
// flow collections ("[", "{" outside quoted scalars and comments) nest at
// most YAML_MAX_DEPTH deep, else -1. The reader's own depth limit below
// catches what this estimate misses.
int yaml_precheck(const char* text, uint32_t size);

// A libyaml parser positioned inside a document's top-level mapping.
struct YamlReader {
    yaml_parser_t parser;
    uint32_t depth;  // open collections, the top-level mapping included
};

// Runs the pre-check, starts libyaml on the text and reads the stream,
// document and mapping start events. 0 on success; -1 when the text is
// refused, libyaml cannot start, or the top level is not a mapping (the
// reader is then already closed).
int yaml_reader_open(YamlReader* r, const char* text, uint32_t size);

// Pulls the next event into *event (the caller deletes it on success).
// -1, with nothing to delete, on a syntax error, the stream's end, or a
// collection opening deeper than YAML_MAX_DEPTH.
int yaml_reader_next(YamlReader* r, yaml_event_t* event);

void yaml_reader_close(YamlReader* r);

// Calls `fn` for each top-level key whose value is a scalar, in order.
// Nested values are skipped, aliases passed over; reading stops at a
// non-scalar key, the mapping's end or any reader failure (pairs already
// reported stay reported). Does nothing when the text is not a mapping.
typedef void (*YamlScalarFn)(const char* key, uint32_t key_size, const char* value,
                             uint32_t value_size, void* userdata);
void yaml_top_scalars(const char* text, uint32_t size, YamlScalarFn fn, void* userdata);

// Converts the top-level mapping to JSON members ("key":value,...) and
// splices them into the object open in `j`; returns the number of pairs.
// All or nothing: when the text is not a mapping or the conversion fails
// anywhere (syntax error, non-scalar key, unknown or unfinished alias,
// alias budget, limits), nothing is written and the result is 0.
// Plain scalars are typed (null, booleans, JSON numbers without exponent);
// quoted and block scalars are strings; aliases are resolved.
int frontmatter_to_json(JsonWriter* j, const char* text, uint32_t size);
