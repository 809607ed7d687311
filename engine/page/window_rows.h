// Row sources for the image library's labelling that read a bitmap only under a window of runs, which may be given at
// a reduced scale. Runs are handed over in the bitmap's buffer coordinates. The row window (CcrRowWindow) is a
// CcrRowSource.
#pragma once

#include "engine/page/component_set.h"

namespace lumorix {

struct IpContext;
struct IpNodePool;

struct CcrRowSource {
  const Bitmap* bitmap = nullptr;
  const RunList* window = nullptr;
  CcrWindowOptions placement;
  int firstRow = 0;  // The image row under the window's first.
  int rowCount = 0;  // As far as the bitmap reaches.
  int rowsRead = 0;
};

CcrRowSource Ccr_InitRowSource(const Bitmap& bitmap, const RunList& window, const CcrWindowOptions& placement);

// IpRowSources whose user value is a CcrRowSource. The first two are cancel checkpoints that stop the labelling.
int Ccr_WindowBlackRows(const IpContext* context, void* source, IpRunNode* firstNode, IpNodePool* runPool);
int Ccr_WindowWhiteRows(const IpContext* context, void* source, IpRunNode* firstNode, IpNodePool* runPool);
// The window's own runs, whatever the bitmap holds.
int Ccr_WindowOwnRows(const IpContext* context, void* source, IpRunNode* firstNode, IpNodePool* runPool);

}  // namespace lumorix
