/*
 * Keeps one process-wide settings value, built on first use, which the setter overwrites whole.
 */
#include "Online/QVTovrinSettings.h"

namespace {
QVTovrinSettings& Current() {
    static QVTovrinSettings settings;
    return settings;
}
} // namespace

const QVTovrinSettings& QVTovrinGetSettings() { return Current(); }
void QVTovrinSetSettings(const QVTovrinSettings& settings) { Current() = settings; }
