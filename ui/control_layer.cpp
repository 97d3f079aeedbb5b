#include "ui/control_layer.h"

namespace ui {

namespace {

bool g_misuseFatal = true;

}  // namespace

void setControlMisuseFatal(bool fatal) {
    g_misuseFatal = fatal;
}

bool controlMisuseFatal() {
    return g_misuseFatal;
}

}  // namespace ui
