// What a DOS program does to find and drive a super-VGA chipset, written against the virtual
// PC's ports, memory and int 10h the way such a program does it: the identification probes in
// the order they are tried (ROM texts, vendor BIOS calls, extended registers that must be
// writable or not, the bank test at B800h) and each chipset's bank switch sequence.
#pragma once

#include <cstdint>
#include <string>

#include "pc/machine.h"

namespace pc::testing {

// Acts as a DOS program that finds a super-VGA card and switches its memory banks, using the
// machine's ports, memory and int 10h. DetectChipset calls the probes in a fixed order and stops
// at the first answer, except that an Everex answer lets the search go on. The probes rest on the
// indexed register helpers and the writability tests, and two of them also on BankTest, which
// switches through SelectBank. All state is in the machine passed in, and several probes leave
// registers changed, so later ones run on what earlier ones left.
inline Regs CallInt10(Machine& m, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0) {
  Regs r;
  r.set_ax(ax);
  r.set_bx(bx);
  r.set_cx(cx);
  // The result of the call is dropped: callers judge by the registers, which hold zero or the
  // values passed where the BIOS changes nothing.
  m.Int(0x10, r);
  return r;
}

// Indexed register access: index port `port`, data at port + 1.
inline uint8_t ReadIndexed(Machine& m, uint16_t port, uint8_t index) {
  m.ports().Out8(port, index);
  return m.ports().In8(uint16_t(port + 1));
}
inline void WriteIndexed(Machine& m, uint16_t port, uint8_t index, uint8_t value) {
  m.ports().Out8(port, index);
  m.ports().Out8(uint16_t(port + 1), value);
}

// Whether the `mask` bits of an indexed register take both ones and zeros (restored after).
inline bool Writable(Machine& m, uint16_t port, uint8_t index, uint8_t mask) {
  // With mask 0Fh and a saved 35h, 3Fh and then 30h are written, and the masked bits must follow
  // both times. Bits outside the mask keep their value. A register that takes only some of the
  // masked bits counts as not writable, which ProbeTseng uses.
  uint8_t saved = ReadIndexed(m, port, index);
  WriteIndexed(m, port, index, uint8_t(saved | mask));
  bool set = (ReadIndexed(m, port, index) & mask) == mask;
  WriteIndexed(m, port, index, uint8_t(saved & ~mask));
  bool clear = (ReadIndexed(m, port, index) & mask) == 0;
  WriteIndexed(m, port, index, saved);
  return set && clear;
}
// The same test for a register with a port of its own; it must read back at the port it is written
// to.
inline bool PortWritable(Machine& m, uint16_t port, uint8_t mask) {
  uint8_t saved = m.ports().In8(port);
  m.ports().Out8(port, uint8_t(saved | mask));
  bool set = (m.ports().In8(port) & mask) == mask;
  m.ports().Out8(port, uint8_t(saved & ~mask));
  bool clear = (m.ports().In8(port) & mask) == 0;
  m.ports().Out8(port, saved);
  return set && clear;
}

// Index ports of the sequencer, graphics controller and CRT controller; the data port is the next
// one up.
constexpr uint16_t kSeq = 0x3C4, kGc = 0x3CE, kCrtc = 0x3D4;

inline void SetMiscBit5(Machine& m, bool on) {
  // The miscellaneous output register is read at 3CCh but written at 3C2h.
  uint8_t misc = m.ports().In8(0x3CC);
  m.ports().Out8(0x3C2, uint8_t(on ? misc | 0x20 : misc & ~0x20));
}

// The bank switch sequence of each chipset, by profile name; bank `b` counts in the card's
// granularity. Returns false for a name without one.
inline bool SelectBank(Machine& m, const std::string& chip, uint32_t b) {
  PortBus& p = m.ports();
  if (chip == "et3000") {
    // The bank goes into two three-bit fields, so reads and writes use the same one: bank 1 gives
    // 49h.
    p.Out8(0x3CD, uint8_t(0x40 | ((b & 7) << 3) | (b & 7)));
  } else if (chip == "et4000") {
    // These two writes must come first to open the extended registers; ProbeTseng does the same
    // before it tests 3CDh.
    p.Out8(0x3BF, 0x03);
    p.Out8(0x3D8, 0xA0);
    p.Out8(0x3CD, uint8_t(((b & 0x0F) << 4) | (b & 0x0F)));
  } else if (chip == "trident" || chip == "trident8900") {
    WriteIndexed(m, kGc, 0x06, uint8_t(ReadIndexed(m, kGc, 0x06) | 0x04));
    // Read for its effect, not its value: it switches the card to the mode in which register 0Eh
    // takes a bank.
    ReadIndexed(m, kSeq, 0x0B);
    // Bit 1 is stored inverted, so bank 0 is written as 02h and bank 2 as 00h.
    WriteIndexed(m, kSeq, 0x0E, uint8_t(b ^ 0x02));
  } else if (chip == "video7") {
    // The bank is split over three registers. Bank 6 puts 0 in F9h, 5 in the low half of F6h (bits
    // 2 and 3, in place and moved down by two), and sets bit 5 of the miscellaneous register for
    // its bit 1.
    b &= 0x0F;
    WriteIndexed(m, kSeq, 0x06, 0xEA);
    WriteIndexed(m, kSeq, 0xF9, uint8_t(b & 1));
    uint8_t f6 = ReadIndexed(m, kSeq, 0xF6);
    WriteIndexed(m, kSeq, 0xF6, uint8_t((f6 & 0xF0) | (b & 0x0C) | ((b & 0x0C) >> 2)));
    SetMiscBit5(m, b & 2);
  } else if (chip == "paradise") {
    WriteIndexed(m, kGc, 0x0F, 0x05);
    WriteIndexed(m, kGc, 0x09, uint8_t(b));
  } else if (chip == "cirrus") {
    WriteIndexed(m, kSeq, 0x06, 0x12);
    WriteIndexed(m, kGc, 0x09, uint8_t(b));
  } else if (chip == "chips") {
    // Register 103h is reached only in setup mode, which the first write enters and the third
    // leaves.
    p.Out8(0x46E8, 0x1E);
    p.Out8(0x103, 0x80);
    p.Out8(0x46E8, 0x0E);
    WriteIndexed(m, 0x3D6, 0x10, uint8_t(b));
  } else if (chip == "ati") {
    uint8_t old = ReadIndexed(m, 0x1CE, 0xB2);
    // The bank sits in bits 1 to 4, so bank 5 adds 0Ah. It must stay below 16, or it runs into bit
    // 5.
    WriteIndexed(m, 0x1CE, 0xB2, uint8_t((old & 0xE1) | (b << 1)));
  } else if (chip == "everex") {
    uint8_t sr8 = ReadIndexed(m, kSeq, 0x08);
    WriteIndexed(m, kSeq, 0x08, uint8_t((sr8 & 0x7F) | ((b & 1) << 7)));
    // Bit 1 of the bank is inverted here: banks 0 and 1 set the miscellaneous bit, 2 and 3 clear
    // it.
    SetMiscBit5(m, !(b & 2));
  } else if (chip == "aheada") {
    WriteIndexed(m, kGc, 0x0F, 0x20);
    // The lowest bank bit goes here and the rest into 0Dh: bank 5 sets this bit and writes 2
    // there.
    SetMiscBit5(m, b & 1);
    uint8_t old = ReadIndexed(m, kGc, 0x0D);
    WriteIndexed(m, kGc, 0x0D, uint8_t((old & 0xF8) | (b >> 1)));
  } else if (chip == "aheadb") {
    WriteIndexed(m, kGc, 0x0F, 0x20);
    WriteIndexed(m, kGc, 0x0D, uint8_t(b | (b << 4)));
  } else if (chip == "oak") {
    WriteIndexed(m, 0x3DE, 0x11, uint8_t((b & 0x0F) | ((b & 0x0F) << 4)));
  } else if (chip == "genoa") {
    WriteIndexed(m, kSeq, 0x06, uint8_t(0x40 | (b << 3) | b));
  } else if (chip == "ncr") {
    WriteIndexed(m, kSeq, 0x18, uint8_t(b));
    WriteIndexed(m, kSeq, 0x19, 0x00);
  } else if (chip == "compaq") {
    WriteIndexed(m, kGc, 0x0F, 0x05);
    WriteIndexed(m, kGc, 0x45, uint8_t(b));
  } else {
    // No register has been touched for an unknown name.
    return false;
  }
  return true;
}

// The step in memory from one SelectBank number to the next. To move by 64 KB takes 16 banks at 4
// KB, 4 at 16 KB, or 1 at 64 KB.
inline uint32_t GranularityKb(const std::string& chip) {
  if (chip == "compaq" || chip == "paradise" || chip == "cirrus") return 4;
  if (chip == "ncr" || chip == "chips") return 16;
  return 64;
}

// Bank 1 takes the low byte of a pattern at B800:0000, bank 0 the high byte; both must read
// back through the same selections, for 1234h and 4321h.
inline bool BankTest(Machine& m, const std::string& chip) {
  Memory& mem = m.memory();
  constexpr uint32_t kAt = 0xB8000;
  bool ok = true;
  for (uint16_t pattern : {uint16_t{0x1234}, uint16_t{0x4321}}) {
    // For 1234h, bank 1 gets 34h and bank 0 then gets 12h. If the switch does nothing, both writes
    // hit the same byte, bank 1 reads back 12h and the test fails; so it does for a name
    // SelectBank does not know.
    SelectBank(m, chip, 1);
    uint8_t saved1 = mem.Read8(kAt);
    mem.Write8(kAt, uint8_t(pattern));
    SelectBank(m, chip, 0);
    uint8_t saved0 = mem.Read8(kAt);
    mem.Write8(kAt, uint8_t(pattern >> 8));
    SelectBank(m, chip, 1);
    bool low = mem.Read8(kAt) == uint8_t(pattern);
    mem.Write8(kAt, saved1);
    SelectBank(m, chip, 0);
    bool high = mem.Read8(kAt) == uint8_t(pattern >> 8);
    mem.Write8(kAt, saved0);
    // A failure does not end the loop early, so both saved bytes are put back in every round.
    ok = ok && low && high;
  }
  SelectBank(m, chip, 0);
  return ok;
}

// One identification probe: whether the card answers, and the memory it reports (0: none).
struct ProbeAnswer {
  bool found = false;
  uint32_t memory_kb = 0;
};

inline ProbeAnswer ProbeAti(Machine& m) {
  Memory& mem = m.memory();
  if (mem.Read8(0xC0040) != '3' || mem.Read8(0xC0041) != '1') return {};
  // The card's ROM says where its extended registers are, so this is read only after the ROM text
  // has matched.
  uint16_t port = mem.Read16(0xC0010);
  uint8_t revision = mem.Read8(0xC0043);
  uint32_t kb = 256;
  // The revision is a character and is compared as one. Below '3' the size comes from BBh; from
  // '3' on it comes from B0h, where the 1024 KB bit counts only from '4' and wins over the 512 KB
  // bit.
  if (revision < '3') {
    if (ReadIndexed(m, port, 0xBB) & 0x20) kb = 512;
  } else {
    uint8_t b0 = ReadIndexed(m, port, 0xB0);
    if (b0 & 0x10) kb = 512;
    if (revision >= '4' && (b0 & 0x08)) kb = 1024;
  }
  return {true, kb};
}
inline ProbeAnswer ProbeEverex(Machine& m) {
  Regs r = CallInt10(m, 0x7000);
  // AL goes in as 0, so a BIOS that ignores the call cannot match.
  if (r.al() != 0x70) return {};
  return {true, (r.ch() & 0xC0) ? 512u : 256u};
}
inline ProbeAnswer ProbeCompaq(Machine& m) {
  Regs r = CallInt10(m, 0xBF03);
  // AX alone proves nothing, since it comes back as it went in; the bit in CL, which was 0 at the
  // call, decides.
  if (r.ax() != 0xBF03 || !(r.cl() & 0x40)) return {};
  return {true, 512};
}
inline ProbeAnswer ProbeNcr(Machine& m) {
  if (!Writable(m, kSeq, 0x05, 0xFF)) return {};
  // Register 10h must refuse writes while 05h holds 0 and take them once it holds 1. A card that
  // is found stays open.
  WriteIndexed(m, kSeq, 0x05, 0x00);
  if (Writable(m, kSeq, 0x10, 0xFF)) return {};
  WriteIndexed(m, kSeq, 0x05, 0x01);
  if (!Writable(m, kSeq, 0x10, 0xFF)) return {};
  return {true, 512};
}
inline ProbeAnswer ProbeTrident(Machine& m, bool& is_8900) {
  uint8_t version = ReadIndexed(m, kSeq, 0x0B) & 0x0F;
  if (version < 2 || version > 6) return {};
  // Version 2 is the older chip with a fixed 512 KB; 3 to 6 report their size in two bits, where 1
  // means 512 KB and 3 means 1024 KB.
  is_8900 = version >= 3;
  if (!is_8900) return {true, 512};
  return {true, ((ReadIndexed(m, kCrtc, 0x1F) & 3u) + 1) * 256};
}
inline ProbeAnswer ProbeVideo7(Machine& m) {
  if (CallInt10(m, 0x6F00).bx() != 0x5637) return {};
  uint8_t ah = CallInt10(m, 0x6F07).ah() & 0x7F;
  return {true, ah > 3 ? 1024u : ah > 1 ? 512u : 256u};
}
inline ProbeAnswer ProbeGenoa(Machine& m) {
  if ((ReadIndexed(m, kCrtc, 0x2E) & 0xFC) || !Writable(m, kCrtc, 0x2E, 0x03)) return {};
  if (ReadIndexed(m, kSeq, 0x07) & 0x88) return {};
  if ((ReadIndexed(m, kSeq, 0x10) & 0x30) != 0x20) return {};
  // The six bits tested in 06h are the two bank fields that SelectBank fills for this chip.
  if (!Writable(m, kGc, 0x0B, 0xFF) || !Writable(m, kSeq, 0x06, 0x3F)) return {};
  if (!Writable(m, kGc, 0x0A, 0xFF)) return {};
  return {true, 512};
}
inline ProbeAnswer ProbeCirrusOld(Machine& m) {
  uint8_t saved = ReadIndexed(m, kCrtc, 0x0C);
  WriteIndexed(m, kCrtc, 0x0C, 0);
  uint8_t id = ReadIndexed(m, kCrtc, 0x1F);
  // The id with its halves swapped must lock the extensions, so that 06h reads 0; the id itself
  // must unlock them, so that it reads 1.
  WriteIndexed(m, kSeq, 0x06, uint8_t((id << 4) | (id >> 4)));
  bool off = ReadIndexed(m, kSeq, 0x06) == 0;
  WriteIndexed(m, kSeq, 0x06, id);
  bool on = ReadIndexed(m, kSeq, 0x06) == 1;
  WriteIndexed(m, kCrtc, 0x0C, saved);
  if (!off || !on) return {};
  return {true, 256};
}
inline ProbeAnswer ProbeParadise(Machine& m) {
  if (ReadIndexed(m, kGc, 0x09) != 0) return {};
  WriteIndexed(m, kGc, 0x0F, 0x05);
  if (!BankTest(m, "paradise")) return {};
  uint8_t v = ReadIndexed(m, kGc, 0x0B);
  // Bit 6 counts only with bit 7 set: 80h gives 512 KB, C0h gives 1024 KB, and 40h stays at 256
  // KB.
  uint32_t kb = 256;
  if (v & 0x80) kb = (v & 0x40) ? 1024 : 512;
  return {true, kb};
}
inline ProbeAnswer ProbeChips(Machine& m) {
  Regs r = CallInt10(m, 0x5F00);
  if (r.al() != 0x5F) return {};
  return {true, r.bh() >= 1 ? 512u : 256u};
}
// The Tseng probe without the input status condition (which holds on every Tseng card and
// decides nothing for the others): 0 no Tseng, 3 an ET3000, 4 an ET4000.
inline ProbeAnswer ProbeTseng(Machine& m, int& which) {
  which = 0;
  // A Tseng card keeps only part of register 33h, so one that takes all eight bits is ruled out
  // before the low four are tried.
  if (Writable(m, kCrtc, 0x33, 0xFF)) return {};
  if (Writable(m, kCrtc, 0x33, 0x0F)) {
    m.ports().Out8(0x3BF, 0x03);
    m.ports().Out8(0x3D8, 0xA0);
    // All eight bits must hold for an ET4000. If they do not, control falls through to the ET3000
    // test, which asks for six.
    if (PortWritable(m, 0x3CD, 0xFF)) {
      which = 4;
      uint8_t config = ReadIndexed(m, kCrtc, 0x37);
      uint32_t kb = 256;
      if ((config & 0x08) && (config & 3) == 2) kb = 512;
      if ((config & 0x08) && (config & 3) == 3) kb = 1024;
      return {true, kb};
    }
  }
  if (!Writable(m, kCrtc, 0x25, 0x1F) || !PortWritable(m, 0x3CD, 0x3F)) return {};
  which = 3;
  // Memory: with attribute 16h bit 4 set, a 512 KB card reads the words back whole.
  m.ports().In8(0x3DA);
  // Reading 3DAh first makes this write an index: 16h, with bit 5 set to keep the display on. The
  // read at 3C1h does not disturb that order, so the next write to 3C0h is data.
  m.ports().Out8(0x3C0, 0x36);
  uint8_t saved = m.ports().In8(0x3C1);
  m.ports().Out8(0x3C0, uint8_t(saved | 0x10));
  static constexpr uint32_t kSegments[4] = {0xA0000, 0xA0000, 0xB0000, 0xB8000};
  // Follows the memory map bits, so that the words are written where the card answers in the
  // current mode.
  uint32_t at = kSegments[(ReadIndexed(m, kGc, 0x06) >> 2) & 3];
  Memory& mem = m.memory();
  mem.Write16(at + 1, 0x9C65);
  mem.Write16(at + 3, 0x9C65);
  // The two writes leave 65h 9Ch 65h 9Ch from at + 1 on, so the word at at + 2 is 659Ch if all
  // bytes were kept.
  bool whole = mem.Read16(at + 2) == 0x659C;
  m.ports().In8(0x3DA);
  m.ports().Out8(0x3C0, 0x36);
  m.ports().Out8(0x3C0, saved);
  return {true, whole ? 512u : 256u};
}
inline ProbeAnswer ProbeAhead(Machine& m, bool& is_b) {
  if (Writable(m, kGc, 0x0F, 0xFF)) return {};
  WriteIndexed(m, kGc, 0x0F, 0x20);
  // The register does not simply echo the 20h just written: its lowest bit tells the two versions
  // apart.
  uint8_t v = ReadIndexed(m, kGc, 0x0F);
  if (v != 0x20 && v != 0x21) return {};
  is_b = v == 0x21;
  return {true, 512};
}
inline ProbeAnswer ProbeCirrus(Machine& m) {
  WriteIndexed(m, kSeq, 0x06, 0x00);
  // Both registers must be closed with 0 in 06h and open with 12h, which is left there for the
  // bank test and the size.
  if (Writable(m, kSeq, 0x09, 0xFF) || Writable(m, kSeq, 0x0A, 0xFF)) return {};
  WriteIndexed(m, kSeq, 0x06, 0x12);
  if (!Writable(m, kSeq, 0x09, 0xFF) || !Writable(m, kSeq, 0x0A, 0xFF)) return {};
  if (!BankTest(m, "cirrus")) return {};
  static constexpr uint32_t kKb[4] = {256, 512, 1024, 2048};
  return {true, kKb[ReadIndexed(m, kSeq, 0x0A) & 3]};
}
inline ProbeAnswer ProbeOak(Machine& m) {
  if (!Writable(m, 0x3DE, 0x11, 0x77)) return {};
  uint8_t id = ReadIndexed(m, 0x3DE, 0x1A);
  if (id != 0x5A && id != 0x7A) return {};
  uint8_t v = ReadIndexed(m, 0x3DE, 0x0D);
  uint32_t kb = 256;
  // The later test wins: 80h gives 512 KB, while 40h and C0h give 1024 KB.
  if (v & 0xC0) kb = 512;
  if (v & 0x40) kb = 1024;
  return {true, kb};
}

// Runs the probes in order and names the chipset found first (Everex boards go on to the
// later probes, as a second chipset may sit on them), with its memory. `trail` lists every
// probe that answered.
struct Detected {
  std::string chipset = "none";
  uint32_t memory_kb = 256;
  std::string trail;
};

inline Detected DetectChipset(Machine& m) {
  Detected d;
  auto hit = [&](const std::string& name, uint32_t kb) {
    d.trail += (d.trail.empty() ? "" : " ") + name;
    // If Everex and then Trident answer, the trail reads "everex trident" but the name and memory
    // are the Trident's. With no later answer, Everex stands.
    if (d.chipset == "none" || d.chipset == "everex") d.chipset = name, d.memory_kb = kb;
  };
  ProbeAnswer a;
  if ((a = ProbeAti(m)).found) {
    hit("ati", a.memory_kb);
    return d;
  }
  if ((a = ProbeEverex(m)).found) hit("everex", a.memory_kb);
  // Shared by the Trident and Ahead probes; it is still false at the second, since the first sets
  // it only when it answers, and that returns.
  bool flag = false;
  int which = 0;
  if ((a = ProbeCompaq(m)).found) return hit("compaq", a.memory_kb), d;
  if ((a = ProbeNcr(m)).found) return hit("ncr", a.memory_kb), d;
  if ((a = ProbeTrident(m, flag)).found)
    return hit(flag ? "trident8900" : "trident", a.memory_kb), d;
  if ((a = ProbeVideo7(m)).found) return hit("video7", a.memory_kb), d;
  if ((a = ProbeGenoa(m)).found) return hit("genoa", a.memory_kb), d;
  if ((a = ProbeCirrusOld(m)).found) return hit("cirrusold", a.memory_kb), d;
  if ((a = ProbeParadise(m)).found) return hit("paradise", a.memory_kb), d;
  if ((a = ProbeChips(m)).found) return hit("chips", a.memory_kb), d;
  if ((a = ProbeTseng(m, which)).found)
    return hit(which == 4 ? "et4000" : "et3000", a.memory_kb), d;
  if ((a = ProbeAhead(m, flag)).found) return hit(flag ? "aheadb" : "aheada", a.memory_kb), d;
  if ((a = ProbeCirrus(m)).found) return hit("cirrus", a.memory_kb), d;
  if ((a = ProbeOak(m)).found) return hit("oak", a.memory_kb), d;
  return d;
}

}  // namespace pc::testing
