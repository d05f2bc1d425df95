// The file functions the memory manager reads through: seeking and reading an open file by
// its file number (reads undo a library's scrambling) and its user count. The file layer
// implements them; the RODisk store and HandleMap use them.
#pragma once

#include <cstdint>

#include "pc/far_ptr.h"

namespace kesto {

class FileFunctions {
 public:
  virtual ~FileFunctions() = default;
  // Moves the file position; origin 0 start, 1 current, 2 end. Gives the new position, -1
  // on error.
  virtual int32_t FileSeek(uint16_t file, int32_t offset, uint16_t origin) = 0;
  // Reads up to `count` bytes to `buffer`; gives the bytes read, 0xFFFF on error.
  virtual uint16_t FileRead(uint16_t file, pc::FarPtr buffer, uint16_t count) = 0;
  virtual void FileAddUser(uint16_t file) = 0;
  // Drops a user; the last user of a file whose close was requested closes it.
  virtual void FileDropUser(uint16_t file) = 0;
};

}  // namespace kesto
