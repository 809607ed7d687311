#include "ipshared/src/i_label.h"

#include <climits>
#include <utility>

#include "ipshared/src/i_ccutil.h"
#include "ipshared/src/i_internal.h"

namespace lumorix {
namespace {

using namespace ip;

int Length(const IpRunNode& run) { return run.last - run.first + 1; }

IpComponent* RootOf(IpComponent* record) {
  while (record->mergedInto != nullptr) record = record->mergedInto;
  return record;
}

bool ComesBefore(const IpRunNode& a, const IpRunNode& b) { return a.y != b.y ? a.y > b.y : a.first > b.first; }

IpRunNode* Interleave(IpRunNode* a, IpRunNode* b) {
  IpRunNode* merged = nullptr;
  IpRunNode** tail = &merged;
  while (a != nullptr && b != nullptr) {
    if (ComesBefore(*b, *a)) std::swap(a, b);
    *tail = a;
    tail = &a->next;
    a = a->next;
  }
  *tail = a != nullptr ? a : b;
  return merged;
}

// Merging components only joins their chains end to end, and they are interleaved here, once. Doing so at each merge
// would walk a halftone's bottom rows again for every dot that joins it. `last` becomes the sorted chain's last run,
// which is the last run of one of the stretches.
IpRunNode* SortChain(IpRunNode* chain, IpRunNode*& last) {
  IpRunNode* pending[32];  // Entry n is null or made of 2^n ordered stretches.
  int levels = 0;
  last = nullptr;
  while (chain != nullptr) {
    IpRunNode* stretch = chain;
    while (chain->next != nullptr && ComesBefore(*chain, *chain->next)) chain = chain->next;
    if (last == nullptr || ComesBefore(*last, *chain)) last = chain;
    chain = std::exchange(chain->next, nullptr);
    int level = 0;
    for (; level < levels && pending[level] != nullptr; ++level) {
      stretch = Interleave(std::exchange(pending[level], nullptr), stretch);
    }
    pending[level] = stretch;
    levels = std::max(levels, level + 1);
  }
  for (int level = 0; level < levels; ++level) chain = Interleave(pending[level], chain);
  return chain;
}

// Only what was in the chain at the latest merge needs sorting, the runs that joined since lead it in order; when
// both parts of that merge were in order, they are interleaved at once.
void SortRuns(IpComponent& component) {
  IpRunNode* const unsorted = component.firstBeforeMerge;
  IpRunNode* merged = nullptr;
  if (component.mergedOrderedParts) {
    IpRunNode* const leftLast = component.lastBeforeMerge;
    IpRunNode* const rightLast = component.lastRun;
    merged = Interleave(unsorted, std::exchange(leftLast->next, nullptr));
    component.lastRun = ComesBefore(*leftLast, *rightLast) ? rightLast : leftLast;
  } else {
    merged = SortChain(unsorted, component.lastRun);
  }
  if (unsorted == component.firstRun) {
    component.firstRun = merged;
    return;
  }
  IpRunNode* sorted = component.firstRun;
  while (sorted->next != unsorted) sorted = sorted->next;
  sorted->next = merged;
}

void Absorb(IpComponent& survivor, IpComponent& other) {
  survivor.left = std::min(survivor.left, other.left);
  survivor.right = std::max(survivor.right, other.right);
  survivor.top = std::min(survivor.top, other.top);
  survivor.openCount += other.openCount;
  survivor.pixelCount += other.pixelCount;
  survivor.runCount += other.runCount;
  other.mergedInto = &survivor;
  if (other.firstRun == nullptr) return;
  const bool bothHaveRuns = survivor.firstRun != nullptr;
  survivor.mergedOrderedParts = bothHaveRuns && !survivor.runsNeedSorting && !other.runsNeedSorting;
  survivor.runsNeedSorting = bothHaveRuns || other.runsNeedSorting;
  survivor.firstBeforeMerge = bothHaveRuns ? survivor.firstRun : other.firstRun;
  survivor.lastBeforeMerge = survivor.lastRun;
  (bothHaveRuns ? survivor.lastRun->next : survivor.firstRun) = other.firstRun;
  survivor.lastRun = other.lastRun;
}

// A run counts in its record's sums once it is handed on, when its root is at hand anyway.
void Adopt(IpComponent& root, IpRunNode& run) {
  run.component = &root;
  ++root.openCount;
}

void AddToSums(IpComponent& root, const IpRunNode& run) {
  root.left = std::min<int>(root.left, run.first);
  root.right = std::max<int>(root.right, run.last);
  root.pixelCount += Length(run);
  ++root.runCount;
}

// One call's labelling. The kind of sink decides whether components keep their runs.
template <typename Sink>
class Labeller {
 public:
  Labeller(const IpContext* context, IpCcContext& labelling, const IpLabelOptions& options, void* user, Sink sink,
           int* sinkStatus)
      : context_(context),
        labelling_(labelling),
        options_(options),
        reach_(options.connectivity == IpConnectivity::kEight ? 1 : 0),
        user_(user),
        sink_(sink),
        sinkStatus_(sinkStatus) {}

