// Calls between the host and a loaded PE image. The image's frames carry no unwind
// information the host's C++ runtime can read, so an exception (a system reset, a
// hang report, a firmware misuse report) must never unwind through them. Instead
// every way from the host into image code is a boundary that can be returned to:
//
// - A call from host code that is not itself running for the image (a test or tool
//   calling a protocol member, the platform calling the entry point): the image's
//   code is kept not executable while no image call is active, so the call faults at
//   the image's first instruction. The fault handler records the caller's registers
//   and return address there, makes the code executable and points the return at a
//   gate that makes it not executable again.
// - A call into the image from a firmware service the image called (a driver's
//   Start from ConnectController, an event notification): CallImage, a setjmp
//   boundary.
//
// A firmware service called by image code runs its body under ServeImageCall: an
// exception escaping the body is held, the image's frames are skipped by returning
// to the innermost boundary, and there the exception is thrown again in host code,
// which unwinds as it does with the host build of the image.
//
// Known limit: a host callback the image calls (a test's key notification) that
// itself calls straight into image code gets no boundary of its own; an exception
// raised below it would skip the callback's frames.
#pragma once

#include <cstddef>
#include <exception>
#include <type_traits>

namespace host {

// Installs the fault handler; called when an image is mapped.
void EnableImageCalls();
// Whether the address lies in the code of a loaded image.
bool IsImageCode(const void* address);
// Boundaries currently active (0: no image code is running).
size_t ImageCallDepth();

// Runs call(context) under a setjmp boundary; an escaped exception is rethrown here.
void RunNestedImageCall(void (*call)(void*), void* context);
// Returns to the innermost boundary and throws the exception there.
[[noreturn]] void EscapeToHost(std::exception_ptr exception);

// Calls a function pointer the platform holds for the image (a driver-binding
// member, an event notification, the entry point), under a boundary when it is image
// code called while image code runs. Otherwise a plain call.
template <class Fn, class... Args>
auto CallImage(Fn fn, Args... args) {
  using Result = decltype(fn(args...));
  if (ImageCallDepth() == 0 || !IsImageCode(reinterpret_cast<const void*>(fn))) return fn(args...);
  if constexpr (std::is_void_v<Result>) {
    auto call = [&] { fn(args...); };
    RunNestedImageCall([](void* c) { (*static_cast<decltype(call)*>(c))(); }, &call);
  } else {
    Result result{};
    auto call = [&] { result = fn(args...); };
    RunNestedImageCall([](void* c) { (*static_cast<decltype(call)*>(c))(); }, &call);
    return result;
  }
}

// The body of a firmware service; caller is the service's return address. An
// exception leaving the body of a service that image code called is carried past the
// image's frames; from any other caller it propagates as usual.
template <class Body>
auto ServeImageCall(const void* caller, Body&& body) -> decltype(body()) {
  std::exception_ptr escaped;
  try {
    return body();
  } catch (...) {
    if (!IsImageCode(caller)) throw;
    escaped = std::current_exception();
  }
  EscapeToHost(std::move(escaped));
}

}  // namespace host
