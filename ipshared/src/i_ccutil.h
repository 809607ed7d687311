// The component record and the upkeep of a labelling context's pools. Not for use outside ipshared/.
#pragma once

#include "ipshared/src/i_label.h"

namespace lumorix {

struct IpComponent {
  IpComponent* mergedInto = nullptr;  // Null for a root, which alone has valid sums.
  int left = 0;
  int top = 0;
  int right = 0;
  int openCount = 0;  // Runs of the two live rows that lead to or through this record.
  int pixelCount = 0;
  int runCount = 0;
  int seedX = 0;
  int seedY = 0;
  IpRunNode* firstRun = nullptr;
  IpRunNode* lastRun = nullptr;
  bool runsNeedSorting = false;  // The chain is several ordered chains, end to end.
  // The runs that led and ended the chain at the latest merge, which joined the other part's chain to it. The runs
  // before the first came later, so they are in order and come before all the others.
  IpRunNode* firstBeforeMerge = nullptr;
  IpRunNode* lastBeforeMerge = nullptr;
  bool mergedOrderedParts = false;  // Both parts of the latest merge were in order.
};

namespace ip {

inline void EmptyRowList(IpRunNode& head) {
  head.next->first = kIpEndMarkStart;
  head.next->last = kIpRowEnd;
}

// Makes both pools and the row lists. After a failure the caller still destroys the pools.
IpStatus CreatePools(const IpContext* context, IpCcContext& labelling, int flag);

// Forgets all open components and empties the row lists, keeping the chunks.
void ResetPools(const IpContext* context, IpCcContext& labelling);

void DestroyPools(const IpContext* context, IpCcContext& labelling);

}  // namespace ip
}  // namespace lumorix
