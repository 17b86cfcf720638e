#pragma once

#include "params/ParameterEditSession.h"

struct PageServices;
struct SystemParams;

// The common save procedure of both editors on top of the session: the questions and messages,
// undoing the live camera preview when the save is declined, applying what takes effect at once
// and the restart notes. A database that cannot be written keeps the edit copy for another try.
ParameterEditSession::Outcome RunSaveProcedure(const PageServices& services);

// Each camera whose settings differ between `from` and `shown` takes them from `from` again.
void ReapplyCameraSettings(const PageServices& services, const SystemParams& from,
                           const SystemParams& shown);
