// The "@" operator and the member operator "->": what a name, a number or a bare "@" after the
// "@" stands for (variable, system variable, environment, library text member; argument slot
// or far text; next data item), and the members of image and animation objects.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kesto {

class Program;
class Values;
class Variables;
class SystemVariables;
class OperandStack;
struct EvalStatus;

// Reads members of loaded objects for "->"; the image and animation modules provide it.
class ObjectMembers {
 public:
  enum class Result { kValue, kNone, kWrongKind, kBadMember };
  virtual ~ObjectMembers() = default;
  // Member `member` (a member table number) of frame `frame` of the animation named `name`,
  // loaded if needed. kWrongKind when the name is no animation.
  virtual Result AnimationMember(std::string_view name, int32_t frame, uint16_t member,
                                 int32_t& value) = 0;
  // Member of the image in slot 0 of the picture or clip buffer named `name` (or numbered, as
  // a clip buffer), loaded if needed. kNone when there is no image.
  virtual Result ImageMember(std::string_view name, uint16_t member, int32_t& value) = 0;
};

class References {
 public:
  // The longest name after "@" (the reduced name is built in an 84-byte buffer).
  static constexpr size_t kMaxReferenceName = 83;
  // The longest far text "@n" copies.
  static constexpr uint32_t kMaxFarText = 50001;

  References(Program& program, Values& values, Variables& variables, SystemVariables& system,
             EvalStatus& status);

  // The "@" operator on the operand in `slot` (0 in the slot for a bare "@"); the result
  // replaces it. False on failure with the pending error set.
  bool ResolveReference(uint16_t slot);
  // The "->" operator: the top operand is the member name, the one below the object (below
  // that the object itself when the one below is an index "[n"). The result replaces the
  // object operand.
  bool MemberOperator(OperandStack& stack);

  // The data pointer that bare "@" reads from: a near address in the script text, 0 = none.
  uint16_t data_position() const { return data_position_; }
  void set_data_position(uint16_t position) { data_position_ = position; }

  void set_object_members(ObjectMembers* members) { members_ = members; }

 private:
  bool Fail(int code);
  bool ReadDataItem(uint16_t slot);
  bool ReadNumbered(uint16_t slot, int32_t n);
  bool ReadName(uint16_t slot, const std::string& name);
  std::optional<std::string> Environment(std::string_view name);
  // A library member or disk file of that name (default extensions .grp, .txt, .hlp, .snd)
  // loaded into a handle bound to a new local named `reduced`; gives a copy of that variable.
  // nullopt when there is no such file; 0 on failure (pending error set).
  std::optional<uint16_t> LoadTextFile(const std::string& name, const std::string& reduced);

  Program& program_;
  Values& values_;
  Variables& variables_;
  SystemVariables& system_;
  EvalStatus& status_;
  ObjectMembers* members_ = nullptr;
  uint16_t data_position_ = 0;
};

}  // namespace kesto
