#include "engine/core/startup.h"

#include <new>
#include <utility>

#include "engine/bitmap/bit_row.h"
#include "engine/bitmap/morphology.h"
#include "engine/bitmap/scaling.h"
#include "engine/bitmap/structuring_element.h"
#include "engine/chars/chunk.h"
#include "engine/chars/cut_graph.h"
#include "engine/chars/glyph_normalizer.h"
#include "engine/chars/guess.h"
#include "engine/chars/kept_storage.h"
#include "engine/chars/line_estimate.h"
#include "engine/chars/network.h"
#include "engine/chars/prototype_classifier.h"
#include "engine/chars/prototypes.h"
#include "engine/chars/rescoring.h"
#include "engine/chars/template_cache.h"
#include "engine/chars/text_line.h"
#include "engine/chars/word_chunk.h"
#include "engine/chars/word_driver.h"
#include "engine/chars/word_review.h"
#include "engine/core/engine.h"
#include "engine/core/image_library.h"
#include "engine/core/interaction.h"
#include "engine/core/lifecycle_internal.h"
#include "engine/core/output_queue.h"
#include "engine/core/page_processing.h"
#include "engine/core/pool_internal.h"
#include "engine/format/font_table.h"
#include "engine/fragments/fragment_scanner.h"
#include "engine/fragments/graphics_blobs.h"
#include "engine/fragments/row_sources.h"
#include "engine/fragments/rule_segments.h"
#include "engine/page/image_set.h"
#include "engine/page/page_crop.h"
#include "engine/page/page_smoothing.h"
#include "engine/page/page_turn.h"
#include "engine/page/run_statistics.h"
#include "engine/result/document.h"
#include "engine/result/output_loop.h"
#include "engine/words/band_filter.h"
#include "engine/words/charset.h"
#include "engine/words/confusion_pairs.h"
#include "engine/words/word_passes.h"
#include "engine/writers/picture_encoder.h"
#include "engine/zones/document_zones.h"
#include "engine/zones/region_runs.h"
#include "engine/zones/rulings.h"
#include "engine/zones/zone_label_map.h"
#include "ipshared/src/i_utils.h"

