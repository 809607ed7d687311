// Encodes pictures of the page for the document writers.
#pragma once

namespace lumorix {

// Builds the byte tables of the run coders, unless they are built; and marks them as not built.
void Enc_InitRunTables();
void Enc_ResetRunTables();

}  // namespace lumorix
