/*
 * Decides whether a record's file is written over what is at its destination, from facts the
 * caller has gathered. NeededFacts says which facts to gather for a kind and its flags;
 * DecideReplacement then uses them in two stages. The overwrite mode comes first and can only
 * refuse; what it lets pass goes to the test of the kind, which gives the final answer. The result
 * also carries the log line and whether a removal entry is due.
 */
#include "engine/replacement_decision.h"

#include "corelib/code_page.h"
#include "engine/compare_versions.h"

namespace tess {
namespace {

using tformat::KindTest;
using tformat::OverwriteMode;

ReplacementDecision Skip(std::wstring log, bool removal_entry, bool tested) {
  ReplacementDecision d;
  d.log = std::move(log);
  d.removal_entry = removal_entry;
  d.tested = tested;
  return d;
}

ReplacementDecision Write(std::wstring log, bool tested) {
  ReplacementDecision d;
  d.write = true;
  d.log = std::move(log);
  d.tested = tested;
  return d;
}

std::wstring Line(std::wstring_view destination, std::wstring_view text) {
  std::wstring line(destination);
  line += text;
  return line;
}

// "its <what> (<ours>) is <verdict> <theirs>", both values UTF-8.
std::wstring Comparison(std::wstring_view what, const std::string& ours, std::wstring_view verdict,
                        const std::string& theirs) {
  return L"its " + std::wstring(what) + L" (" + qx::Utf8ToWide(ours) + L") is " + std::wstring(verdict) + L" " +
         qx::Utf8ToWide(theirs);
}

bool Permanent(const RecordFacts& r) { return (r.flags & tformat::kRecordPermanent) != 0; }

// Shared files and fonts: replaced unless the existing file is at least as new.
ReplacementDecision DateTest(const RecordFacts& r, const ExistingFile& e, std::wstring_view dest) {
  if (!e.exists) return Write({}, true);
  // A date missing on either side counts as out of date, so the file is written. Equal dates count
  // as up to date.
  const bool up_to_date = HasDateAndTime(r.date) && e.date && CompareDates(*e.date, r.date) >= 0;
  if (up_to_date) {
    // A shared file on removable media still gets its removal entry when the existing file is
    // kept, unless the record is permanent.
    const bool entry = r.removable_media && tformat::IsKind(r.kind, tformat::FileKind::kShared) && !Permanent(r);
    return Skip(Line(dest, L" is up to date.\r\n"), entry, true);
  }
  return Write(Line(dest, L" is out of date and will be replaced.\r\n"), true);
}

// System files, servers, type libraries and newer-only files: both the
// version and the date must allow the replacement.
ReplacementDecision VersionAndDateTest(const RecordFacts& r, const ExistingFile& e, std::wstring_view dest) {
  if (!e.exists) return Write({}, true);
  const bool entry = tformat::IsKind(r.kind, tformat::FileKind::kNewerOnly) && !Permanent(r);
  std::wstring reason;
  // Versions are compared only when both sides have one. Passing is not enough: 2.0 over 1.5 goes
  // on to the dates, and an equal or older date still refuses.
  if (!r.version.empty() && !e.version.empty()) {
    if (CompareVersions(r.version, e.version) <= 0)
      return Skip(Line(dest, L" was not installed because " + Comparison(L"version", r.version, L"not newer than",
                                                                          e.version) + L"\r\n"),
                  entry, true);
    reason = Comparison(L"version", r.version, L"newer than", e.version);
  }
  if (e.date) {
    const std::string ours = FormatRecordDate(r.date);
    const std::string theirs = FormatRecordDate(*e.date);
    if (CompareDates(r.date, *e.date) <= 0)
      return Skip(Line(dest, L" was not installed because " + Comparison(L"date", ours, L"not newer than", theirs) +
                                 L".\r\n"),
                  entry, true);
    if (!reason.empty()) reason += L" and ";
    reason += Comparison(L"date", ours, L"newer than", theirs);
  }
  // Neither versions nor dates could be compared, so the file is replaced.
  if (reason.empty()) return Write(Line(dest, L" is out of date and will be replaced.\r\n"), true);
  return Write(Line(dest, L" needs replacement because " + reason + L"\r\n"), true);
}

}  // namespace

// Must stay in step with DecideReplacement: a fact not asked for would reach it at its default,
// and exists = false reads as a missing file. Mode kAlways with a kind that has no test needs no
// facts.
ExistingFacts NeededFacts(uint32_t kind, uint32_t flags) {
  const KindTest test = tformat::KindTraits(kind).test;
  const OverwriteMode mode = tformat::OverwriteModeOf(flags);
  ExistingFacts f;
  f.date = test != KindTest::kNone || mode == OverwriteMode::kUnlessNewer;
  f.existence = f.date || mode == OverwriteMode::kExistingOnly || mode == OverwriteMode::kMissingOnly;
  f.version = test == KindTest::kVersionAndDate;
  return f;
}

ReplacementDecision DecideReplacement(const RecordFacts& r, const ExistingFile& e, std::wstring_view dest) {
  switch (tformat::OverwriteModeOf(r.flags)) {
    case OverwriteMode::kNever:
      return Skip({}, false, false);
    case OverwriteMode::kExistingOnly:
      if (!e.exists) return Skip(Line(dest, L" was not installed because it does not already exist.\r\n"), false, false);
      break;
    case OverwriteMode::kMissingOnly:
      if (e.exists) return Skip(Line(dest, L" was not installed because it already exists.\r\n"), r.removable, false);
      break;
    case OverwriteMode::kUnlessNewer:
      // Strictly newer, unlike the date test of the kinds: with equal dates the record passes on
      // to its kind's test, and a kind without one is written.
      if (e.exists && e.date && HasDateAndTime(r.date) && CompareDates(*e.date, r.date) > 0)
        return Skip(Line(dest, L" was not installed because the existing file is newer.\r\n"), r.removable, false);
      break;
    case OverwriteMode::kAlways:
      break;
  }
  switch (tformat::KindTraits(r.kind).test) {
    case KindTest::kDate:
      return DateTest(r, e, dest);
    case KindTest::kVersionAndDate:
      return VersionAndDateTest(r, e, dest);
    case KindTest::kNone:
      break;
  }
  return Write({}, false);
}

}  // namespace tess
