// A drive that wraps another and fails on purpose: one chosen status at the k-th read or the
// k-th write (formatting a track side counts as a write), or a power cut at the k-th write,
// after which nothing reaches the wrapped drive any more, not even the flush.
#pragma once

#include <functional>
#include <optional>

#include "floppy/drive.h"

namespace tovix::testing {

class FaultyDrive : public Drive {
 public:
  // With no fault chosen every call goes through and is counted.
  explicit FaultyDrive(Drive& inner) : inner_(inner) {}

  // The k-th read (from 1) answers `st` instead of reaching the wrapped drive; the others go
  // through.
  void failRead(int k, Status st) { readFault_ = Fault{k, st}; }
  // The same for the k-th write or track format.
  void failWrite(int k, Status st) { writeFault_ = Fault{k, st}; }
  // The flush answers `st` and is not passed on.
  void failFlush(Status st) { flushFault_ = st; }
  // The k-th write and everything after it never reach the wrapped drive: every call from
  // then on, the flush and resets included, answers 80h, as a drive that has lost its power.
  void cutPowerAtWrite(int k) { cutAt_ = k; }
  // The power goes just as the flush comes: every write went through, the flush does not.
  void cutPowerAtFlush() { cutAtFlush_ = true; }

  // Called before every write, track format and flush reaches the fault or the wrapped drive:
  // lets a test note what the run had done by then.
  void beforeEachChange(std::function<void()> hook) { beforeChange_ = std::move(hook); }

  // Calls seen so far, those that failed included.
  int reads() const { return reads_; }
  int writes() const { return writes_; }
  int flushes() const { return flushes_; }
  bool powerCut() const { return dead_; }

  Status reset(const DiskParams& params) override;
  Status read(SectorAddress at, int count, const DiskParams& params,
              std::span<std::uint8_t> data) override;
  Status write(SectorAddress at, int count, const DiskParams& params,
               std::span<const std::uint8_t> data) override;
  Status formatTrack(int cylinder, int head, const DiskParams& params) override;
  Status flush() override;

 private:
  struct Fault {
    int k;
    Status status;
  };

  // Counts a write; returns the status it is to get in place of the wrapped drive's, if any.
  std::optional<Status> nextWrite();

  Drive& inner_;
  std::function<void()> beforeChange_;
  std::optional<Fault> readFault_;
  std::optional<Fault> writeFault_;
  std::optional<Status> flushFault_;
  std::optional<int> cutAt_;
  bool cutAtFlush_ = false;
  bool dead_ = false;
  int reads_ = 0;
  int writes_ = 0;
  int flushes_ = 0;
};

}  // namespace tovix::testing
