/*
 * Builds the settings on the first call and shares them process-wide.
 */
#include "driver/settings.h"

namespace orv {

PersistentSettings& settings() {
    static PersistentSettings process_settings;
    return process_settings;
}

}  // namespace orv
