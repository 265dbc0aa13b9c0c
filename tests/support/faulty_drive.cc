/*
 * Counts each read, write and flush, then either answers with the chosen fault or hands the call
 * to the wrapped drive. Writes and track formats share one counter in nextWrite(), and once dead_
 * is set nothing resets it.
 */
#include "support/faulty_drive.h"

namespace tovix::testing {

Status FaultyDrive::reset(const DiskParams& params) {
  if (dead_) return status::kTimeOut;
  return inner_.reset(params);
}

Status FaultyDrive::read(SectorAddress at, int count, const DiskParams& params,
                         std::span<std::uint8_t> data) {
  ++reads_;
  if (dead_) return status::kTimeOut;
  if (readFault_ && readFault_->k == reads_) return readFault_->status;
  return inner_.read(at, count, params, data);
}

std::optional<Status> FaultyDrive::nextWrite() {
  // The hook runs before the count goes up, so writes() read inside it leaves out the current
  // write.
  if (beforeChange_) beforeChange_();
  ++writes_;
  // The power cut is checked first and wins over a write fault set for the same k.
  if (cutAt_ && *cutAt_ == writes_) dead_ = true;
  if (dead_) return status::kTimeOut;
  if (writeFault_ && writeFault_->k == writes_) return writeFault_->status;
  return std::nullopt;
}

Status FaultyDrive::write(SectorAddress at, int count, const DiskParams& params,
                          std::span<const std::uint8_t> data) {
  if (const auto fault = nextWrite()) return *fault;
  return inner_.write(at, count, params, data);
}

Status FaultyDrive::formatTrack(int cylinder, int head, const DiskParams& params) {
  if (const auto fault = nextWrite()) return *fault;
  return inner_.formatTrack(cylinder, head, params);
}

Status FaultyDrive::flush() {
  if (beforeChange_) beforeChange_();
  ++flushes_;
  if (cutAtFlush_) dead_ = true;
  if (dead_) return status::kTimeOut;
  if (flushFault_) return *flushFault_;
  return inner_.flush();
}

}  // namespace tovix::testing
