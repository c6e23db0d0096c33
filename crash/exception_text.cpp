/*
 * Maps an exception code to a fixed English description by searching a constant table from the
 * top. The result points to a string literal, so it needs no freeing and stays valid for the whole
 * run. 0xC0000094, for example, gives "Integer divide by zero."
 */
#include "crash/exception_text.h"

namespace tess {
namespace {

struct CodeText {
  uint32_t code;
  const char* text;
};

// Each code occurs once, so the order is free. The entries for 0x80000003, 0x80000004, 0xC0000025
// and 0xE06D7363 are not reached through the crash handler, which leaves those codes to the system
// (IsPassedOn).
constexpr CodeText kTexts[] = {
    {0xC0000005, "Illegal memory access."},
    {0xC000008C, "Array element is out of bounds."},
    {0x80000003, "Breakpoint encountered."},
    {0x80000002, "Misaligned memory access."},
    {0xC000008D, "One of the operands in a floating-point operation is denormal (too small to represent)."},
    {0xC000008E, "Floating-point division by zero."},
    {0xC000008F, "Floating-point operation cannot be represented exactly as a decimal fraction."},
    {0xC0000090, "Invalid floating point operation."},
    {0xC0000091, "The exponent of a floating-point operation is greater than the magnitude allowed by the corresponding type."},
    {0xC0000092, "The stack overflowed or underflowed as the result of a floating-point operation."},
    {0xC0000093, "The exponent of a floating-point operation is less than the magnitude allowed by the corresponding type."},
    {0xC000001D, "Invalid instruction executed."},
    {0xC0000006, "Failed to load page into physical memory."},
    {0xC0000094, "Integer divide by zero."},
    {0xC0000095, "Integer overflow."},
    {0xC0000026, "An exception handler returned an invalid disposition."},
    {0xC0000025, "Cannot continue after a noncontinuable exception occurred."},
    {0xC0000096, "Attempt to execute a privileged instruction."},
    {0x80000004, "Single step."},
    {0xC00000FD, "Stack overflow."},
    {0xC000013A, "Ctrl+C pressed."},
    {0x80000001, "Memory Allocated as PAGE_GUARD by VirtualAlloc() was accessed."},
    {0xC0000017, "Called by HeapAlloc() if you specify HEAP_GENERATE_EXCEPTIONS and there is no memory or heap corruption."},
    {0xC015000F, "The activation context being deactivated is not the most recently activated one."},
    {0xE06D7363, "Visual C++ structured exception handling."},
};

}  // namespace

const char* ExceptionCodeText(uint32_t code) {
  for (const CodeText& entry : kTexts)
    if (entry.code == code) return entry.text;
  // Not null, because the report appends the result directly to a string.
  return "";
}

}  // namespace tess