  // `readRow(first node)` fills a row list and answers an IpStatus. An empty row after the last finishes all that is
  // open.
  template <typename ReadRow>
  IpStatus Run(int firstRow, int rowCount, ReadRow readRow) {
    auto& [previous, current] = labelling_.rows;
    spare_ = {labelling_.spareRuns, labelling_.lastSpareRun};
    if constexpr (kKeepsRuns) {
      TakeSpareTail(*previous);
      TakeSpareTail(*current);
    } else {
      // Rows of boxes keep their nodes and take more from the pool, for either list.
      for (IpRunNode* chain = std::exchange(spare_, {}).first; chain != nullptr;) {
        IpRunNode* run = std::exchange(chain, chain->next);
        i_HeapFreeNode(context_, *labelling_.runPool, run);
      }
    }
    IpRunNode* lent = nullptr;  // The last spare node lent to the row being read.
    for (int row = 0; row <= rowCount; ++row) {
      IpStatus status = kIpOk;
      lent = nullptr;
      if (row < rowCount) {
        if constexpr (kKeepsRuns) lent = LendSpareRuns(*current);
        status = readRow(current->next);
      } else {
        EmptyRowList(*current);
      }
      IpRunNode* below = current->next;
      if (status == kIpOk) status = HandOnRow(*previous, below, firstRow + row - 1);
      if (status != kIpOk) return status;
      if constexpr (kKeepsRuns) {
        // The nodes that the new row did not use, which end with the last of those lent to it, are spare again
        // before the next row is read. The runs of the row past the last that was handed on are few.
        while (below->first != kIpEndMarkStart) below = below->next;
        if (IpRunNode* const unused = std::exchange(below->next, nullptr)) spare_.Take(unused, lent);
      }
      EmptyRowList(*previous);
      std::swap(previous, current);
    }
    labelling_.spareRuns = spare_.first;
    labelling_.lastSpareRun = spare_.last;
    return kIpOk;
  }

 private:
  static constexpr bool kKeepsRuns = std::is_same_v<Sink, IpRunSink>;

  // Run nodes linked from `first` to `last`.
  struct SpareRuns {
    IpRunNode* first = nullptr;
    IpRunNode* last = nullptr;

    void Take(IpRunNode* chain, IpRunNode* chainLast) {
      chainLast->next = first;
      if (first == nullptr) last = chainLast;
      first = chain;
    }
  };

  // An empty row list may still hold nodes past its end mark, from rows of boxes: they become spare.
  void TakeSpareTail(IpRunNode& head) {
    IpRunNode* const tail = std::exchange(head.next->next, nullptr);
    if (tail == nullptr) return;
    IpRunNode* last = tail;
    while (last->next != nullptr) last = last->next;
    spare_.Take(tail, last);
  }

  // Hangs the spare nodes past the end mark of an empty row list, where the row writer takes them before it asks the
  // pool. Returns the last of them.
  IpRunNode* LendSpareRuns(IpRunNode& head) {
    if (spare_.first == nullptr) return nullptr;
    head.next->next = spare_.first;
    return std::exchange(spare_, {}).last;
  }

