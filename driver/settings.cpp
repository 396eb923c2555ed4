/*
 * Defines the single settings record that the header declares extern.
 */
#include "driver/settings.h"

Settings gSettings;
