/*
 * Builds the configurations that the format tests write, damage and read back, and turns them into
 * streams. Tests depend on exact values here, such as list lengths, limits and flag bits, so a
 * change in FullConfig can break expectations elsewhere. Stream reports a refused write as a test
 * failure at the point where it happens.
 */
#include "config_sample.h"

#include <gtest/gtest.h>

#include "format/config_writer.h"

namespace tformat::testing {

InstallerConfig MinimalConfig() {
  InstallerConfig c;
  c.LanguageNames = {u"English"};
  // One row with one text, to match the single language. The reader refuses a count of 0 for
  // languages as well as for strings.
  c.StringTable = TextTable::FromRows({{u"Setup"}});
  return c;
}

InstallerConfig FullConfig() {
  InstallerConfig c;
  // Gives 0x00810025. The round-trip variants switch groups off by clearing bits of this value, so
  // the bits for both conditional groups must be set.
  c.ProductFlagsLow = 0x00010025u | 0x00800000u;
  c.ProductFlagsHigh = 0x04100005u;
  c.RunMode = 2;
  c.TaskbarText = u"Taskbar \u00e9";
  c.DisplayTitle = u"Title";
  c.TitleSize = 1.25;
  c.DialogPosition = 9;
  // The highest delay that is accepted; 10000 is refused by reader and writer alike.
  c.StatusDelay = 9999;
  c.ShortcutMode = 1;
  c.UninstallerDate = {2024, 5, 17, 13, 45, 59};
  c.Publisher = u"Example Corp";
  c.DisplayName = u"Hello";
  c.Description = u"Hello World";
  c.Bitness = 1;
  c.SharedFolderBase = 3;
  c.SharedPath = u"Example\\Shared";
  c.SharedSubfolder = u"shared";
  c.ProductStartMenu = u"Hello Menu";
  c.DisplayVersion = "1.2.3";
  c.DefaultInstallDir = u"Example\\Hello";
  c.ProductRegistry = u"Software\\Example\\Hello";
  c.Registry2 = u"HKLM,Software\\Example,Value,1";
  // The explicit length of 12 keeps the NUL and the byte behind it; built from the bare literal,
  // the string would end after 10 characters.
  c.RegistryFile = std::string("REGEDIT4\r\n\0\x01", 12);
  // Also at its limit: 101 is refused.
  c.BitmapSize = 100;
  c.StretchMode = 2;
  c.GreetingLink = u"https://example.com/";
  c.LicenseTexts = {"{\\rtf1 licence}", std::string("L\0i\0", 4)};
  c.ReadmeTexts = {std::string("R\0", 2)};
  c.UninstallSubdir = u"uninstall";
  c.UninstallerName = "uninstall.exe";
  c.UninstallKey = u"HelloKey";
  c.InstallPathValue = "InstallPath";
  c.BannerCaption = u"Banner";
  c.SideBitmapFrame = 3;
  c.TitleColor = 0x00FF00FF;
  c.TitleShadow = 1;
  c.TitlePosition = 2;
  c.TitleFont = "Arial";
  c.TopColor = 0x00112233;
  c.BottomColor = 0x00445566;
  // Must not be empty, or BitmapTPI drops out of the field list.
  c.BackgroundBitmap = "BM\x01\x02";
  c.BitmapTPI = 7;
  c.CopyrightPos = 4;
  c.CopyrightColor = 0x00ABCDEF;
  c.CopyrightSize = 0.5;
  c.CopyrightText = u"(c) Example";
  c.CopyrightFont = "Tahoma";
  c.PrerequisiteKey = u"PrereqKey";
  c.PrerequisiteName = u"Prereq";
  c.PrerequisiteVersion = "2.0";
  c.StartSound = "RIFF";
  c.DesktopFolder = u"Desk";
  c.DesktopFolderIcon = "ICO";
  c.PreInstallBatch = "echo pre";
  c.PostInstallBatch = "echo post";
  c.ExitBatch = "echo exit";
  c.UninstallBatch1 = "echo u1";
  c.UninstallBatch2 = "echo u2";
  c.UpgradeBatch = "echo up";
  c.ReinstallBatch = "echo re";
  c.ExcludedSystems = 0x30;
  c.ArchiveFromFile = 1;
  c.LaunchProgram = "%InstallDir%\\hello.exe";
  c.OpenFile1 = u"readme.txt";
  c.OpenFile2 = u"notes.txt";
  c.StartURL = "http://example.com/start";
  c.BeginURL = "http://example.com/begin";
  c.NewInstallURL = "http://example.com/new";
  c.UpgradeURL = "http://example.com/up";
  c.DowngradeURL = "http://example.com/down";
  c.ReinstallURL = "http://example.com/re";
  c.NotifyURL = "http://example.com/notify";
  c.LinkURL = "http://example.com/link";
  c.MinimumInstalledVersion = "0.9";
  c.NoDowngradeBelow = "0.5";
  c.Password = u"secret";
  c.MustUninstallBelow = "0.8";
  c.FirewallRules = "hello;hello.exe;1;1";
  c.AddToPathSubfolder = u"bin";
  // Needs 33 bits, so a value cut to 32 bits would come back as 2 and be noticed.
  c.AdditionalDiskSpace = 0x100000002ull;
  c.PageStyles = {1, 2, 3, 1, 2, 3, 1, 2};
  c.UninstallerIcon = "UICON";
  // Needs at least two entries, as the writer test changes the path of the second.
  c.FileDeletions = {{"%InstallDir%\\*.tmp", 4, "100", 12}, {"old.log", 0, "", 4}};
  c.FileAssociations = {{1, ".hel", "HelloFile", "Hello file", "open", "&Open",
                         "\"%InstallDir%\\hello.exe\" \"%1\"", u"English", "%InstallDir%\\hello.exe,0"}};
  ShortcutEntry shortcut{u"%InstallDir%\\hello.exe", u"Hello", "icon.ico", u"-x", "%InstallDir%", 1, 1,
                         1, "Extra", 2, 1};
  c.Shortcuts = {shortcut, shortcut};
  // The name is the only difference between the two shortcuts, so entries read in the wrong order
  // still show up.
  c.Shortcuts[1].Name = u"Hello 2";
  c.RootShortcutTarget = u"hello.exe";
  c.RootShortcutName = u"Hello Root";
  c.PinTarget = u"%InstallDir%\\hello.exe";
  c.PinName = u"Hello Pin";
  c.UninstallValues = {{"HelpLink", 1, std::string("h\0", 2)}, {"EstimatedSize", 4, "42"}};
  c.SupportOffer = "offer";
  c.ProductIcon = "PICON";
  c.AutoCloseRules = {{"HelloClass", "*Hello", "Hello", 2, 7}};
  c.LanguageNames = {u"English", u"Deutsch"};
  // Three rows for two languages; tests rely on row 2 existing and on a row count of 4 being one
  // too many. The line breaks are already CR LF pairs, which an adjusted read leaves unchanged.
  c.StringTable = TextTable::FromRows({{u"Setup", u"Installation"}, {u"Line\r\nbreak", u"Zeile\r\nUmbruch"},
                                      {u"<product> setup", u"<product> Installation"}});
  return c;
}

// A refused write does not stop the test: the failure is recorded and the caller gets whatever
// bytes there are.
std::vector<uint8_t> Stream(const InstallerConfig& config) {
  std::vector<uint8_t> bytes;
  const auto result = WriteConfiguration(config, bytes);
  EXPECT_TRUE(result.ok) << result.field << " " << result.name << ": " << result.reason;
  return bytes;
}

}  // namespace tformat::testing
