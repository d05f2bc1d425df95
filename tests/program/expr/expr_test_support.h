// A program with its data segment and near heap in place, for evaluating words without running
// a script. Reported errors are caught instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "expr/expressions.h"
#include "memory/data_segment.h"
#include "memory/near_heap.h"
#include "pc/machine.h"
#include "script/script_errors.h"
#include "startup/program.h"

namespace kesto::testing {

class ExprFixture : public ::testing::Test {
 protected:
  static constexpr uint16_t kDataSegment = 0x2000;

  ExprFixture() : program_(machine_, BuildSettings{}) {
    program_.data().Place(kDataSegment, 0x10000);
    program_.heap().Reset();
    program_.errors().BeginDosRun();
  }

  struct Result {
    uint16_t value = 0;  // 0 after an error
    int error = 0;       // the code reported
    size_t consumed = 0;
  };

  // Evaluates one word of `text` (placed in the data segment with its NUL).
  Result Evaluate(std::string_view text) {
    const uint16_t block = values().MakeText(text);
    uint16_t cursor = block;
    Result r;
    r.value = expr().evaluator().EvaluateExpression(cursor);
    r.consumed = cursor - block;
    r.error = TakeError();
    values().Free(block);
    return r;
  }

  int TakeError() {
    const int code = program_.errors().EndDosRun();
    program_.errors().BeginDosRun();
    if (code != 0) program_.set_stop_flag(kStopNone);  // the report stopped the script
    return code;
  }

  Values& values() { return program_.expr().values(); }
  Expressions& expr() { return program_.expr(); }

  pc::Machine machine_;
  Program program_;
};

}  // namespace kesto::testing
