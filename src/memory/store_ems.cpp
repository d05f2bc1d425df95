// The EMS store's detection, pages, limit and moves.
#include "memory/store_ems.h"

#include <algorithm>
#include <string_view>

#include "memory/data_segment.h"
#include "memory/handle_manager.h"
#include "pc/machine.h"

namespace kesto {
namespace {

// Keeps evicted handle data in expanded memory pages held under a single driver handle. Init looks
// for the driver, takes the pages and sizes the map; WriteArea and ReadArea both end in Move,
// which describes the transfer in a record and passes it to the driver; ShutDown gives the pages
// back. The map counts plain byte offsets, and only Move splits them into page and offset.
constexpr std::string_view kDeviceName = "EMMXXXX0";
constexpr uint16_t kNameOffset = 10;
constexpr uint8_t kLowestVersion = 0x40;

}  // namespace

pc::Regs EmsStore::Call(uint8_t function, pc::Regs regs) {
  regs.set_ah(function);
  handles_.machine().Int(0x67, regs);
  return regs;
}

void EmsStore::Init() {
  // Frees pages held from an earlier Init first, so that they count as free below.
  ShutDown();
  pc::Machine& machine = handles_.machine();
  const pc::FarPtr vector = machine.GetVector(0x67);
  const uint32_t name = pc::FarPtr{vector.seg, kNameOffset}.Linear();
  // The name is compared in memory before the first interrupt 67h call, because without a driver
  // that vector need not lead to usable code.
  for (size_t i = 0; i < kDeviceName.size(); ++i) {
    if (machine.memory().Read8(name + static_cast<uint32_t>(i)) != kDeviceName[i]) return;
  }
  const pc::Regs version = Call(0x46, {});
  if (version.ah() != 0 || version.al() < kLowestVersion) return;
  const pc::Regs frame = Call(0x41, {});
  if (frame.ah() != 0) return;
  const pc::Regs free = Call(0x42, {});
  if (free.ah() != 0) return;
  page_frame_ = frame.bx();
  // 100 free pages give 1638400 - 16 = 1638384 bytes, and rounding up below still requests 100
  // pages. With no free page the result is -16, hence the signed 64-bit type.
  const int64_t bytes = int64_t{free.bx()} * kPageBytes - 16;
  if (bytes <= 0) return;
  pc::Regs request;
  request.set_bx(static_cast<uint16_t>((bytes + kPageBytes - 1) / kPageBytes));
  const pc::Regs got = Call(0x43, request);
  if (got.ah() != 0) return;
  ems_handle_ = got.dx();
  // A flag of its own marks ownership, so a handle numbered 0 is still released by ShutDown.
  has_handle_ = true;
  pages_ = request.bx();
  limit_ = static_cast<uint32_t>(bytes);
  if (!map_.New(limit_)) ShutDown();
}

void EmsStore::SetLimit(uint32_t bytes) {
  const int32_t wanted = static_cast<int32_t>(bytes);
  if (wanted <= 0) return;
  // a limit past the pages would place data where no page holds it
  limit_ = std::min<uint32_t>(static_cast<uint32_t>(wanted), pages_ * kPageBytes);
  map_.SetEnd(limit_);
}

void EmsStore::ShutDown() {
  map_.Drop();
  if (has_handle_) {
    pc::Regs request;
    request.set_dx(ems_handle_);
    Call(0x45, request);
  }
  has_handle_ = false;
  ems_handle_ = 0;
  pages_ = 0;
  limit_ = 0;
}

void EmsStore::Move(uint32_t count, bool to_expanded, pc::FarPtr conventional, uint32_t offset) {
  const uint16_t record = data_layout::kSwapMoveRecord;
  // The record starts with a 32-bit length, followed by two 7-byte descriptions, source at 4 and
  // destination at 11. Each holds a memory type byte, a handle, an offset and a segment or page;
  // the direction only decides which side is conventional.
  const uint16_t source = record + 4, destination = record + 11;
  const uint16_t conv = to_expanded ? source : destination;
  const uint16_t exp = to_expanded ? destination : source;
  data_.Write32(record, count);
  data_.Write8(conv, 0);
  data_.Write16(conv + 1, 0);
  data_.Write16(conv + 3, conventional.off);
  data_.Write16(conv + 5, conventional.seg);
  data_.Write8(exp, 1);
  data_.Write16(exp + 1, ems_handle_);
  // Offset 40000 becomes page 2, offset 7232.
  data_.Write16(exp + 3, static_cast<uint16_t>(offset % kPageBytes));
  data_.Write16(exp + 5, static_cast<uint16_t>(offset / kPageBytes));
  pc::Regs regs;
  // AL = 0 asks for a move; 1 would exchange the two areas.
  regs.set_al(0);
  regs.ds = data_.segment();
  regs.set_si(record);
  Call(0x57, regs);  // the result is not checked
}

bool EmsStore::WriteArea(uint32_t offset, pc::FarPtr from, uint32_t count) {
  Move(count, true, from, offset);
  return true;
}

void EmsStore::ReadArea(uint32_t offset, pc::FarPtr to, uint32_t count) {
  Move(count, false, to, offset);
}

}  // namespace kesto
