/*
 * Decides from ready facts whether a record's file replaces the existing one, working on raw kind
 * numbers and flag bits with UTF-8 log text. The overwrite bits are looked at first and can
 * refuse; a record they let pass goes on to the test for its kind, and a kind without a test is
 * written. The removal entry and the tested mark travel in the same result as the answer.
 */
#include "engine/replacement_test.h"

#include <cstdio>

#include "engine/compare_versions.h"

namespace tess {
namespace {

ReplacementDecision Skip(std::string log, bool removal_entry, bool tested) {
  ReplacementDecision d;
  d.log = std::move(log);
  d.removal_entry = removal_entry;
  d.tested = tested;
  return d;
}

ReplacementDecision Write(std::string log, bool tested) {
  ReplacementDecision d;
  d.write = true;
  d.log = std::move(log);
  d.tested = tested;
  return d;
}

// Cuts its result at 1023 bytes. The callers join the destination outside, so a long path is not
// cut.
std::string Printf(const char* format, const std::string& a, const std::string& b) {
  char text[1024];
  std::snprintf(text, sizeof text, format, a.c_str(), b.c_str());
  return text;
}

// Kinds 1 and 4: replaced unless the existing file is at least as new.
ReplacementDecision SharedOrFontTest(const RecordFacts& r, const ExistingFile& e, const std::string& dest) {
  if (!e.exists) return Write({}, true);
  // All three parts must hold to keep the file; an unknown date on either side leads to
  // replacement.
  const bool up_to_date = HasDateAndTime(r.date) && e.date && CompareDates(*e.date, r.date) >= 0;
  if (up_to_date) {
    const bool entry = r.removable_media && r.kind == 1 && !(r.flags & kFlagPermanent);
    return Skip(dest + " is up to date.\r\n", entry, true);
  }
  return Write(dest + " is out of date and will be replaced.\r\n", true);
}

// Kinds 6 to 9: both the version and the date must allow the replacement.
ReplacementDecision VersionAndDateTest(const RecordFacts& r, const ExistingFile& e, const std::string& dest) {
  if (!e.exists) return Write({}, true);
  const bool entry = r.kind == 9 && !(r.flags & kFlagPermanent);
  std::string reason;
  // Without a version on both sides the date alone decides, and without a date as well the file is
  // replaced.
  if (!r.version.empty() && !e.version.empty()) {
    if (CompareVersions(r.version, e.version) <= 0)
      return Skip(dest + Printf(" was not installed because its version (%s) is not newer than %s\r\n", r.version,
                                e.version),
                  entry, true);
    reason = Printf("its version (%s) is newer than %s", r.version, e.version);
  }
  if (e.date) {
    const std::string ours = FormatRecordDate(r.date);
    const std::string theirs = FormatRecordDate(*e.date);
    if (CompareDates(r.date, *e.date) <= 0)
      return Skip(dest + Printf(" was not installed because its date (%s) is not newer than %s.\r\n", ours, theirs),
                  entry, true);
    if (!reason.empty()) reason += " and ";
    reason += Printf("its date (%s) is newer than %s", ours, theirs);
  }
  if (reason.empty()) return Write(dest + " is out of date and will be replaced.\r\n", true);
  return Write(dest + " needs replacement because " + reason + "\r\n", true);
}

}  // namespace

ReplacementDecision DecideReplacement(const RecordFacts& r, const ExistingFile& e, const std::string& dest) {
  // The mask keeps bits 2 to 4: flags 0x2C give 0x0C, a file written only if missing, while 0x20
  // is the permanent bit. The values 0x00, 0x18 and 0x1C add no restriction.
  switch (r.flags & kOverwriteModeMask) {
    case 0x04:
    case 0x14:
      return Skip({}, false, false);
    case 0x08:
      if (!e.exists) return Skip(dest + " was not installed because it does not already exist.\r\n", false, false);
      break;
    case 0x0C:
      if (e.exists) return Skip(dest + " was not installed because it already exists.\r\n", r.removable, false);
      break;
    case 0x10:
      if (e.exists && e.date && HasDateAndTime(r.date) && CompareDates(*e.date, r.date) > 0)
        return Skip(dest + " was not installed because the existing file is newer.\r\n", r.removable, false);
      break;
    default:
      break;
  }
  switch (r.kind) {
    case 1:
    case 4:
      return SharedOrFontTest(r, e, dest);
    case 6:
    case 7:
    case 8:
    case 9:
      return VersionAndDateTest(r, e, dest);
    default:
      return Write({}, false);
  }
}

}  // namespace tess
