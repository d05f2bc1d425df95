// The memory manager's start and end (bringing the stores up and down, freeing every handle)
// and its fatal report.
#include <string>
#include <vector>

#include "memory/handle_manager.h"
#include "memory/program_exit.h"
#include "startup/dos_calls.h"

namespace kesto {

void HandleManager::FinishSave(uint16_t handle, StoreId id, uint32_t location) {
  HandleEntry head = Entry(handle);
  head.set_store(id);
  uint32_t at = location;
  uint16_t p = handle;
  for (int steps = 0; p != 0 && Valid(p) && steps <= count_; ++steps) {
    HandleEntry e = Entry(p);
    e.set_location(at);
    e.clear(kHandleModified);
    at += e.size();
    p = e.attached();
  }
  FreeResident(handle);
  LruRemove(handle);
}

void HandleManager::Start(const std::function<void()>& start_files) {
  if (!stores_down_) return;
  stores_down_ = false;
  report_stage_ = 0;
  for (StoreId id :
       {StoreId::kNoDev, StoreId::kMem, StoreId::kRODisk, StoreId::kEms, StoreId::kXms}) {
    store(id).Init();
  }
  if (start_files) start_files();
  if (store(StoreId::kEms).limit() == 0 && store(StoreId::kXms).limit() == 0) {
    store(StoreId::kDisk).Init();
  }
}

void HandleManager::End() {
  if (stores_down_) return;
  stores_down_ = true;
  // the heads of chains hold the stored copies of their chains
  std::vector<bool> attached(size_t{count_} + 1, false);
  for (uint32_t h = 1; h <= count_; ++h) {
    HandleEntry e = Entry(static_cast<uint16_t>(h));
    if (e.has(kHandleInUse) && Valid(e.attached())) attached[e.attached()] = true;
  }
  for (uint32_t h = 1; h <= count_; ++h) {
    if (!attached[h] && Entry(static_cast<uint16_t>(h)).has(kHandleInUse)) {
      ReleaseStoredCopy(static_cast<uint16_t>(h));
    }
  }
  for (StoreId id : {StoreId::kNoDev, StoreId::kMem, StoreId::kRODisk, StoreId::kDisk,
                     StoreId::kEms, StoreId::kXms}) {
    store(id).ShutDown();
  }
  for (uint32_t h = 1; h <= count_; ++h) {
    HandleEntry e = Entry(static_cast<uint16_t>(h));
    if (e.has(kHandleInUse)) FreeResident(static_cast<uint16_t>(h));
  }
  for (uint16_t& page : pages_) {
    if (page != 0) arena_.FarFree(page);
    page = 0;
  }
  count_ = 0;
  hint_ = 1;
  newest_ = oldest_ = 0;
}

void HandleManager::Fatal(std::string_view message, uint32_t value, Unit unit) {
  if (report_stage_ == 0) {
    report_message_ = message;
    report_value_ = value;
    report_unit_ = unit;
  } else if (report_stage_ > 4) {
    // failing again after the report was printed, on the way out: leave at once
    dos_.Exit(1);
  }
  // Each clean-up stage is counted before it runs, so a failure inside one goes on with the
  // next and the report in progress.
  while (report_stage_ < 4) {
    switch (++report_stage_) {
      case 1:
        stores_down_ = true;  // the exit's own clean-up is done
        store(StoreId::kXms).ShutDown();
        break;
      case 2:
        store(StoreId::kEms).ShutDown();
        break;
      case 3:
        store(StoreId::kDisk).ShutDown();  // the swap file does not outlive the report
        break;
      case 4:
        exit_.RestoreTextScreen();
        break;
    }
  }
  report_stage_ = 5;
  dos_.Print("Memory Manager Error, " + std::to_string(count_) + " handle(s), " +
             std::to_string(report_value_) + " " +
             (report_unit_ == Unit::kHandle ? "<- Handle" : "Bytes") + "\r\n\r\n    " +
             report_message_ + "\r\n");
  exit_.ExitProgram(-1);
  dos_.Exit(1);  // not reached: ExitProgram ends the process
}

}  // namespace kesto
