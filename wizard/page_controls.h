// The dialog ids of the pages' controls. wizard/resources/make_pages_rc.py
// reads this enum to write the templates, so the ids live here only.
#pragma once

namespace tess {

enum PageControl : int {
  kCtlSeparator = 66,
  kCtlNext = 1001,
  kCtlCancel = 1003,
  kCtlTextBox = 1005,       // licence or read-me text
  kCtlProgressBar = 1007,
  kCtlText = 1009,
  kCtlStatus = 1011,        // progress status line
  kCtlBrowse = 1013,
  kCtlFolder = 1015,        // folder text (installation or start-menu folder)
  kCtlLanguages = 1017,
  kCtlPassword = 1019,
  kCtlSidePicture = 1021,
  kCtlFinishOpenFile1 = 1023,
  kCtlFinishLaunch = 1025,
  kCtlFinishViewLog = 1027,
  kCtlFinishOpenFile2 = 1029,
  kCtlBanner = 1032,
  kCtlBannerCaption = 1034,
  kCtlBannerSubtitle = 1035,
  kCtlSpaceRequired = 1036,
  kCtlSpaceAvailable = 1037,
  kCtlPasswordLabel = 1039,
  kCtlGreetingLink = 1040,
  kCtlWhitePanel = 1042,
};

}  // namespace tess
