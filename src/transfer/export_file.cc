#include "transfer/export_file.h"

namespace tovix {

bool exportFile(BiosPort&, int, const Volume&, const ExportRequest&, Report&,
                std::span<std::uint8_t, kWorkBufferBytes>) {
  return false;
}

}  // namespace tovix
