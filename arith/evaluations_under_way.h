// Evaluations under way on an evaluator object. A host callback may change the object that calls
// it (a new equation, callback or data) or start another evaluation on it. While any evaluation
// runs, what the object lets go of is kept here instead of freed, so the running evaluations
// finish with what they started with, without copying or counting references on every read.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace pendrel::arith {

class EvaluationsUnderWay {
 public:
  // Held for the length of one evaluation; the last to end frees what was kept.
  class Running {
   public:
    explicit Running(EvaluationsUnderWay& under) : under_(under) { ++under_.count_; }
    ~Running() {
      if (--under_.count_ == 0) under_.kept_.clear();
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

   private:
    EvaluationsUnderWay& under_;
  };

  bool any() const { return count_ != 0; }
  // Takes `thing` (code, a callback, data the object is replacing) until the evaluations end.
  template <class T>
  void keep(T&& thing) {
    kept_.push_back(std::make_shared<std::decay_t<T>>(std::forward<T>(thing)));
  }

 private:
  int count_ = 0;
  std::vector<std::shared_ptr<void>> kept_;
};

}  // namespace pendrel::arith
