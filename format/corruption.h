// Numbers of the corruption failure, as shown to the user ("Error code: %d").
#pragma once

namespace tformat {

// 0 is success everywhere a code is returned.
enum Corruption : int {
  kOk = 0,
  kNegativeFileSize = 5,  // a file to write, sized by the payload's fields, has a negative size
  kSetupRawPointerZero = 9,
  kSetupSeekFailed = 10,
  kStatusDelayRange = 19,
  kBadMagic = 20,
  kConfigSizeRange = 22,
  kLicenseCountRange = 24,
  kConfigChecksum = 25,
  kReadmeCountRange = 26,
  kNegativeBlockCount = 27,
  kBlockTableEntryRange = 28,
  kNegativeArchiveSize = 29,
  kLanguageCountRange = 30,
  kStringCountRange = 31,
  kEndMarker = 32,
  kImagePrefixRead = 35,
  kAssociationCountRange = 36,
  kUninstallDataCountRange = 37,
  kFileDeletionCountRange = 38,
  kBitmapSizeRange = 39,
  kImageChecksum = 40,
  kAutoCloseCountRange = 41,
  kTrailingBytesRead = 42,
  kPeOffsetRange = 43,
  kSectionCountRange = 44,
  kNegativePayloadSize = 45,
  kArchiveLength = 46,
  kConfigInflate = 47,
  kShortcutCountRange = 48,
  kArchiveChecksum = 55,
  kBlockInflate = 60,
  kBlockLengthZero = 61,
  kBlockChecksum = 62,
  kBlockLengthRange = 63,
  kEmptyRecordName = 70,
  kNegativeDataSize = 71,
  kDataSizeRange = 72,
  kAppletWithoutName = 78,     // a control-panel applet with neither a title nor a file name
  kAppletWithoutClassId = 79,  // a control-panel applet without its class identifier
  kArchiveBytesLeft = 80,
  kPartialFrameLeft = 83,
  kFirewallRecordFields = 90,  // a firewall entry without exactly four fields, or a port out of range
  kDataChecksum = 100,
  kKindWithoutFolder = 110,  // neither a destination nor a folder of its kind
  kUninstallValueType = 200,  // an uninstall key value of a type other than string, expandable string, number
};

}  // namespace tformat
