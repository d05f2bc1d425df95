// Resolving "@" references and "->" members.
#include "expr/references.h"

#include <array>

#include "expr/char_class.h"
#include "expr/evaluator.h"
#include "expr/find_keyword.h"
#include "expr/keyword_tables.h"
#include "expr/number_text.h"
#include "expr/operand_stack.h"
#include "expr/scan_token.h"
#include "expr/system_variables.h"
#include "expr/values.h"
#include "expr/variables.h"
#include "memory/data_segment.h"
#include "memory/near_heap.h"
#include "pc/machine.h"
#include "script/script_engine.h"
#include "startup/program.h"
#include "startup/startup.h"

namespace kesto {
namespace {

constexpr int kMemoryError = 21;
constexpr int kIllegalArgument = 22;
constexpr int kNoData = 23;
constexpr int kUndefined = 24;
constexpr int kMismatchedObject = 25;
constexpr uint16_t kAnimationKind = 34;
constexpr int kArgumentSlots = 33;

}  // namespace

References::References(Program& program, Values& values, Variables& variables,
                       SystemVariables& system, EvalStatus& status)
    : program_(program), values_(values), variables_(variables), system_(system), status_(status) {}

// Records the code without reporting it; the constant false lets callers fail and return in one
// statement.
bool References::Fail(int code) {
  status_.pending_error = code;
  return false;
}

// Sorts the operand into three cases: 0 reads the next data item, a number or a text starting with
// a digit goes to ReadNumbered, and other text goes to ReadName.
bool References::ResolveReference(uint16_t slot) {
  const uint16_t operand = values_.Get(slot);
  // While skipping, nothing is looked up and the data pointer stays put; a Long 1 stands in as the
  // operand.
  if (status_.skip) {
    const uint16_t one = values_.MakeLong(1);
    if (one == 0) return Fail(kMemoryError);
    values_.Release(slot);
    values_.Set(slot, one);
    return true;
  }
  if (operand == 0) return ReadDataItem(slot);
  const std::string_view text = values_.TextView(operand);
  if (!values_.IsText(operand) || (!text.empty() && IsAsciiDigit(static_cast<uint8_t>(text[0])))) {
    return ReadNumbered(slot, values_.ValueToNumber(operand));
  }
  std::string name(text);
  // Lowered here because Environment lowers just the entry's side of its comparison.
  for (char& c : name) c = static_cast<char>(LowerAscii(static_cast<uint8_t>(c)));
  return ReadName(slot, name);
}

// The slot holds 0 on entry, so there is no old value to release before the item is stored.
bool References::ReadDataItem(uint16_t slot) {
  if (data_position_ == 0) return Fail(kNoData);
  const DataSegment& ds = values_.ds();
  uint16_t p = data_position_;
  // The data runs on over line ends up to the end of the script text.
  while (ds.Read8(p) != 0 && !IsNameChar(ds.Read8(p), true)) ++p;
  // At the end of the script text no token is found and the item becomes an empty text, not an
  // error. The true argument keeps the minus of an item such as -5.
  std::optional<std::string> token = ScanToken(ds, p, true);
  // The cursor now stands just past the token, where the next bare "@" resumes.
  data_position_ = p;
  const uint16_t item = values_.MakeText(token ? *token : std::string());
  if (item == 0) return Fail(kMemoryError);
  values_.Set(slot, item);
  return true;
}

bool References::ReadNumbered(uint16_t slot, int32_t n) {
  uint16_t result = 0;
  // Numbers 0 to 255 are argument slots; anything else, negative numbers included, is a far
  // address. 0xB8000000 is negative as an int32_t yet still means segment 0xB800, offset 0.
  if (n >= 0 && n <= 255) {
    // Slots past the 33 of the list read as the empty text.
    const uint16_t list = program_.engine().argument_list();
    // Slots are two bytes wide, so n = 3 reads at list + 6.
    const uint16_t held =
        (list != 0 && n < kArgumentSlots) ? values_.Get(static_cast<uint16_t>(list + 2 * n)) : 0;
    // The slot gets a copy because Pop releases what an operand slot holds, and the argument list
    // must keep its own value.
    result = held != 0 ? values_.Copy(held) : values_.MakeText("");
  } else {
    // A far address (segment in the high 16 bits) of a NUL-ended text, cut at 50,001.
    const uint32_t address = static_cast<uint32_t>(n);
    const pc::FarPtr at = pc::FarPtr::FromPacked(address);
    const std::string text = program_.machine().memory().ReadString(at.Linear(), kMaxFarText);
    // Keeps 128 bytes of the near heap spare and counts the closing NUL: with 1000 bytes free, the
    // longest text accepted is 871. Signed arithmetic lets room go negative, which refuses even an
    // empty text.
    const int32_t room = int32_t{values_.heap().NearFreeBytes()} - 128;
    if (static_cast<int32_t>(text.size()) + 1 > room) return Fail(kMemoryError);
    result = values_.MakeText(text);
  }
  if (result == 0) return Fail(kMemoryError);
  // Released once the result exists, so a failure above leaves the operand in its slot.
  values_.Release(slot);
  values_.Set(slot, result);
  return true;
}

// The first match wins: variable, system variable, environment, then file. A variable therefore
// hides an environment entry with the same reduced name. System variables and files are looked up
// by the full name.
bool References::ReadName(uint16_t slot, const std::string& name) {
  if (name.empty() || !IsNameChar(static_cast<uint8_t>(name[0]))) return Fail(kIllegalArgument);
  if (name.size() > kMaxReferenceName) return Fail(kIllegalArgument);
  const std::string reduced = BaseName(name);
  uint16_t result = 0;
  if (const uint16_t field = variables_.FindVariable(reduced); field != 0) {
    const uint16_t value = values_.Get(field);
    // A variable that exists without a value reads as empty text instead of failing as undefined.
    result = value != 0 ? values_.Copy(value) : values_.MakeText("");
  } else if (std::optional<uint16_t> system = system_.FindSystemVariable(name)) {
    result = *system;
  } else if (std::optional<std::string> env = Environment(reduced)) {
    result = values_.MakeText(*env);
  } else if (std::optional<uint16_t> file = LoadTextFile(name, reduced)) {
    // LoadTextFile has already set the pending error, so it is not overwritten here.
    if (*file == 0) return false;
    result = *file;
  } else {
    return Fail(kUndefined);
  }
  if (result == 0) return Fail(kMemoryError);
  values_.Release(slot);
  values_.Set(slot, result);
  return true;
}

// Expects a lowered name, and lowers the value it returns as well.
std::optional<std::string> References::Environment(std::string_view name) {
  pc::Memory& memory = program_.machine().memory();
  const uint16_t psp = program_.startup().psp();
  if (psp == 0) return std::nullopt;
  // Offset 0x2C of the DOS program segment prefix holds the segment of the environment block.
  const uint16_t env = memory.Read16(pc::FarPtr{psp, 0x2C});
  if (env == 0) return std::nullopt;
  uint32_t at = uint32_t{env} << 4;
  const uint32_t end = at + 0x8000;  // an environment is at most 32 KB
  // The entries are NUL-ended strings in a row, and an empty one closes the block.
  while (at < end && memory.Read8(at) != 0) {
    const std::string entry = memory.ReadString(at, end - at);
    // Moves on before the checks below, so that each continue reaches the next entry. "A=B"
    // advances by 4, its NUL included.
    at += static_cast<uint32_t>(entry.size()) + 1;
    const size_t equals = entry.find('=');
    if (equals == std::string::npos) continue;
    // Blanks between the name and "=" are allowed; letters match without regard to case.
    size_t name_end = equals;
    while (name_end > 0 && entry[name_end - 1] == ' ') --name_end;
    if (name_end != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name_end && same; ++i) {
      same = LowerAscii(static_cast<uint8_t>(entry[i])) == static_cast<uint8_t>(name[i]);
    }
    if (!same) continue;
    std::string value = entry.substr(equals + 1);
    for (char& c : value) c = static_cast<char>(LowerAscii(static_cast<uint8_t>(c)));
    return value;
  }
  return std::nullopt;
}

// For object[2]->member the stack holds, from the bottom, the object, "[2" and the member name.
// The upper ones are popped along the way, and the result takes over the object's slot.
bool References::MemberOperator(OperandStack& stack) {
  if (!values_.ValueToText(stack.Top())) return Fail(kMemoryError);
  // The member number must be found before Pop frees the text it is read from.
  const uint16_t member = FindKeyword(values_.TextView(values_.Get(stack.Top())), kMemberNames);
  if (member == 0) return Fail(kIllegalArgument);
  stack.Pop();
  if (!values_.ValueToText(stack.Top())) return Fail(kMemoryError);
  std::string object(values_.TextView(values_.Get(stack.Top())));
  int32_t frame = 0;
  bool animation = false;
  if (!object.empty() && object[0] == '[') {
    // object[f]->member: the index names a frame of an animation.
    frame = TextToNumber(std::string_view(object).substr(1));
    // The member name is already popped, so two operands must remain: the index and the object
    // beneath it.
    if (stack.size() < 2) return Fail(kIllegalArgument);
    stack.Pop();
    if (!values_.ValueToText(stack.Top())) return Fail(kMemoryError);
    object = std::string(values_.TextView(values_.Get(stack.Top())));
    animation = true;
  } else if (const uint16_t field = variables_.FindVariable(object); field != 0) {
    const uint16_t held = values_.Get(field);
    // An empty or borrowed variable is not asked for its kind and is treated as an image name.
    animation = held != 0 && held != kNearBorrowed && values_.Kind(held) == kAnimationKind;
  }
  int32_t number = 0;
  if (animation) {
    const bool animation_member = member == kMemberFrames || member == kMemberXsize ||
                                  member == kMemberYsize || member == kMemberXoff ||
                                  member == kMemberYoff;
    const ObjectMembers::Result r = members_
                                        ? members_->AnimationMember(object, frame, member, number)
                                        : ObjectMembers::Result::kWrongKind;
    // A name that is no animation is reported directly, and the operator still yields 0. Without a
    // members provider, every animation request takes this path.
    if (r == ObjectMembers::Result::kWrongKind) {
      program_.ReportScriptError(kMismatchedObject);
      number = 0;
    } else if (r == ObjectMembers::Result::kBadMember || !animation_member) {
      return Fail(kIllegalArgument);
    }
  } else {
    const ObjectMembers::Result r =
        members_ ? members_->ImageMember(object, member, number) : ObjectMembers::Result::kNone;
    // A missing image quietly gives 0, whichever member was asked for; the frames member is
    // refused just when an image was found.
    if (r == ObjectMembers::Result::kNone || r == ObjectMembers::Result::kWrongKind) {
      number = 0;
    } else if (r == ObjectMembers::Result::kBadMember || member == kMemberFrames) {
      return Fail(kIllegalArgument);
    }
  }
  // These four members keep all 32 bits. The others are cut to a signed 16-bit value, so 40000
  // would become -25536.
  const bool long_member = member == kMemberAdr || member == kMemberHead || member == kMemberLen ||
                           member == kMemberPalette;
  const uint16_t result =
      long_member ? values_.MakeLong(number) : values_.MakeShort(static_cast<int16_t>(number));
  if (result == 0) return Fail(kMemoryError);
  values_.Release(stack.Top());
  values_.Set(stack.Top(), result);
  return true;
}

}  // namespace kesto
