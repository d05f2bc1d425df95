// The script's variables: one near byte block holding name/value records, globals first, then
// the locals of the subroutine frames (scoping is dynamic: a subroutine sees its callers'
// locals).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kesto {

class Values;

// Keeps what follows the last ":" and the last backslash, cuts at the last "." and lowers
// A to Z: a\b.c is b.
std::string BaseName(std::string_view text);

class Variables {
 public:
  // The record length byte holds the name length + 4.
  static constexpr size_t kMaxNameLength = 251;

  explicit Variables(Values& values) : values_(values) {}

  // Address of the value field of the newest variable of that name, searching the locals from
  // the newest to the oldest, then the globals; 0 when there is none.
  uint16_t FindVariable(std::string_view name) const;
  // Appends a record (no value) at the end of the local region; gives its value field, or 0
  // when the name is empty or longer than 251 bytes or the table cannot grow.
  uint16_t NewLocal(std::string_view name);
  // Inserts a record at the end of the global region, moving the locals up.
  uint16_t NewGlobal(std::string_view name);
  // The global command's rule for one pair: the global of that name takes the value (made if
  // needed; a local of that name does not count). The variable owns the value. False (value
  // freed) when the table cannot grow.
  bool SetGlobal(std::string_view name, uint16_t value);
  // The local command's rule: a variable of the current frame takes it, or a new local.
  bool SetLocal(std::string_view name, uint16_t value);

  bool InGlobalRegion(uint16_t field) const;
  bool InCurrentFrame(uint16_t field) const;

  // Subroutine frames: BeginFrame gives the local size to hand back to EndFrame, which drops
  // every local made since and makes `enclosing_frame_start` the frame start again.
  uint16_t BeginFrame();
  void EndFrame(uint16_t saved_local_size, uint16_t enclosing_frame_start);
  // Frees the values of every record past the current regions and shrinks the table.
  void DropLocals();
  // Frees every variable, globals included.
  void ResetVariables();
  // Trims the table block to its exact size (before a script is loaded).
  void Trim();

  uint16_t table() const { return table_; }
  uint16_t global_size() const { return global_size_; }
  uint16_t local_size() const { return local_size_; }
  uint16_t frame_start() const { return frame_start_; }

  // Called with each value DropLocals is about to free (drawing redirected into an image
  // ends before the image goes).
  void set_before_free(std::function<void(uint16_t value)> hook) { before_free_ = std::move(hook); }

 private:
  struct Found {
    uint16_t record = 0;  // offset of the record from the table start
    uint16_t field = 0;   // near address of its value field
  };
  Found Locate(std::string_view name) const;
  uint16_t Insert(uint16_t at_offset, std::string_view name);

  Values& values_;
  uint16_t table_ = 0;
  uint16_t global_size_ = 0;
  uint16_t local_size_ = 0;
  uint16_t frame_start_ = 0;
  std::function<void(uint16_t)> before_free_;
};

}  // namespace kesto
