// The processor's division throughput at each width the solver paths divide
// at: one double (the scalar path, and the tail lanes of the vector paths),
// four doubles in a 256-bit vector (AVX2) and eight in a 512-bit one
// (AVX-512). Each loop keeps kIndependentDivisions divisions of numerators by
// divisors held in registers, none waiting for another, so that the divider's
// latency is hidden and only the time it takes to accept the next division
// shows. The numerators pass through an empty asm statement on every round,
// so the compiler can neither hoist a division out of the loop nor fold it;
// `objdump -d build/bench/bench/lortest_bench` shows each loop's vdivsd or
// vdivpd with register operands only.
#pragma once

#include <cstdint>

namespace division_throughput {

inline constexpr int kIndependentDivisions = 8; // per round, in flight together

// A width at which a path divides.
struct Width {
  const char* name;                    // "sd", "pd256", "pd512"
  int lanes;                           // doubles per division instruction
  bool (*runsHere)();                  // whether this processor runs it
  void (*divide)(std::int64_t rounds); // rounds * kIndependentDivisions divisions
};

// The three widths, narrowest first.
extern const Width kWidths[3];

// The width of `lanes` doubles, or nullptr.
const Width* widthOf(int lanes);

} // namespace division_throughput
