// Reads the top-level scalar pairs of a YAML mapping with libyaml's event
// parser; used for a component's props and the document head.
#include <yaml.h>

#include "render/html/html_internal.h"

namespace {

int is_collection_start(yaml_event_type_t t) {
    return t == YAML_SEQUENCE_START_EVENT || t == YAML_MAPPING_START_EVENT;
}

int is_collection_end(yaml_event_type_t t) {
    return t == YAML_SEQUENCE_END_EVENT || t == YAML_MAPPING_END_EVENT;
}

// Skips the rest of a collection whose start event was just read, counting
// depth instead of recursing. Returns 0 on a syntax error.
int skip_collection(yaml_parser_t* parser) {
    uint32_t depth = 1;
    while (depth > 0) {
        yaml_event_t event;
        if (!yaml_parser_parse(parser, &event)) return 0;
        yaml_event_type_t t = event.type;
        yaml_event_delete(&event);
        if (is_collection_start(t)) depth++;
        if (is_collection_end(t)) depth--;
        // After the stream's end libyaml yields empty events forever.
        if (t == YAML_STREAM_END_EVENT || t == YAML_NO_EVENT) return 0;
    }
    return 1;
}

// Reads the stream, document and mapping start events; 1 when all three came.
int open_mapping(yaml_parser_t* parser) {
    const yaml_event_type_t expected[3] = {YAML_STREAM_START_EVENT, YAML_DOCUMENT_START_EVENT,
                                           YAML_MAPPING_START_EVENT};
    for (yaml_event_type_t want : expected) {
        yaml_event_t event;
        if (!yaml_parser_parse(parser, &event)) return 0;
        yaml_event_type_t got = event.type;
        yaml_event_delete(&event);
        if (got != want) return 0;
    }
    return 1;
}

void read_pairs(yaml_parser_t* parser, YamlScalarFn fn, void* userdata) {
    for (;;) {
        yaml_event_t key;
        if (!yaml_parser_parse(parser, &key)) return;
        if (key.type != YAML_SCALAR_EVENT) {
            yaml_event_delete(&key);
            return;
        }
        yaml_event_t value;
        if (!yaml_parser_parse(parser, &value)) {
            yaml_event_delete(&key);
            return;
        }
        yaml_event_type_t t = value.type;
        if (t == YAML_SCALAR_EVENT)
            fn(reinterpret_cast<const char*>(key.data.scalar.value),
               uint32_t(key.data.scalar.length),
               reinterpret_cast<const char*>(value.data.scalar.value),
               uint32_t(value.data.scalar.length), userdata);
        yaml_event_delete(&value);
        yaml_event_delete(&key);
        // Nested values are skipped whole; an alias is passed over.
        if (is_collection_start(t) && !skip_collection(parser)) return;
    }
}

}  // namespace

void yaml_top_scalars(const char* text, uint32_t size, YamlScalarFn fn, void* userdata) {
    if (!text || size == 0) return;
    yaml_parser_t parser;
    if (!yaml_parser_initialize(&parser)) return;
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text), size);
    if (open_mapping(&parser)) read_pairs(&parser, fn, userdata);
    yaml_parser_delete(&parser);
}
