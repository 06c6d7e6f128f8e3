#pragma once
// The generated protocol headers. wlr-layer-shell names a request argument
// `namespace`, a C++ keyword, so it is renamed while that header is read.

#include <wayland-client.h>

#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
