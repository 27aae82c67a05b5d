// Footnote references: a "[^label]" pair naming a defined footnote becomes
// one mark, reported as an empty SPAN_FOOTNOTE_REF with its number.
#include "parser/footnotes.h"
#include "parser/inline/inline_internal.h"
#include "parser/inline/inline_smart.h"

namespace {

// The filler after a reference mark: `back` holds the footnote's entry,
// `end` whether the reference lies in a link's text (1 or 0), until the
// block's first reference is emitted, REF_LINK_UNKNOWN.
constexpr uint32_t REF_LINK_UNKNOWN = 0xFFFFFFFFu;

}  // namespace

bool try_footnote_ref(ParserContext* ctx, int32_t o) {
    InlineMark* m = ctx->inl.marks.items;
    const int32_t k = m[o].forward;
    const uint32_t label_beg = m[o].end + 1;
    if ((m[o].kind != '[' && m[o].kind != '!') || (m[o].flags & MARK_NESTED) ||
        m[o].end >= m[k].start || ctx->text[m[o].end] != '^' || label_beg >= m[k].start)
        return false;
    const int64_t entry = find_footnote(ctx, ctx->text + label_beg, m[k].start - label_beg);
    if (entry < 0) return false;
    cancel_marks_between(ctx, o, k, 1);
    make_filler(&m[k]);
    // "![^label]" is a "!" and the reference.
    if (m[o].kind == '!') m[o].start++;
    m[o].kind = KIND_FOOTNOTE_REF;
    m[o].flags = MARK_DONE;
    m[o].end = m[k].end;
    m[o + 1].back = int32_t(entry);
    m[o + 1].end = REF_LINK_UNKNOWN;
    return true;
}

namespace {

// One pass over the block's marks: each reference learns whether it lies
// inside a resolved "[" pair that is a link (neither a bracketed span nor
// a wiki link, whose opener is wider). Links hold no links, so the latest
// link's closer is all the pass keeps.
void mark_refs_in_links(ParserContext* ctx) {
    InlineMark* m = ctx->inl.marks.items;
    const int32_t n = int32_t(ctx->inl.marks.count);
    int32_t link_closer = -1;
    for (int32_t j = 0; j < n; j++) {
        if (m[j].kind == '[' && is_resolved_opener(m[j]) && m[j + 1].kind != KIND_SPAN_ATTRS &&
            m[j].end - m[j].start == 1 && m[j].forward > link_closer)
            link_closer = m[j].forward;
        else if (m[j].kind == KIND_FOOTNOTE_REF)
            m[j + 1].end = j < link_closer ? 1 : 0;
    }
}

}  // namespace

int emit_footnote_ref(ParserContext* ctx, int32_t i) {
    if (ctx->inl.marks.items[i + 1].end == REF_LINK_UNKNOWN) mark_refs_in_links(ctx);
    const InlineMark* m = ctx->inl.marks.items;
    const uint32_t entry = uint32_t(m[i + 1].back);
    // A walk that only plans smart quotes reports nothing: it counts nothing.
    const int64_t index = ctx->smart && ctx->smart->planning ? 1 : footnote_ref_index(ctx, entry);
    if (index < 0) return -1;
    const FootnoteEntry& e = ctx->footnotes.items[entry];
    const FootnoteRefDetail d = {.number = e.number ? e.number : 1,
                                 .label = ctx->text + m[i].start + 2,
                                 .label_size = m[i].end - m[i].start - 3,
                                 .ref_index = uint32_t(index),
                                 .in_link = m[i + 1].end == 1};
    int rc = ctx_enter_span(ctx, SPAN_FOOTNOTE_REF, &d);
    return rc ? rc : ctx_leave_span(ctx, SPAN_FOOTNOTE_REF, &d);
}
