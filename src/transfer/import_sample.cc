#include "transfer/import_sample.h"

namespace tovix {

bool importSample(BiosPort&, int, Volume&, const ImportRequest&, Report&,
                  std::span<std::uint8_t, kWorkBufferBytes>) {
  return false;
}

}  // namespace tovix
