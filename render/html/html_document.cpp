// Full-document mode: the head built once from the document's front matter
// (title and description), written before the first block of the body.
#include <cstdlib>
#include <cstring>

#include "render/common/escape.h"
#include "render/common/frontmatter.h"
#include "render/common/html_safety.h"
#include "render/html/html.h"
#include "render/html/html_internal.h"

namespace {

// The head's two values, owned NUL-terminated copies (null until found).
struct HeadValues {
    char* title;
    char* description;
};

void take_head_value(const char* key, uint32_t key_size, const char* value, uint32_t value_size,
                     void* userdata) {
    HeadValues* head = static_cast<HeadValues*>(userdata);
    char** target = nullptr;
    if (key_size == 11 && memcmp(key, "description", 11) == 0) target = &head->description;
    if (key_size == 5 && memcmp(key, "title", 5) == 0) target = &head->title;
    if (!target || value_size == 0) return;
    char* copy = static_cast<char*>(malloc(size_t(value_size) + 1));
    if (!copy) return;  // the value is not kept
    memcpy(copy, value, value_size);
    copy[value_size] = '\0';
    free(*target);  // a repeated key: the last one wins
    *target = copy;
}

// Writes a NUL-terminated value escaped; a NUL from a YAML escape ends it.
void write_value(Writer* w, const char* value) {
    if (value) escape_html(w, value, uint32_t(strlen(value)));
}

}  // namespace

void write_document_head(HtmlState* s) {
    if (s->head_written) return;
    s->head_written = 1;
    HeadValues head = {nullptr, nullptr};
    if (s->frontmatter.size > 0)
        yaml_top_scalars(s->frontmatter.data, s->frontmatter.size, take_head_value, &head);
    Writer* w = &s->out;
    writer_lit(w, "<!DOCTYPE html>\n<html>\n<head>\n<title>");
    write_value(w, head.title);
    writer_lit(w,
               "</title>\n"
               "<meta name=\"generator\" content=\"vorn\">\n"
               "<meta charset=\"UTF-8\">\n");
    if (head.description) {
        writer_lit(w, "<meta name=\"description\" content=\"");
        if (!(s->flags & HTML_SAFE))
            write_value(w, head.description);
        else if (raw_value_safe(head.description, uint32_t(strlen(head.description)), VALUE_TEXT))
            write_safe_raw_value(w, head.description, uint32_t(strlen(head.description)));
        writer_lit(w, "\">\n");
    }
    writer_lit(w, "</head>\n<body>\n");
    free(head.title);
    free(head.description);
}
