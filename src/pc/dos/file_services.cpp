// int 21h file, directory and drive functions: register decoding around the file system.
#include "pc/dos/dos.h"
#include "pc/dos/file_system.h"
#include "pc/dos/memory_arena.h"
#include "pc/dos/processes.h"

namespace pc::dos {

// Decodes the registers of the file, directory and drive calls of int 21h, passes them to the file
// system and puts the results back. FileFunction picks the service by AH and hands the larger ones
// to IoctlFunction, ExtendedOpen and SetHandleCount. Handles are looked up for the current
// process, whose PSP is fetched on each call. Most services end in Fail with an error code or in
// Succeed, and result registers are generally written only once the service has worked.
std::string Dos::PathAt(uint16_t segment, uint16_t offset) const {
  // Longer than any DOS path, so an unterminated name fails as one that is too long.
  return machine_.memory().ReadString(FarPtr{segment, offset}.Linear(), 256);
}

void Dos::FileFunction(Regs& r) {
  uint16_t psp = processes_->current_psp();
  // Shared ending of most cases. Only the low 16 bits of the value reach AX, so services with a
  // 32-bit result, such as seek, set their registers themselves.
  auto finish = [&](const FileResult& result, bool value_in_ax) {
    if (result.error) return Fail(r, result.error);
    if (value_in_ax) r.set_ax(static_cast<uint16_t>(result.value));
    Succeed(r);
  };
  uint32_t buffer = FarPtr{r.ds, r.dx()}.Linear();
  switch (r.ah()) {
    case 0x0E:
      // An unmapped drive changes nothing; the call still answers with the drive count.
      files_->SetCurrentDrive(r.dl());
      r.set_al(files_->drive_count());
      break;
    case 0x19:
      r.set_al(files_->current_drive());
      break;
    case 0x1A:
      processes_->set_dta(FarPtr{r.ds, r.dx()});
      break;
    case 0x2F: {
      FarPtr dta = processes_->dta();
      r.es = dta.seg;
      r.set_bx(dta.off);
      break;
    }
    case 0x36: {
      std::optional<FileSystem::Space> space = files_->FreeSpace(r.dl());
      if (!space) {
        // This call signals an invalid drive through AX alone, without Fail.
        r.set_ax(0xFFFF);
        break;
      }
      r.set_ax(space->sectors_per_cluster);
      r.set_bx(space->free_clusters);
      r.set_cx(space->bytes_per_sector);
      r.set_dx(space->total_clusters);
      break;
    }
    case 0x39:
      finish(files_->MakeDirectory(PathAt(r.ds, r.dx())), false);
      break;
    case 0x3A:
      finish(files_->RemoveDirectory(PathAt(r.ds, r.dx())), false);
      break;
    case 0x3B:
      finish(files_->ChangeDirectory(PathAt(r.ds, r.dx())), false);
      break;
    case 0x3C:
      finish(files_->Create(psp, PathAt(r.ds, r.dx()), r.cx(), false), true);
      break;
    case 0x5B:
      // Differs from 3Ch only in the last argument, which demands that the file be new.
      finish(files_->Create(psp, PathAt(r.ds, r.dx()), r.cx(), true), true);
      break;
    case 0x3D:
      finish(files_->Open(psp, PathAt(r.ds, r.dx()), r.al()), true);
      break;
    case 0x3E:
      finish(files_->Close(psp, r.bx()), false);
      break;
    case 0x3F:
      finish(files_->Read(psp, r.bx(), buffer, r.cx()), true);
      break;
    case 0x40:
      finish(files_->Write(psp, r.bx(), buffer, r.cx()), true);
      break;
    case 0x41:
      finish(files_->Delete(PathAt(r.ds, r.dx())), false);
      break;
    case 0x42: {
      // CX:DX is one signed 32-bit distance: FFFFh:FFF6h means 10 bytes back.
      auto offset = static_cast<int32_t>(uint32_t{r.cx()} << 16 | r.dx());
      FileResult result = files_->Seek(psp, r.bx(), r.al(), offset);
      if (result.error) return Fail(r, result.error);
      // The new position goes back split: 00012345h gives AX = 2345h and DX = 0001h.
      r.set_ax(static_cast<uint16_t>(result.value));
      r.set_dx(static_cast<uint16_t>(result.value >> 16));
      Succeed(r);
      break;
    }
    case 0x43: {
      std::string path = PathAt(r.ds, r.dx());
      if (r.al() == 0) {
        FileResult result = files_->GetAttributes(path);
        if (result.error) return Fail(r, result.error);
        r.set_cx(static_cast<uint16_t>(result.value));
        Succeed(r);
      } else if (r.al() == 1) {
        finish(files_->SetAttributes(path, r.cx()), false);
      } else {
        Fail(r, kErrInvalidFunction);
      }
      break;
    }
    case 0x44:
      IoctlFunction(r);
      break;
    case 0x45:
      finish(files_->Duplicate(psp, r.bx()), true);
      break;
    case 0x46:
      finish(files_->ForceDuplicate(psp, r.bx(), r.cx()), false);
      break;
    case 0x47: {
      std::string dir;
      FileResult result = files_->CurrentDirectory(r.dl(), dir);
      if (result.error) return Fail(r, result.error);
      // The path was capped by ChangeDirectory, so it fits the caller's 64-byte buffer with its
      // NUL.
      machine_.memory().WriteString(FarPtr{r.ds, r.si()}.Linear(), dir);
      r.set_ax(0x0100);
      Succeed(r);
      break;
    }
    case 0x4E: {
      FarPtr dta = processes_->dta();
      finish(files_->FindFirst(dta.Linear(), PathAt(r.ds, r.dx()), r.cx()), false);
      break;
    }
    case 0x4F:
      // The record at the DTA is all that is passed on, so a program must have the DTA of its
      // search set again before it continues that search.
      finish(files_->FindNext(processes_->dta().Linear()), false);
      break;
    case 0x56:
      // The old name is at DS:DX, the new one at ES:DI.
      finish(files_->Rename(PathAt(r.ds, r.dx()), PathAt(r.es, r.di())), false);
      break;
    case 0x57: {
      FileResult result;
      if (r.al() == 0) {
        result = files_->FileTime(psp, r.bx());
        // The value holds the date in its high word and the time in its low word. On an error CX
        // and DX keep what the program put there.
        if (!result.error) {
          r.set_cx(static_cast<uint16_t>(result.value));
          r.set_dx(static_cast<uint16_t>(result.value >> 16));
        }
      } else if (r.al() == 1) {
        result = files_->SetFileTime(psp, r.bx(), r.cx(), r.dx());
      } else {
        result.error = kErrInvalidFunction;
      }
      finish(result, false);
      break;
    }
    case 0x5C: {
      // One program runs at a time, so a region lock never conflicts.
      uint16_t error = 0;
      // Called only to check the handle; its value is not used.
      FileResult result = files_->DeviceInfo(psp, r.bx());
      // A bad handle is reported before a bad subfunction. AL may be 0 to lock or 1 to unlock.
      error = result.error ? result.error : (r.al() > 1 ? kErrInvalidFunction : 0);
      finish(FileResult{error}, false);
      break;
    }
    case 0x67:
      SetHandleCount(r);
      break;
    case 0x68:
      finish(files_->Commit(psp, r.bx()), false);
      break;
    case 0x6C:
      ExtendedOpen(r);
      break;
  }
}

void Dos::IoctlFunction(Regs& r) {
  uint16_t psp = processes_->current_psp();
  FileResult result;
  switch (r.al()) {
    case 0x00:  // device information
      result = files_->DeviceInfo(psp, r.bx());
      if (!result.error) r.set_dx(static_cast<uint16_t>(result.value));
      break;
    case 0x01:
      result = files_->SetDeviceInfo(psp, r.bx(), r.dx());
      break;
    case 0x06:  // input status
      result = files_->InputReady(psp, r.bx());
      if (!result.error) r.set_al(static_cast<uint8_t>(result.value));
      break;
    case 0x07:  // output status: always ready
      // The information word is ignored here; the call only makes a bad handle fail.
      result = files_->DeviceInfo(psp, r.bx());
      if (!result.error) r.set_al(0xFF);
      break;
    case 0x08:  // removable media: every drive is fixed
    case 0x09:  // remote drive: every drive is local
    {
      // BL counts from 1 with 0 for the current drive, so 3 becomes index 2, C:.
      uint8_t d = r.bl() == 0 ? files_->current_drive() : static_cast<uint8_t>(r.bl() - 1);
      if (!files_->DriveValid(d)) {
        result.error = kErrInvalidDrive;
      } else if (r.al() == 0x08) {
        r.set_ax(1);
      } else {
        r.set_dx(0);
      }
      break;
    }
    case 0x0A:  // remote handle
      result = files_->DeviceInfo(psp, r.bx());
      if (!result.error) r.set_dx(0);
      break;
    case 0x0E:  // logical drive map: one letter per drive
      r.set_al(0);
      break;
    default:
      result.error = kErrInvalidFunction;
      break;
  }
  if (result.error) return Fail(r, result.error);
  Succeed(r);
}

void Dos::ExtendedOpen(Regs& r) {
  if (r.al() != 0) return Fail(r, kErrInvalidFunction);
  uint16_t psp = processes_->current_psp();
  std::string path = PathAt(r.ds, r.si());
  // The low half of DL says what to do with an existing file (0 fail, 1 open, 2 replace), the high
  // half with a missing one (0 fail, 1 create). 11h opens the file or creates it; 10h only
  // creates.
  uint8_t if_exists = r.dl() & 0x0F, if_missing = r.dl() >> 4;
  if (if_exists > 2 || if_missing > 1) return Fail(r, kErrInvalidFunction);
  auto mode = static_cast<uint8_t>(r.bx());
  // Resolved here just to learn whether the name exists, which picks the branch; Open and Create
  // are then given the DOS path again.
  ResolvedPath where = files_->Resolve(path);
  if (where.error) return Fail(r, where.error);
  FileResult result;
  uint16_t action = 0;
  if (where.exists) {
    if (if_exists == 0) return Fail(r, kErrFileExists);
    if (if_exists == 1) {
      result = files_->Open(psp, path, mode);
      action = 1;
    } else {
      result = files_->Create(psp, path, r.cx(), false);
      action = 3;
    }
  } else {
    if (if_missing == 0) return Fail(r, kErrFileNotFound);
    // Asks for a new file, in keeping with the lookup that found none.
    result = files_->Create(psp, path, r.cx(), true);
    action = 2;
  }
  if (result.error) return Fail(r, result.error);
  r.set_ax(static_cast<uint16_t>(result.value));
  // CX tells the program what happened: 1 opened, 2 created, 3 replaced. It held the attributes on
  // entry, so it is overwritten only after Create has used them.
  r.set_cx(action);
  Succeed(r);
}

// Gives a process a larger handle table in a memory block of its own. The PSP is changed last, so
// a failed allocation leaves the old table in use.
void Dos::SetHandleCount(Regs& r) {
  Memory& m = machine_.memory();
  uint16_t psp = processes_->current_psp();
  uint16_t count = r.bx();
  uint16_t current = m.Read16(FarPtr{psp, kPspHandleCount});
  if (count > 255) return Fail(r, kErrTooManyOpenFiles);
  if (count <= current) return Succeed(r);  // the table is not shrunk
  // One byte per handle, rounded up to 16-byte paragraphs: 50 handles take 4 paragraphs. The block
  // is allocated for the process's own PSP.
  MemoryArena::Result block = arena_->Allocate(static_cast<uint16_t>((count + 15) / 16), psp);
  if (block.error) return Fail(r, block.error);
  // The old address must be read before the pointer in the PSP is replaced below.
  uint32_t old_table = m.ReadFarPtr(FarPtr{psp, kPspHandlePointer}.Linear()).Linear();
  uint32_t table = FarPtr{block.segment, 0}.Linear();
  // Marks every entry unused first; the copy then covers only the old ones, so the added handles
  // start out free.
  m.Fill(table, count, kNoFile);
  // Entries keep their index, so open handles stay valid under the same numbers.
  for (uint16_t h = 0; h < current; ++h) m.Write8(table + h, m.Read8(old_table + h));
  m.Write16(FarPtr{psp, kPspHandleCount}, count);
  m.WriteFarPtr(FarPtr{psp, kPspHandlePointer}.Linear(), FarPtr{block.segment, 0});
  Succeed(r);
}

}  // namespace pc::dos
