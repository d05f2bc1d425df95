// EXEC: loading .COM and MZ .EXE images into memory the way DOS does (environment copy,
// program block sized by the header's minimum and maximum allocation, relocations, initial
// registers) and running them as child processes.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "pc/debug_log.h"
#include "pc/dos/dos.h"
#include "pc/dos/file_system.h"
#include "pc/dos/memory_arena.h"
#include "pc/dos/processes.h"
#include "pc/machine.h"

namespace pc::dos {
namespace {

constexpr size_t kMaxComBytes = 0xFF00;
constexpr size_t kMaxFileBytes = 0xA0000;
constexpr uint16_t kComStackParagraphs = 0x10;
constexpr size_t kMaxNestedPrograms = 48;

uint16_t Word(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// The fields of an MZ header that loading needs.
struct MzHeader {
  uint32_t image_offset = 0, image_bytes = 0;
  uint16_t relocations = 0, relocation_table = 0;
  uint16_t min_alloc = 0, max_alloc = 0;
  uint16_t ss = 0, sp = 0, ip = 0, cs = 0;
};

constexpr size_t kMzHeaderBytes = 0x1C;

// The header of a file with the MZ signature; none when the file is cut short of the header,
// of the relocation table or of the image the header declares.
std::optional<MzHeader> ParseMz(const std::vector<uint8_t>& file) {
  if (file.size() < kMzHeaderBytes) return std::nullopt;
  MzHeader h;
  uint16_t last_page = Word(file, 2), pages = Word(file, 4);
  h.relocations = Word(file, 6);
  h.image_offset = uint32_t{Word(file, 8)} * 16;
  h.min_alloc = Word(file, 10);
  h.max_alloc = Word(file, 12);
  h.ss = Word(file, 14);
  h.sp = Word(file, 16);
  h.ip = Word(file, 20);
  h.cs = Word(file, 22);
  h.relocation_table = Word(file, 24);
  if (pages == 0 || h.image_offset > file.size()) return std::nullopt;
  int64_t total = int64_t{pages} * 512 - (last_page ? 512 - (last_page & 511) : 0);
  int64_t image = total - h.image_offset;
  if (image <= 0 || image > int64_t(file.size() - h.image_offset)) return std::nullopt;
  h.image_bytes = static_cast<uint32_t>(image);
  if (uint32_t{h.relocation_table} + uint32_t{h.relocations} * 4 > file.size()) return std::nullopt;
  return h;
}

std::optional<std::vector<uint8_t>> ReadHostFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;  // a FIFO would block
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes;
  in.seekg(0, std::ios::end);
  auto size = static_cast<size_t>(in.tellg());
  if (size > kMaxFileBytes) return std::nullopt;
  in.seekg(0);
  bytes.resize(size);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  if (!in) return std::nullopt;
  return bytes;
}

// The signature alone decides: a file that starts like an EXE is never run as a .COM.
bool IsMz(const std::vector<uint8_t>& file) {
  return file.size() >= 2 &&
         ((file[0] == 'M' && file[1] == 'Z') || (file[0] == 'Z' && file[1] == 'M'));
}

}  // namespace

Processes::Image Processes::Load(const ExecRequest& request) {
  Image out;
  ResolvedPath r = files_.Resolve(request.path);
  if (r.error) return Image{r.error};
  if (r.device.is_device() || r.is_directory) return Image{kErrAccessDenied};
  if (!r.exists) return Image{kErrFileNotFound};
  std::optional<std::vector<uint8_t>> file = ReadHostFile(r.host);
  if (!file) return Image{kErrAccessDenied};
  bool exe = IsMz(*file);
  std::optional<MzHeader> mz;
  if (exe) {
    mz = ParseMz(*file);
    if (!mz) return Image{kErrBadFormat};
  } else if (file->size() > kMaxComBytes) {
    return Image{kErrNoMemory};
  }

  // environment first, then the program block from what is left
  std::string path = r.DosPath();
  uint16_t env_source = request.env_segment
                            ? request.env_segment
                            : machine_.memory().Read16(FarPtr{current_psp_, kPspEnvironment});
  uint16_t error = 0;
  uint16_t env = MakeEnvironment(env_source, path, error);
  if (!env) return Image{error};
  uint32_t largest = arena_.Largest().largest;
  uint32_t image_paragraphs =
      exe ? (mz->image_bytes + 15) / 16 : static_cast<uint32_t>((file->size() + 15) / 16);
  uint32_t need = kPspParagraphs + image_paragraphs + (exe ? mz->min_alloc : kComStackParagraphs);
  if (need > largest) {
    arena_.Free(env);
    return Image{kErrNoMemory};
  }
  bool load_high = exe && mz->min_alloc == 0 && mz->max_alloc == 0;
  uint32_t want = largest;
  if (exe && !load_high)
    want = std::min<uint32_t>(largest, kPspParagraphs + image_paragraphs + mz->max_alloc);
  want = std::max(want, need);
  MemoryArena::Result block = arena_.Allocate(static_cast<uint16_t>(want), current_psp_);
  if (block.error) {
    arena_.Free(env);
    return Image{block.error};
  }
  uint16_t psp = block.segment;
  arena_.SetOwner(psp, psp);
  arena_.SetOwner(env, psp);
  std::string base = path.substr(path.find_last_of('\\') + 1);
  arena_.SetName(psp, base.substr(0, std::min<size_t>(base.find('.'), 8)));
  auto top = static_cast<uint16_t>(psp + want);
  BuildPsp(psp, current_psp_, top, env, request);
  files_.InheritHandles(current_psp_, psp);

  Memory& m = machine_.memory();
  out.psp = psp;
  if (!exe) {
    m.WriteBlock(FarPtr{psp, 0x100}.Linear(), *file);
    uint32_t stack_top = std::min<uint32_t>(0x10000, want * 16);
    out.cs = out.ss = psp;
    out.ip = 0x100;
    out.sp = static_cast<uint16_t>(stack_top - 2);
    m.Write16(FarPtr{psp, out.sp}, 0);  // a RET from the program reaches int 20h at PSP:0
    return out;
  }
  auto load = static_cast<uint16_t>(load_high ? top - image_paragraphs : psp + kPspParagraphs);
  m.WriteBlock(FarPtr{load, 0}.Linear(),
               std::span(file->data() + mz->image_offset, mz->image_bytes));
  for (uint16_t i = 0; i < mz->relocations; ++i) {
    size_t at = mz->relocation_table + size_t{i} * 4;
    uint32_t where =
        (uint32_t{static_cast<uint16_t>(Word(*file, at + 2) + load)} << 4) + Word(*file, at);
    m.Write16(where, static_cast<uint16_t>(m.Read16(where) + load));
  }
  out.cs = static_cast<uint16_t>(load + mz->cs);
  out.ip = mz->ip;
  out.ss = static_cast<uint16_t>(load + mz->ss);
  out.sp = mz->sp;
  return out;
}

uint16_t Processes::LoadOverlay(std::string_view path, uint16_t segment, uint16_t relocation) {
  ResolvedPath r = files_.Resolve(path);
  if (r.error) return r.error;
  if (r.device.is_device() || r.is_directory) return kErrAccessDenied;
  if (!r.exists) return kErrFileNotFound;
  std::optional<std::vector<uint8_t>> file = ReadHostFile(r.host);
  if (!file) return kErrAccessDenied;
  Memory& m = machine_.memory();
  if (!IsMz(*file)) {
    m.WriteBlock(FarPtr{segment, 0}.Linear(), *file);
    return 0;
  }
  std::optional<MzHeader> mz = ParseMz(*file);
  if (!mz) return kErrBadFormat;
  m.WriteBlock(FarPtr{segment, 0}.Linear(),
               std::span(file->data() + mz->image_offset, mz->image_bytes));
  for (uint16_t i = 0; i < mz->relocations; ++i) {
    size_t at = mz->relocation_table + size_t{i} * 4;
    uint32_t where =
        (uint32_t{static_cast<uint16_t>(Word(*file, at + 2) + segment)} << 4) + Word(*file, at);
    m.Write16(where, static_cast<uint16_t>(m.Read16(where) + relocation));
  }
  return 0;
}

ExecOutcome Processes::Exec(const ExecRequest& request, uint64_t budget) {
  // Each program started from another nests a run of the CPU on the host's stack; a program
  // that starts itself over and over runs out of memory here before the host runs out of stack.
  if (stack_.size() >= kMaxNestedPrograms) return ExecOutcome{kErrNoMemory, {}};
  Image image = Load(request);
  if (image.error) return ExecOutcome{image.error, {}};
  last_failure_.clear();
  Regs regs;
  regs.cs = image.cs;
  regs.ip = image.ip;
  regs.ss = image.ss;
  regs.set_sp(image.sp);
  regs.ds = regs.es = image.psp;
  // AL and AH tell whether the drives of the two FCBs exist.
  auto drive_ok = [&](uint8_t d) {
    return d == 0 || files_.DriveValid(static_cast<uint8_t>(d - 1));
  };
  regs.set_al(drive_ok(request.fcb1[0]) ? 0x00 : 0xFF);
  regs.set_ah(drive_ok(request.fcb2[0]) ? 0x00 : 0xFF);
  regs.flags = 0x0202;

  uint16_t psp = image.psp;
  stack_.push_back(Process{psp, current_psp_, false, false, dta_});
  current_psp_ = psp;
  dta_ = FarPtr{psp, kPspTail};
  RunResult run;
  try {
    run = machine_.RunProgram(regs, budget);
  } catch (...) {
    if (Process* p = Find(psp)) End(*p, 0xFF, 0, 0);
    Pop(psp);
    throw;
  }
  if (Process* p = Find(psp); p && !p->ended) {
    // The program failed on the CPU: it is cleaned up as if it had been aborted.
    last_failure_ = run.message.empty() ? "the program stopped without ending" : run.message;
    DebugLog("dos", "program %s failed: %s", request.path.c_str(), last_failure_.c_str());
    End(*p, 0xFF, 2, 0);
  }
  Pop(psp);
  return ExecOutcome{0, run};
}

}  // namespace pc::dos
