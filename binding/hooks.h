// The JavaScript side of the renderers' hooks: the one route from native
// code into the caller's functions (highlight, rewriteUrl) and the string
// options that travel with them.
#pragma once

#include <node_api.h>

#include "binding/js_string.h"
#include "render/common/hooks.h"

// One call's hooks. The functions are called synchronously with plain
// values; a throw stays pending and stops the render.
struct JsHooks {
    RenderHooks hooks;  // what the renderer sees; userdata is this record
    napi_env env;
    napi_value highlight;    // null when not given
    napi_value rewrite_url;  // null when not given
    JsText target;           // externalLinks.target
    JsText rel;              // externalLinks.rel
    JsText prefix;           // headingIdPrefix
    JsText result;           // the last string a hook returned
    napi_value empty;        // "", once made (valid for the call)
    // Short strings made for the arguments after the first (a code block's
    // language and info string): a document uses a few, made once each
    // (valid for the call). Filled in turn.
    struct Made {
        char bytes[32];
        uint32_t size;
        napi_value value;
    } made[8];
    uint32_t made_count;  // entries of `made` in use
    uint32_t made_next;   // the entry the next new string takes when all are used
};

// Reads the hooks object index.js passes ({highlight, rewriteUrl,
// linkTarget, linkRel, headingIdPrefix}, each optional). 0, or -1 with a
// TypeError or an allocation error thrown.
int js_hooks_read(napi_env env, napi_value object, JsHooks* h);
void js_hooks_free(JsHooks* h);
