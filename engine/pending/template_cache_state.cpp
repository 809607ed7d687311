// Lets an image be set before the template cache is built. Delete this file when Mpd_Cache has its real body.
#include "engine/chars/template_cache.h"

namespace lumorix {

[[gnu::weak]] MpdCache& Mpd_Cache() {
  static MpdCache cache;
  return cache;
}

}  // namespace lumorix
