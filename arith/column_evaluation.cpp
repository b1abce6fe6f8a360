#include "arith/column_evaluation.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

#include "arith/engine.h"
#include "arith/native_code.h"
#include "arith/opcodes.h"
#include "base/errors.h"

namespace pendrel::arith {

namespace {

// The equation compiled with its names bound to columns (check data: the column's place).
struct BoundCode {
  CompiledCode compiled;
  FastCode fast;
  std::shared_ptr<const NativeCode> native;
};

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// The offset of each instruction's successor: operands follow their opcode.
std::size_t operandBytes(Op op) {
  switch (op) {
    case Op::PushInteger: return 4;
    case Op::PushDouble: return 8;
    case Op::UserCall: return 6;
    default: return 0;
  }
}

bool drawsRandomNumbers(const std::string& code) {
  for (std::size_t i = 0; i < code.size(); i += 1 + operandBytes(static_cast<Op>(code[i]))) {
    const auto op = static_cast<Op>(code[i]);
    if (op == Op::Random || op == Op::Dice) return true;
  }
  return false;
}

BoundCode bind(const std::string& equation, const NumberSettings& settings, const ColumnRequest& request) {
  // A column named like a constant or function would never be read ("e" is Euler's number).
  std::vector<std::string> words;
  for (const std::string& n : request.names)
    if (isLanguageWord(n)) words.push_back(n);
  if (!words.empty())
    throw Error("Columns cannot be named as the equation's own constants and functions: " + joined(words));
  std::vector<std::string> missing, called;
  const CheckName check = [&](const std::string& name, int16_t count, int32_t& checkData) {
    const auto given = std::find(request.names.begin(), request.names.end(), name);
    if (count == 0 && given != request.names.end()) {
      checkData = static_cast<int32_t>(given - request.names.begin());
      return true;
    }
    // Taken for now, so that one call names every name that is missing; the code is refused below.
    auto& list = count == 0 ? missing : called;
    if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
    checkData = -1;
    return true;
  };
  BoundCode bound;
  compileExpression(equation, settings, check, bound.compiled);
  if (!missing.empty()) throw Error("No column given for " + joined(missing));
  if (!called.empty()) throw Error("Columns give values, not functions: " + joined(called) + " called with arguments");
  if (drawsRandomNumbers(bound.compiled.code))
    throw Error("Random draws (# and the dice operator) are not evaluated over columns: rows would depend on their order");
  bound.fast = translate(bound.compiled.code);
  bound.fast.nativeAllowed = false;  // runs on several threads: nothing in it may change
  if (request.rows >= request.nativeFromRows) bound.native = makeNative(bound.fast, ValueSource::Column);
  return bound;
}

std::exception_ptr withRow(const Error& e, std::ptrdiff_t row) {
  const std::string message = std::string(e.what()) + "\rRow: " + std::to_string(row);
  if (const auto* com = dynamic_cast<const ComError*>(&e))
    return std::make_exception_ptr(ComError(com->status(), message, com->source(), com->helpFile(), e.helpContext()));
  return std::make_exception_ptr(Error(message, e.helpContext()));
}

// A share of the rows, run on one thread.
class RowRun {
 public:
  RowRun(const BoundCode& code, const ColumnRequest& request, std::atomic<std::ptrdiff_t>& firstFailure)
      : code_(code), request_(request), firstFailure_(firstFailure) {}

  // Rows [first, last): stops at the first failing row unless failures give NaN, and early when
  // another share has already failed at a row before `first`.
  void run(std::ptrdiff_t first, std::ptrdiff_t last) {
    ColumnHost host(request_.columns);
    const Callbacks callbacks{&host, nullptr, nullptr, 0};
    NativeFrame frame;
    frame.callbacks = &callbacks;
    frame.columns = request_.columns;
    double* const results = request_.results;
    const NativeCode* native = code_.native.get();
    frame.out = results;
    frame.rowEnd = last;
    for (std::ptrdiff_t row = first; row < last; ++row) {
      if (native) {  // runs rows until one hands over
        frame.row = row;
        if (native->run(frame)) return;
        row = frame.row;
      }
      host.row = row;
      try {
        results[row] = native ? evaluateAfterNative(frame, code_.compiled.code, callbacks)
                              : evaluate(code_.fast, code_.compiled.code, callbacks);
      } catch (const Error& e) {
        if (failedRow < 0) failedRow = row;
        if (request_.nanForFailures) {
          results[row] = std::numeric_limits<double>::quiet_NaN();
          continue;
        }
        failure = withRow(e, row);
        lowerFirstFailure(row);
        return;
      } catch (...) {
        // Not a row's failure (out of memory, say): it must not leave a helper thread, where it
        // would end the host's process, and the rows after it are not computed.
        fatal = std::current_exception();
        lowerFirstFailure(row);
        return;
      }
      if (firstFailure_.load(std::memory_order_relaxed) < first) return;
    }
  }

  std::ptrdiff_t failedRow = -1;
  std::exception_ptr failure;
  std::exception_ptr fatal;  // a failure that is no row's: no result of the call stands

 private:
  void lowerFirstFailure(std::ptrdiff_t row) {
    std::ptrdiff_t seen = firstFailure_.load();
    while (row < seen && !firstFailure_.compare_exchange_weak(seen, row)) {
    }
  }
  const BoundCode& code_;
  const ColumnRequest& request_;
  std::atomic<std::ptrdiff_t>& firstFailure_;
};

// Fewer rows than this a thread does not pay for.
constexpr std::size_t kRowsPerThread = 4096;

}  // namespace

ColumnOutcome evaluateColumns(const std::string& equation, const NumberSettings& settings, const ColumnRequest& request) {
  const BoundCode code = bind(equation, settings, request);
  ColumnOutcome outcome;
  const auto rows = static_cast<std::ptrdiff_t>(request.rows);
  if (rows == 0) return outcome;
  // A code without names has one value (or one error) for every row.
  if (code.fast.pure) {
    try {
      const double value = evaluate(code.fast, code.compiled.code, Callbacks{});
      std::fill(request.results, request.results + rows, value);
    } catch (const Error& e) {
      outcome.failedRow = 0;
      if (!request.nanForFailures) {
        outcome.failure = withRow(e, 0);
        return outcome;
      }
      std::fill(request.results, request.results + rows, std::numeric_limits<double>::quiet_NaN());
    }
    return outcome;
  }
  std::atomic<std::ptrdiff_t> firstFailure{rows};
  const std::size_t threads =
      std::clamp<std::size_t>(std::min<std::size_t>(request.threads, request.rows / kRowsPerThread), 1, 64);
  std::vector<RowRun> runs(threads, RowRun(code, request, firstFailure));
  {
    std::vector<std::jthread> helpers;
    const auto share = [&](std::size_t i) { return static_cast<std::ptrdiff_t>(request.rows * i / threads); };
    for (std::size_t i = 1; i < threads; ++i) helpers.emplace_back([&, i] { runs[i].run(share(i), share(i + 1)); });
    runs[0].run(0, share(1));
  }  // joined
  for (const RowRun& r : runs)
    if (r.fatal) {
      outcome.failure = r.fatal;
      return outcome;
    }
  for (const RowRun& r : runs) {  // in row order: the first share that failed has the first failing row
    if (r.failedRow < 0) continue;
    outcome.failedRow = r.failedRow;
    outcome.failure = r.failure;
    break;
  }
  return outcome;
}

}  // namespace pendrel::arith
