/*
 * Routes text lookups through one global pointer, so a newly installed service takes effect at the
 * next GetTextSeam call.
 */
#include "data/TextSeam.h"

namespace {
TextSeam g_standIn;
TextSeam* g_installed = nullptr;
} // namespace

TextSeam& GetTextSeam() { return g_installed ? *g_installed : g_standIn; }

// Only the pointer is kept, so the service must outlive its installation.
void SetTextSeam(TextSeam* seam) { g_installed = seam; }
