/*
 * Creates the module's settings, each with its name and default; both file settings are given the
 * same size, kPathSize.
 */
#include "module/settings.h"

namespace lumorix {
namespace {

constexpr size_t kPathSize = 260;

}  // namespace

host::ARRAY_THRESHOLD lmx_save_trov("lmx_save_trov", "", kPathSize);
host::ARRAY_THRESHOLD lmx_debug_logfile("lmx_debug_logfile", "", kPathSize);
host::THRESHOLD lmx_correct_char_baseline("lmx_correct_char_baseline", true);
host::THRESHOLD lmx_exact_hyphen_box("lmx_exact_hyphen_box", true);

}  // namespace lumorix
