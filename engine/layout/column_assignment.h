// Lays out anew the sections whose columns are unsound, and types their text.
#pragma once

namespace lumorix {

class LAPage;

// Then treats headers, footers and captions as the page's options say; the caller has set them.
void LA_AssignColumnsAndClassify(LAPage& page);

}  // namespace lumorix