  // Gives every run of row `y` its record and hands it on to the runs of the row below that it touches, or to the
  // sink. A run first shares the record of the run to its left when one run below touches both; as the runs are taken
  // from the left, the records merge in the same order as if every run of the row were joined before any were handed
  // on, and only a record that no later run can join is finished.
  IpStatus HandOnRow(IpRunNode& head, IpRunNode*& belowRow, int y) {
    IpRunNode* below = belowRow;  // Ends at the first run of the row below that the last run could touch.
    const int reach = reach_;
    constexpr int kNoLeftRun = INT_MIN;
    IpComponent* leftRoot = nullptr;  // The record of the run before, while it is open.
    int leftReach = kNoLeftRun;       // The last column below that it touches, while it is open.
    IpRunNode* next = head.next;
    while (next->first != kIpEndMarkStart) {
      IpRunNode& run = *next;
      next = run.next;
      while (below->last < run.first - reach) below = below->next;
      if (below->first <= leftReach) {
        if (run.component == nullptr) {
          Adopt(*leftRoot, run);
        } else if (IpComponent* const other = RootOf(run.component); other != leftRoot) {
          // The left part survives, whichever starts higher, so that a joined component keeps its left part's seed.
          Absorb(*leftRoot, *other);
        }
      } else if (run.component == nullptr) {
        IpComponent* record = nullptr;
        if (i_HeapAllocNode(context_, *labelling_.componentPool, record) != kIpOk) return kIpOutOfMemory;
        record->left = record->right = record->seedX = run.first;
        record->top = record->seedY = y;
        if constexpr (kKeepsRuns) record->lastRun = &run;  // The run starts its chain.
        Adopt(*record, run);
      }

      IpComponent& root = ReleaseLinksToRoot(run.component);
      AddToSums(root, run);
      AdoptTouchedRuns(root, below, run.last + reach);
      if constexpr (kKeepsRuns) {
        run.y = y;
        run.next = std::exchange(root.firstRun, &run);
      }
      leftRoot = &root;
      leftReach = run.last + reach;
      if (--root.openCount == 0) {
        leftReach = kNoLeftRun;
        if (!Finish(&root, y)) return kIpCallbackFailed;
      }
    }
    if constexpr (kKeepsRuns) head.next = next;
    belowRow = below;
    return kIpOk;
  }

  // Gives the runs from `below` on that start by `limit` and have no record yet to `root`.
  static void AdoptTouchedRuns(IpComponent& root, IpRunNode* below, int limit) {
    int adopted = 0;
    for (IpRunNode* touched = below; touched->first <= limit; touched = touched->next) {
      if (touched->component != nullptr) continue;
      touched->component = &root;
      ++adopted;
    }
    root.openCount += adopted;
  }

  IpComponent& ReleaseLinksToRoot(IpComponent* record) {
    while (record->mergedInto != nullptr) {
      IpComponent* passed = std::exchange(record, record->mergedInto);
      if (--passed->openCount == 0) i_HeapFreeNode(context_, *labelling_.componentPool, passed);
    }
    return *record;
  }

  int Report(IpComponent& component, const IpComponentBox& box) {
    if constexpr (kKeepsRuns) {
      if (component.runsNeedSorting) SortRuns(component);
      return sink_(context_, user_, box, component.firstRun);
    } else {
      return sink_(context_, user_, box, component.seedX, component.seedY);
    }
  }

  // False when the sink asks to stop.
  bool Finish(IpComponent* component, int bottom) {
    const IpComponentBox box{
        component->left,       component->top,     component->right - component->left + 1, bottom - component->top + 1,
        component->pixelCount, component->runCount};
    if (box.width >= options_.minWidth && box.height >= options_.minHeight) {
      if (const int answer = Report(*component, box); answer != 0) {
        if (sinkStatus_ != nullptr) *sinkStatus_ = answer;
        return false;
      }
    }
    if constexpr (kKeepsRuns) {
      if (component->firstRun != nullptr) spare_.Take(component->firstRun, component->lastRun);
    }
    i_HeapFreeNode(context_, *labelling_.componentPool, component);
    return true;
  }

  const IpContext* context_;
  IpCcContext& labelling_;
  IpLabelOptions options_;
  int reach_;  // How far beyond its ends a run touches runs of the next row.
  void* user_;
  Sink sink_;
  int* sinkStatus_;
  SpareRuns spare_;
};

// Tidies the pools however a call ends, also when a callback throws.
struct PoolGuard {
  const IpContext* context;
  IpCcContext& labelling;
  void (*tidy)(const IpContext*, IpCcContext&);

