# Fails when a program holds a fused multiply-add instruction: the build must
# round every product before it is added (-ffp-contract=off). Disassembles the
# whole program, libraries linked into it included, and writes the number of
# fused instructions found to COUNT_FILE.
#
#   cmake -DOBJDUMP=objdump -DPROGRAM=path -DPROCESSOR=x86_64
#         -DCOUNT_FILE=file -P cmake/CheckNoFusedMultiplyAdd.cmake
cmake_minimum_required(VERSION 3.20)

# The fused mnemonics of each processor, scalar and vector:
#   x86_64   FMA3 and FMA4, any width: vfmadd231sd, vfnmsubps, vfmaddsubpd, ...
#   aarch64  fmadd, fmsub, fnmadd, fnmsub; vector fmla, fmls (and fmlal, ...);
#            SVE fmad, fmsb, fnmla, ...
#   s390x    madbr, msdbr, maebr, ... (and the hexadecimal ones); vector
#            vfma, vfms, vfnma, vfnms, wfmadb, ... (not vfmax, the maximum)
if(PROCESSOR MATCHES "x86_64|AMD64|amd64")
  set(fused "v?fn?m(add|sub)[a-z0-9]*")
elseif(PROCESSOR MATCHES "aarch64|arm64")
  set(fused "fn?m(add|sub|ad|sb)|fn?ml[as][a-z0-9]*")
elseif(PROCESSOR MATCHES "s390")
  set(fused "m[as][de]b?r?|[vw]fn?m[as]([sdx]b)?")
else()
  message(FATAL_ERROR "no list of fused multiply-add instructions for ${PROCESSOR}")
endif()

set(listing "${COUNT_FILE}.dis")
execute_process(COMMAND "${OBJDUMP}" -d --no-show-raw-insn "${PROGRAM}"
  OUTPUT_FILE "${listing}" RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "${OBJDUMP} cannot disassemble ${PROGRAM}: ${errors}")
endif()
# An instruction line: "  4011a0:<tab>vfmadd231sd %xmm2,%xmm1,%xmm0".
file(STRINGS "${listing}" found REGEX "^ *[0-9a-f]+:[ \t]+(${fused})([ \t]|$)")
file(REMOVE "${listing}")
list(LENGTH found count)
file(WRITE "${COUNT_FILE}" "${count}\n")
if(count GREATER 0)
  list(SUBLIST found 0 10 shown)
  list(JOIN shown "\n" shown)
  message(FATAL_ERROR "${PROGRAM} holds ${count} fused multiply-add instructions:\n${shown}")
endif()
message(STATUS "${PROGRAM}: no fused multiply-add instruction")
