// The descriptor table of the region attributes. Its value block is one Region.
#pragma once

#include "engine/core/property_table.h"

namespace lumorix {

const PropTable& Rgn_AttributeTable();

}  // namespace lumorix