  ~PoolGuard() {
    if (tidy != nullptr) tidy(context, labelling);
  }
};

bool IsKnown(IpConnectivity connectivity) {
  return connectivity == IpConnectivity::kFour || connectivity == IpConnectivity::kEight;
}

template <typename Sink>
IpStatus LabelRowSource(const IpContext* context, IpCcContext* labelling, int firstRow, int rowCount,
                        const IpLabelOptions& options, void* sourceUser, IpRowSource source, int* sourceStatus,
                        void* sinkUser, Sink sink, int* sinkStatus) {
  if (!IsKnown(options.connectivity) || source == nullptr || sink == nullptr) return kIpBadArgument;
  if (labelling == nullptr || labelling->componentPool == nullptr || labelling->runPool == nullptr) {
    return kIpBadArgument;
  }
  PoolGuard unlessFinished{context, *labelling, ResetPools};
  const auto readRow = [&](IpRunNode* firstNode) {
    const int answer = source(context, sourceUser, firstNode, labelling->runPool);
    if (answer == 0) return kIpOk;
    if (sourceStatus != nullptr) *sourceStatus = answer;
    return kIpCallbackFailed;
  };
  const IpStatus status =
      Labeller(context, *labelling, options, sinkUser, sink, sinkStatus).Run(firstRow, rowCount, readRow);
  if (status == kIpOk) unlessFinished.tidy = nullptr;
  return status;
}

template <typename Sink>
IpStatus LabelBitmap(const IpContext* context, const void* data, int stride, int x, int y, int width, int height,
                     const IpLabelOptions& options, void* sinkUser, Sink sink, int* sinkStatus) {
  if (!IsKnown(options.connectivity) || sink == nullptr) return kIpBadArgument;
  IpCcContext labelling{.alloc = ipCtxNodeAlloc, .free = ipCtxNodeFree};
  const PoolGuard guard{context, labelling, DestroyPools};
  if (const IpStatus status = CreatePools(context, labelling, kIpBlockForCall); status != kIpOk) return status;
  const ConstImage rows = ImageAt(data, stride);
  int row = y;
  return Labeller(context, labelling, options, sinkUser, sink, sinkStatus).Run(y, height, [&](IpRunNode* firstNode) {
    return i_GetAllRuns1(context, rows[row++].bytes, x + width - 1, x, firstNode, labelling.runPool);
  });
}

}  // namespace

IpStatus i_LabelRuns2(const IpContext* context, IpCcContext* labelling, int firstRow, int rowCount,
                      const IpLabelOptions& options, void* sourceUser, IpRowSource source, int* sourceStatus,
                      void* sinkUser, IpRunSink sink, int* sinkStatus) {
  return LabelRowSource(context, labelling, firstRow, rowCount, options, sourceUser, source, sourceStatus, sinkUser,
                        sink, sinkStatus);
}

IpStatus i_LabelBoxes2(const IpContext* context, IpCcContext* labelling, int firstRow, int rowCount,
                       const IpLabelOptions& options, void* sourceUser, IpRowSource source, int* sourceStatus,
                       void* sinkUser, IpBoxSink sink, int* sinkStatus) {
  return LabelRowSource(context, labelling, firstRow, rowCount, options, sourceUser, source, sourceStatus, sinkUser,
                        sink, sinkStatus);
}

IpStatus i_LabelRuns1(const IpContext* context, const void* data, int stride, int x, int y, int width, int height,
                      const IpLabelOptions& options, void* sinkUser, IpRunSink sink, int* sinkStatus) {
  return LabelBitmap(context, data, stride, x, y, width, height, options, sinkUser, sink, sinkStatus);
}

IpStatus i_LabelBoxes1(const IpContext* context, const void* data, int stride, int x, int y, int width, int height,
                       const IpLabelOptions& options, void* sinkUser, IpBoxSink sink, int* sinkStatus) {
  return LabelBitmap(context, data, stride, x, y, width, height, options, sinkUser, sink, sinkStatus);
}

}  // namespace lumorix
