// Readers: callbacks that name the zones to recognise, one after the other.
#pragma once

namespace lumorix {

struct NextZoneCallback {
  // Writes the next zone's id and returns non-zero; at the end it must both write 0 and return 0.
  int (*function)(void* context, int& zoneId) = nullptr;
  void* context = nullptr;
};

// Both keep their position in module state, so one reader of each kind is alive at a time.
void Frag_MakeSingleZoneCallback(NextZoneCallback& callback, int zoneId);
// All zones in reading order, from its start; an empty reader unless `enable`.
void Frag_MakeZoneSetCallback(bool enable, NextZoneCallback& callback);

}  // namespace lumorix
