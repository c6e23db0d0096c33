// The report's lines that depend on what the system says, for answers this
// system does not give.
#include "crash/crash_handler.h"
#include "crash/crash_report.h"
#include "crash/exception_text.h"

#include <gtest/gtest.h>

namespace tess {
namespace {

TEST(CrashReport, NamesTheOfficeReleaseByItsVersion) {
  EXPECT_EQ(OfficeLine("Word.Application.16"), "Office: 16 (2016)\r\n");
  EXPECT_EQ(OfficeLine("Word.Application.9"), "Office: 9 (2000)\r\n");
  // An unknown version has an empty name.
  EXPECT_EQ(OfficeLine("Word.Application.17"), "Office: 17 ()\r\n");
  // With no version after the last dot the whole line is dropped, whereas an unknown version keeps
  // its line.
  EXPECT_EQ(OfficeLine(""), "");
  EXPECT_EQ(OfficeLine("Word.Application."), "");
}

TEST(CrashReport, WritesTheLocaleInHexWithoutLeadingZeros) {
  EXPECT_EQ(LocaleLine(0x0409, 1252), "Locale: 0x409  Codepage: 1252\r\n");
  // Zero still shows one digit. Hex8 below differs by padding to eight digits.
  EXPECT_EQ(LocaleLine(0, 0), "Locale: 0x0  Codepage: 0\r\n");
  EXPECT_EQ(Hex8(0x12AB), "000012AB");
}

TEST(CrashReport, LeavesTheProgramOutOfTheCommandLine) {
  // The closing quote ends the program name, not the space in "My Dir", and both spaces after it
  // are dropped.
  EXPECT_EQ(CommandLineArguments("\"C:\\My Dir\\setup.exe\"  /silent /D:x"), "/silent /D:x");
  EXPECT_EQ(CommandLineArguments("setup.exe\t/a"), "/a");
  EXPECT_EQ(CommandLineArguments("C:\\setup.exe"), "");
  // Without a closing quote the rest of the line counts as the program, so "/a" is not an
  // argument.
  EXPECT_EQ(CommandLineArguments("\"C:\\unclosed quote /a"), "");
}

TEST(CrashReport, DescribesKnownCodesOnly) {
  EXPECT_STREQ(ExceptionCodeText(0xC0000005), "Illegal memory access.");
  EXPECT_STREQ(ExceptionCodeText(0xC00000FD), "Stack overflow.");
  EXPECT_STREQ(ExceptionCodeText(0xC0000409), "");
}

TEST(CrashRecord, TakesReadWriteAndTargetOnlyFromAnAccessViolation) {
  CONTEXT context{};
  // Eip exists only in the 32-bit x86 CONTEXT, so this test compiles only for that target.
  context.Eip = 0x401000;
  EXCEPTION_RECORD violation{};
  violation.ExceptionCode = 0xC0000005;
  violation.ExceptionAddress = reinterpret_cast<void*>(0x401000);
  violation.NumberParameters = 2;
  // For an access violation the first parameter is 1 for a write and 0 for a read, and the second
  // is the address that was accessed.
  violation.ExceptionInformation[0] = 1;
  violation.ExceptionInformation[1] = 0x10;
  CrashRecord record;
  FillCrashRecord(record, violation, context, 7);
  EXPECT_TRUE(record.write);
  EXPECT_EQ(record.memory_address, 0x10u);
  EXPECT_TRUE(record.continuable);
  EXPECT_EQ(record.context.Eip, 0x401000u);

  // With a single parameter there is no target address.
  violation.NumberParameters = 1;
  // The record is reused on purpose: it still holds 0x10 from the first call, so a zero address
  // shows that the old value is cleared.
  FillCrashRecord(record, violation, context, 7);
  EXPECT_TRUE(record.write);
  EXPECT_EQ(record.memory_address, 0u);

  // The copy keeps a first parameter of 1, so a false `write` shows that the exception code
  // decides, not the parameter alone.
  EXCEPTION_RECORD other = violation;
  other.ExceptionCode = 0xC0000409;
  other.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
  FillCrashRecord(record, other, context, 7);
  EXPECT_FALSE(record.write);
  EXPECT_EQ(record.memory_address, 0u);
  EXPECT_FALSE(record.continuable);
}

}  // namespace
}  // namespace tess
