#pragma once

// Registers the resources compiled into the core library (catalogue data, icons). The core is a
// static library, so its resources must be registered explicitly once; repeated calls are free.
void InitCoreResources();
