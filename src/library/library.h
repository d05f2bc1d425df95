// The open library and the search every loader uses: opening a library (a ".kl" file or a
// program with one appended), its directory kept in a fixed handle, finding members,
// OpenInput with the library first and then the disk with default extensions, the track
// file, and the work of the commands openkl, closekl and resetkl.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "library/file_layer.h"
#include "library/table_memory.h"
#include "pc/far_ptr.h"

namespace pc {
class Machine;
}

namespace kesto {

inline constexpr size_t kFileNameBufferBytes = 128;

class Library {
 public:
  // `buffer` is memory of the interpreter's own (at least kFileNameBufferBytes) lent to one
  // read or write at a time; it must not overlap the file layer's DOS call buffer.
  Library(pc::Machine& machine, FileLayer& files, TableMemory& memory, pc::FarPtr buffer);

  // The library's file number; 0 if the file cannot be opened; -1 if a DOS error is left
  // after opening it or it is not a valid library. Closes any open library first.
  int32_t OpenLibrary(std::string_view name);
  void CloseLibrary();
  // The member's length (0 if none), the library positioned at its first content byte. The
  // name is lower-cased first.
  uint32_t FindMember(std::string_view name);
  // The first member, in directory order, whose name's extension (from its first ".")
  // equals `extension` (e.g. ".txt").
  std::optional<std::string> FirstMemberWithExtension(std::string_view extension);
  // Finds `name` in the library, then on disk, trying each default extension when the name
  // has no "."; makes the found file the current input and gives its size, or 0.
  uint32_t OpenInput(std::string_view name, std::span<const std::string_view> extensions);
  // Closes that file unless it is the library, and zeroes the number.
  void CloseInput(uint16_t& number);

  // openkl: load error 7 on false. The current input becomes the new library.
  bool OpenKl(std::string_view name);
  void CloseKl() { CloseLibrary(); }
  // resetkl: reopens the library the program started with; load error 7 on false.
  bool ResetKl();

  // The track file (option t): every file OpenInput finds is logged to "track.txt".
  bool StartTracking();
  // At the end of a run: "\r\n" and Ctrl-Z, then the file is closed.
  void EndTracking();
  uint16_t track_file() const { return track_file_; }

  uint16_t library_number() const { return library_number_; }
  uint32_t base() const { return base_; }
  uint16_t current_input() const { return current_input_; }
  void set_current_input(uint16_t number) { current_input_ = number; }
  // The name last tried by OpenInput (shown by load errors).
  const std::string& file_name_buffer() const { return file_name_buffer_; }
  void set_file_name_buffer(std::string_view name);
  const std::string& current_library_name() const { return current_library_name_; }
  void set_current_library_name(std::string_view name) { current_library_name_ = name; }
  // The joined directory as it is kept in memory (empty when no library is open).
  std::vector<uint8_t> DirectoryBytes();

 private:
  uint32_t TryLibrary();
  uint32_t TryDisk();
  void WriteTrack(std::string_view text);

  pc::Machine& machine_;
  FileLayer& files_;
  TableMemory& memory_;
  pc::FarPtr buffer_;
  uint16_t library_number_ = 0;
  uint16_t directory_ = 0;  // fixed handle of the joined directory
  uint32_t directory_bytes_ = 0;
  uint32_t base_ = 0;
  uint16_t seed_ = 0;  // the open library's stored seed
  uint16_t current_input_ = 0;
  uint16_t track_file_ = 0;
  std::string file_name_buffer_;
  std::string current_library_name_;
};

}  // namespace kesto
