/*
 * A static local initialised by a lambda runs the registration on the first call only.
 */
#include "app/Resources.h"

#include <QtGlobal>

static void initCoreQrc() {
    Q_INIT_RESOURCE(core);
}

void InitCoreResources() {
    static const bool done = [] {
        initCoreQrc();
        return true;
    }();
    (void)done;
}