namespace lumorix {
namespace {

constexpr int kMemoryProbeBytes = 60'000;

IpContext* libraryContext = nullptr;

// Unfilled: the library asks the zeroed allocator for whatever it reads before writing, as its own defaults expect.
void* ipCbAlloc(size_t bytes, int /*flags*/, void* /*user*/) {
  return Pool_AllocUnfilled(static_cast<PoolSize>(bytes));
}

void* ipCbCalloc(size_t count, size_t size, int /*flags*/, void* /*user*/) {
  return Pool_Calloc(static_cast<PoolSize>(count), static_cast<PoolSize>(size));
}

void* ipCbRealloc(void* block, size_t bytes) { return Pool_Realloc(block, static_cast<PoolSize>(bytes)); }

void ipCbFree(void* block, int /*flags*/, void* /*user*/) { Pool_Free(block); }

}  // namespace

int ipCbProgress(void* /*user*/) {
  Eng_Tick();
  return 0;
}

namespace {

bool CreateLibraryContext() {
  constexpr IpAllocator kPools{ipCbAlloc, ipCbCalloc, ipCbRealloc, ipCbFree};
  libraryContext = Pool_Construct<IpContext>(Pool_AllocArena(sizeof(IpContext)));
  return libraryContext != nullptr && ipInitContext(libraryContext, kPools, kPools) == kIpOk;
}

}  // namespace

// The arena's first block and the probe must fit, with a byte to spare.
int Eng_LeastMemoryBudget() { return static_cast<int>(Arena_BaseBytes() + kMemoryProbeBytes + 1); }

namespace {

int StartMemory() {
  const int status =
      Pool_Init(Prop_GetStartupParam(StartupParam::kMemoryBudget), Prop_GetStartupParam(StartupParam::kMemoryReserve));
  if (status != kOk) return status;
  return Arena_Init() == kOk && Pool_CanAllocate(kMemoryProbeBytes) ? kOk : kErrOutOfMemory;
}

int StartModules() {
  Img_Init();
  if (const int status = Eng_CreateLanguageStores(); status != kOk) return status;
  if (const int status = Doc_Init(); status != kOk) return status;
  Eng_OutForgetQueue();
  Rgn_CreateTable();
  if (const int status = Eng_CreateModulePools(); status != kOk) return status;
  Eng_InitStatus();
  Eng_InitParameters();
  Ad_Init();
  Eng_ResetPageProcessing();
  return Eng_Init();
}

// A module whose first tables cannot be had fails the start as the pools would: out of memory.
int StartModulesWithinMemory() {
  try {
    return StartModules();
  } catch (const std::bad_alloc&) {
    return kErrOutOfMemory;
  }
}

// Regions and language data may lie in the level pools, so they go before Eng_Quit.
void StopModules() {
  Ad_Discard();
  Rgn_DeleteAll();
  Eng_FreeLanguageData();
  Img_FreeAll();
  Trov_FreeRegionStates();
  Page_FreeCropBorder();
  Page_FreeSmoothingCarries();
  Font_ClearTables();
  Zat_ForgetReadingOrder();
  Review_Release();
  Cls_ReleaseTreeSearch();
  Cls_ReleaseSpareCandidates();
  Cls_ReleaseKeptStorage();
  Eng_Quit();
  Prop_FreeEngineStrings();
  Prop_FreeStatusStrings();
}

// The pools go, so no module may keep pointing into them when the engine starts again.
void ReleaseMemory() {
  Eng_HardReset();
  Pool_DestroyAll();
  Arena_Release();
}

}  // namespace

IpContext* Eng_IpContext() { return libraryContext; }

int Eng_CreateModulePools() {
  Eng_ResetRecognition();
  Word_CreatePools();
  Frag_InitPools();
  Mpd_CreatePools();
  int status = kOk;
  for (const auto create : {Line_CreatePools, Chunk_CreatePools, Guess_CreatePool, Est_CreatePools,
                            Chunk_CreateWordChunkPool, Chunk_InitWordQueue}) {
    if (status == kOk) status = create();
  }
  if (status == kOk) Word_InitModule();
  Review_Init();
  Rule_FreeAll();
  Frag_FreeMergedList();
  return status;
}

int Eng_Init() {
  Pool_InitLevels();
  int status = CreateLibraryContext() ? kOk : kInnerOutOfMemory;
  Pool_InitStrelCode();
  Span_ForgetRowRunBuffer();
  Enc_InitRunTables();
  Pool_ClearImLife();
  Bmp_InitBitTables();
  Seg_InitHook();
  Sel_ResetPointers();
  Bmp_InitHook();
  Zone_ResetState();
  Bmp_InstallMorphOps();
  if (status == kOk) status = Page_InitTurn();
  Bmp_InstallTableBuilder();
  if (status == kOk) status = Bmp_BuildTables();
  if (status == kOk) status = Sel_BuildAll();
  Orient_InitTables();
  Bmp_InitSpanMasks();
  return Eng_MapErrorSetValid(status);
}

void Eng_Quit() {
  Pool_Free(std::exchange(libraryContext, nullptr));
  Orient_FreeTables();
  Bmp_FreeTables();
  Doc_ReleasePageComponents();
  Enc_ResetRunTables();
  Sel_FreeAll();
  Pool_EndStrelCode();
  Pool_DestroyImLife();
  Pool_DestroyLevels();
}

void Eng_DecideAccel(int request) {
  int wordBytes = 0;
  const bool useWideKernels = request == 0 && ipHasWideKernels(libraryContext) &&
                              ipGetWordSize(libraryContext, wordBytes) == kIpOk && wordBytes == 8;
  if (!useWideKernels) ipSetWideWords(libraryContext, false);
  Eng_SetAccelEnabled(useWideKernels || request == kForceAcceleratedKernels);
}

void Eng_HardReset() {
  Rgn_ForgetTable();
  Img_Forget();
  Eng_ForgetStatus();
  Rgn_ForgetRulings();
  Rule_Reset();
  Bmp_ResetTables();
  Orient_ResetTables();
  Cset_ResetGlobals();
  Cut_ResetState();
  Cls_ResetGlyphNormalizer();
  Cls_ResetPrototypes();
  Cls_ResetNetworks();
  Lex_ForgetConfusionPairs();
  Sel_ClearRegistry();
  Doc_ClearZoneSlots();
  Page_ClearImageSet();
}

int D_StartupIcr(std::span<const PropRecord> startupParams) {
  if (const int refusal = Eng_CheckCallState(InterfaceId::kStartup)) return refusal;
  Prop_SetStatus(StatusField::kFlags, 0);
  int status = Eng_LoadStartupParams(startupParams);
  if (status == kOk) status = StartMemory();
  const bool haveMemory = status == kOk;
  if (haveMemory) status = StartModulesWithinMemory();
  Eng_DecideAccel(Prop_GetStartupParam(StartupParam::kAcceleratedKernels));
  if (status != kOk) {
    if (haveMemory) StopModules();
    ReleaseMemory();
    return status;
  }
  Zone_RegisterRunListFree();
  Eng_SetStatusFlags(StatusFlag::kIdle);
  Prop_SetStatus(StatusField::kRegionShapeType, Prop_GetStartupParam(StartupParam::kRegionShapeType));
  return kOk;
}

int D_Shutdown() {
  if (const int refusal = Eng_CheckCallState(InterfaceId::kShutdown)) return refusal;
  // Only after a fatal error. No module may be left pointing into memory that is about to go. Releasing a page may
  // want memory, to put a table back as it was before the page, which an engine that ran out of it cannot have: the
  // pools go next whatever the session holds, so shut-down goes on without it.
  if (Eng_HasStatus(StatusFlag::kSessionOpen)) {
    try {
      Eng_ReleaseSession();
    } catch (const std::bad_alloc&) {
    }
  }
  StopModules();
  ReleaseMemory();
  return kOk;
}

}  // namespace lumorix
