// TKuraJoinOptions: the join options at the end of a SELECT, UPDATE or
// DELETE.
//
//   | option            | effect here                                       |
//   |-------------------|---------------------------------------------------|
//   | NOJOINOPTIMIZE    | the optimizer may not reorder the joins (it keeps |
//   |                   | the written order either way; the plan says which)|
//   | JOINOPTIMIZECOSTS | the optimizer is to weigh I/O costs (plan text)   |
//   | NOWHEREJOINS      | no equality of WHERE becomes a comma join's key   |
#pragma once

namespace kura {

struct TKuraJoinOptions {
  bool NoJoinOptimize = false;
  bool JoinOptimizeCosts = false;
  bool NoWhereJoins = false;
};

}  // namespace kura
