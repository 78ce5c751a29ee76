// Brackets a bulk operation of the edit grid without validation; restores the previous
// state, so they nest.
#pragma once

class TNoValidate {
 public:
  explicit TNoValidate(bool& flag) : FFlag(flag), FOld(flag) { flag = true; }
  ~TNoValidate() { FFlag = FOld; }

 private:
  bool& FFlag;
  bool FOld;
};
