// The run's one configuration, owned by the driver.
//
// The option parser writes it, the driver completes the automatic values and
// then hands each module its own group (core/settings.h); no module below the
// driver sees this record. Tests may reset it with `gSettings = Settings{}`.
#pragma once

#include "core/settings.h"

extern Settings gSettings;
