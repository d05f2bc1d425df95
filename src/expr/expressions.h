// The expressions module as the program holds it: values, the evaluator, variables, system
// variables and set keywords, made together because they refer to each other.
#pragma once

#include "expr/evaluator.h"
#include "expr/references.h"
#include "expr/set_keywords.h"
#include "expr/settings.h"
#include "expr/system_variables.h"
#include "expr/values.h"
#include "expr/variables.h"

namespace kesto {

class Program;
class DataSegment;
class NearHeap;
class ScriptEngine;

class Expressions {
 public:
  Expressions(Program& program, DataSegment& ds, NearHeap& heap)
      : values_(ds, heap),
        variables_(values_),
        system_(program, values_, settings_),
        set_keywords_(program, values_, settings_),
        references_(program, values_, variables_, system_, status_),
        evaluator_(program, values_, status_, references_) {}
  Expressions(const Expressions&) = delete;
  Expressions& operator=(const Expressions&) = delete;

  // Registers the per-run reset and clean-up of the settings kept here, the data pointer and
  // the variables with the script engine.
  void AttachRunHooks(ScriptEngine& engine);

  Values& values() { return values_; }
  Evaluator& evaluator() { return evaluator_; }
  Variables& variables() { return variables_; }
  References& references() { return references_; }
  SystemVariables& system_variables() { return system_; }
  SetKeywords& set_keywords() { return set_keywords_; }
  ScriptSettings& settings() { return settings_; }
  EvalStatus& status() { return status_; }

 private:
  ScriptSettings settings_;
  EvalStatus status_;
  Values values_;
  Variables variables_;
  SystemVariables system_;
  SetKeywords set_keywords_;
  References references_;
  Evaluator evaluator_;
};

}  // namespace kesto
