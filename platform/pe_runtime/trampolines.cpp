#include "platform/pe_runtime/trampolines.h"

// The device-access trampoline drops the access record with an immediate.
static_assert(host::pe_runtime::kTrapFrameBytes == 48);

// Entered with the stack pointer at the access record; the resume address lies just
// above it. Saves everything the image may hold in registers, serves the access on
// an aligned stack, restores (with a load's value in place) and returns after the
// instruction. LEA moves the stack pointer where ADD would change the flags.
asm(R"(
  .text
  .globl host_trap_trampoline
  .type host_trap_trampoline, @function
host_trap_trampoline:
  pushfq
  push %r15
  push %r14
  push %r13
  push %r12
  push %r11
  push %r10
  push %r9
  push %r8
  push %rdi
  push %rsi
  push %rbp
  push %rsp
  push %rbx
  push %rdx
  push %rcx
  push %rax
  sub $256, %rsp
  movdqu %xmm0, 0(%rsp)
  movdqu %xmm1, 16(%rsp)
  movdqu %xmm2, 32(%rsp)
  movdqu %xmm3, 48(%rsp)
  movdqu %xmm4, 64(%rsp)
  movdqu %xmm5, 80(%rsp)
  movdqu %xmm6, 96(%rsp)
  movdqu %xmm7, 112(%rsp)
  movdqu %xmm8, 128(%rsp)
  movdqu %xmm9, 144(%rsp)
  movdqu %xmm10, 160(%rsp)
  movdqu %xmm11, 176(%rsp)
  movdqu %xmm12, 192(%rsp)
  movdqu %xmm13, 208(%rsp)
  movdqu %xmm14, 224(%rsp)
  movdqu %xmm15, 240(%rsp)
  mov %rsp, %rdi
  lea 392(%rsp), %rsi
  mov %rsp, %rbx
  and $-16, %rsp
  cld
  call host_trap_serve@PLT
  mov %rbx, %rsp
  movdqu 0(%rsp), %xmm0
  movdqu 16(%rsp), %xmm1
  movdqu 32(%rsp), %xmm2
  movdqu 48(%rsp), %xmm3
  movdqu 64(%rsp), %xmm4
  movdqu 80(%rsp), %xmm5
  movdqu 96(%rsp), %xmm6
  movdqu 112(%rsp), %xmm7
  movdqu 128(%rsp), %xmm8
  movdqu 144(%rsp), %xmm9
  movdqu 160(%rsp), %xmm10
  movdqu 176(%rsp), %xmm11
  movdqu 192(%rsp), %xmm12
  movdqu 208(%rsp), %xmm13
  movdqu 224(%rsp), %xmm14
  movdqu 240(%rsp), %xmm15
  lea 256(%rsp), %rsp
  pop %rax
  pop %rcx
  pop %rdx
  pop %rbx
  lea 8(%rsp), %rsp
  pop %rbp
  pop %rsi
  pop %rdi
  pop %r8
  pop %r9
  pop %r10
  pop %r11
  pop %r12
  pop %r13
  pop %r14
  pop %r15
  popfq
  lea 48(%rsp), %rsp
  ret
  .size host_trap_trampoline, .-host_trap_trampoline
)");

// The gate preserves the return value and what a Microsoft x64 callee must keep
// (rdi, rsi, xmm6..xmm15), which the host routine it calls may change.
asm(R"(
  .text
  .globl host_image_return_gate
  .type host_image_return_gate, @function
host_image_return_gate:
  sub $8, %rsp
  push %rax
  push %rdx
  push %rdi
  push %rsi
  sub $184, %rsp
  movdqu %xmm0, 0(%rsp)
  movdqu %xmm6, 16(%rsp)
  movdqu %xmm7, 32(%rsp)
  movdqu %xmm8, 48(%rsp)
  movdqu %xmm9, 64(%rsp)
  movdqu %xmm10, 80(%rsp)
  movdqu %xmm11, 96(%rsp)
  movdqu %xmm12, 112(%rsp)
  movdqu %xmm13, 128(%rsp)
  movdqu %xmm14, 144(%rsp)
  movdqu %xmm15, 160(%rsp)
  call host_image_leave@PLT
  mov %rax, 216(%rsp)
  movdqu 0(%rsp), %xmm0
  movdqu 16(%rsp), %xmm6
  movdqu 32(%rsp), %xmm7
  movdqu 48(%rsp), %xmm8
  movdqu 64(%rsp), %xmm9
  movdqu 80(%rsp), %xmm10
  movdqu 96(%rsp), %xmm11
  movdqu 112(%rsp), %xmm12
  movdqu 128(%rsp), %xmm13
  movdqu 144(%rsp), %xmm14
  movdqu 160(%rsp), %xmm15
  add $184, %rsp
  pop %rsi
  pop %rdi
  pop %rdx
  pop %rax
  ret
  .size host_image_return_gate, .-host_image_return_gate

  .globl host_image_escape
  .type host_image_escape, @function
host_image_escape:
  mov 224(%rdi), %rsp
  mov 232(%rdi), %rax
  mov %rax, (%rsp)
  movdqu 64(%rdi), %xmm6
  movdqu 80(%rdi), %xmm7
  movdqu 96(%rdi), %xmm8
  movdqu 112(%rdi), %xmm9
  movdqu 128(%rdi), %xmm10
  movdqu 144(%rdi), %xmm11
  movdqu 160(%rdi), %xmm12
  movdqu 176(%rdi), %xmm13
  movdqu 192(%rdi), %xmm14
  movdqu 208(%rdi), %xmm15
  mov 0(%rdi), %rbx
  mov 8(%rdi), %rbp
  mov 24(%rdi), %rsi
  mov 32(%rdi), %r12
  mov 40(%rdi), %r13
  mov 48(%rdi), %r14
  mov 56(%rdi), %r15
  mov 16(%rdi), %rdi
  jmp host_image_escape_landing@PLT
  .size host_image_escape, .-host_image_escape
)");
