# Fails when a program holds a fused multiply-add instruction: the build must
# round every product before it is added (-ffp-contract=off). Disassembles the
# whole program, libraries linked into it included, and writes the number of
# fused instructions found to COUNT_FILE.
#
#   cmake -DOBJDUMP=objdump -DPROGRAM=path -DPROCESSOR=x86
#         -DCOUNT_FILE=file -P cmake/CheckNoFusedMultiplyAdd.cmake
cmake_minimum_required(VERSION 3.20)

# The fused mnemonics of each processor family (as cmake/CompilerSettings.cmake
# names it: LORTEST_PROCESSOR_FAMILY), scalar and vector:
#   x86      FMA3 and FMA4, any width: vfmadd231sd, vfnmsubps, vfmaddsubpd, ...
#            (the x87 of 32-bit x86 has none)
#   aarch64  fmadd, fmsub, fnmadd, fnmsub; vector fmla, fmls (and fmlal, ...);
#            SVE fmad, fmsb, fnmla, ...
#   arm      VFPv4 and NEON vfma, vfms, vfnma, vfnms (and vfmal, vfmab, ...),
#            with a condition (vfmaeq.f64) or a type (.f64, .f32); not vmla,
#            vmls, vnmla, vnmls, which round the product before they add it
#            and so give the bits of a multiply and an add
#   powerpc  fmadd, fmsub, fnmadd, fnmsub (single: ...s, record form: ...);
#            VSX xsmaddadp, xvnmsubmsp, xsmaddqp, ... and VMX vmaddfp,
#            vnmsubfp (not the integer maddld, maddhd, vmladduhm)
#   mips     madd, msub, nmadd, nmsub of .s, .d, .ps (whether those round
#            twice depends on the processor), the fused maddf and msubf of
#            MIPS R6, MSA fmadd, fmsub (not the integer madd, maddu, msub,
#            which carry no format)
#   riscv    fmadd, fmsub, fnmadd, fnmsub of .s, .d, .q, .h; vector vfmacc,
#            vfnmsac, vfmadd, vfwmacc, ...
#   s390x    madbr, msdbr, maebr, ... (and the hexadecimal ones); vector
#            vfma, vfms, vfnma, vfnms, wfmadb, ... (not vfmax, the maximum)
if(PROCESSOR STREQUAL "x86")
  set(fused "v?fn?m(add|sub)[a-z0-9]*")
elseif(PROCESSOR STREQUAL "aarch64")
  set(fused "fn?m(add|sub|ad|sb)|fn?ml[as][a-z0-9]*")
elseif(PROCESSOR STREQUAL "arm")
  set(fused "vfn?m[as][a-z]*(\\.[a-z0-9.]+)?")
elseif(PROCESSOR STREQUAL "powerpc")
  set(fused "fn?m(add|sub)s?\\.?|x[sv]n?m(add|sub)[am]?[dsq]po?|vmaddfp|vnmsubfp")
elseif(PROCESSOR STREQUAL "mips")
  set(fused "n?m(add|sub)f?\\.(s|d|ps)|fn?m(add|sub)\\.[wd]")
elseif(PROCESSOR STREQUAL "riscv")
  set(fused "fn?m(add|sub)\\.[sdqh]|vfw?n?m(acc|sac|add|sub)\\.v[vf]")
elseif(PROCESSOR STREQUAL "s390x")
  set(fused "m[as][de]b?r?|[vw]fn?m[as]([sdx]b)?")
else()
  message(FATAL_ERROR "no list of fused multiply-add instructions for ${PROCESSOR}")
endif()

# Functions of the libraries that may hold them, because nothing of the
# program reaches them:
#   powerpc  libgcc's long double arithmetic (__gcc_qadd, __gcc_qmul, ...: the
#            IBM double-double format, whose exact products need fused
#            instructions) and its complex __float128 multiplication and
#            division for POWER9 (__mulkc3_hw, __divkc3_hw). The C library
#            links them for scanf's long double conversion, which its
#            time-zone parser brings in to read integers; the program computes
#            no long double.
set(exempt "^$")
if(PROCESSOR STREQUAL "powerpc")
  set(exempt "^(__gcc_q(add|sub|mul|div)|__(mul|div)kc3_hw)$")
endif()

set(listing "${COUNT_FILE}.dis")
execute_process(
  COMMAND "${OBJDUMP}" -d "${PROGRAM}"
  OUTPUT_FILE "${listing}"
  RESULT_VARIABLE status
  ERROR_VARIABLE errors)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "${OBJDUMP} cannot disassemble ${PROGRAM}: ${errors}")
endif()
# A function: "0000000000401000 <main>:". An instruction, after its address
# and bytes, as GNU objdump writes it:
#   "  4011a0:<tab>c4 e2 f1 b9 c2 <tab>vfmadd231sd %xmm2,%xmm1,%xmm0"
# and as llvm-objdump (a clang build's objdump) does, a blank after the colon:
#   "  4011a0: c4 e2 f1 b9 c2      <tab>vfmadd231sd<tab>%xmm2, %xmm1, %xmm0"
set(function "^[0-9a-f]+ <([^>]+)>:$")
set(instruction "^ *[0-9a-f]+:[ \t][0-9a-f ]*\t(${fused})([ \t]|$)")
file(STRINGS "${listing}" lines REGEX "${function}|${instruction}")
file(REMOVE "${listing}")
set(found "")
set(exempted 0)
set(in "")
foreach(line IN LISTS lines)
  if(line MATCHES "${function}")
    set(in "${CMAKE_MATCH_1}")
  elseif(PROCESSOR STREQUAL "powerpc" AND line MATCHES
                                          ":\t[0-9a-f][0-9a-f] [0-9a-f][0-9a-f] ff ff ")
    # GCC keeps switch tables in the code on POWER: an entry, a small
    # negative offset 0xffffxxxx, reads as fmsub or fnmsub f31,f31,fN,f31.
  elseif(in MATCHES "${exempt}")
    math(EXPR exempted "${exempted} + 1")
  else()
    list(APPEND found "${in}: ${line}")
  endif()
endforeach()
list(LENGTH found count)
file(WRITE "${COUNT_FILE}" "${count}\n")
if(count GREATER 0)
  list(SUBLIST found 0 10 shown)
  list(JOIN shown "\n" shown)
  message(FATAL_ERROR "${PROGRAM} holds ${count} fused multiply-add instructions:\n${shown}")
endif()
message(STATUS "${PROGRAM}: no fused multiply-add instruction "
               "(${exempted} in library functions the program never reaches)")
