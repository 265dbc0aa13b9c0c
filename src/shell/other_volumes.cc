// The refusal of a writing job on a hard-disk volume that would give away, or write over, a
// block that a file or the directory of another volume of the partition holds.
#include "shell/jobs.h"
#include "volume/check_volume.h"

namespace tovix {

std::optional<Outcome> linkedAcrossVolumes(const Volume& volume, const std::vector<int>& freed, bool takes) {
  const auto refused = [](const std::string& why) {
    return Outcome{OutcomeCode::VolumeDamaged, status::kOk, {}, 0, why + "; nothing was written"};
  };
  // Whatever the job frees or takes, it writes the volume's directory.
  if (const HeldElsewhere& held = volume.heldElsewhere(); !held.ownDirectoryShared.empty()) {
    return refused(held.place + ": " + held.ownDirectoryShared);
  }
  for (const int slot : freed) {
    if (const std::string shared = sharedWithOtherVolume(volume, slot); !shared.empty()) return refused(shared);
  }
  if (takes) {
    if (const std::string taken = freeBlockOfOtherVolume(volume); !taken.empty()) {
      return refused(volume.heldElsewhere().place + ": " + taken);
    }
  }
  return std::nullopt;
}

}  // namespace tovix
