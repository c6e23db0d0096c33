/*
 * Shows the final page with up to four check boxes and hands the ticked ones to the run. One table
 * ties each box's control and text to the member that receives its answer; OnInit and OnNext both
 * walk it and ask Offered which boxes count. Nothing is launched or opened here: ShowFinishPage
 * only stores the choices once the page has closed.
 */
#include "format/product_flags.h"
#include "payload/installer_config.h"
#include "run/run_state.h"
#include "wizard/page_controls.h"
#include "wizard/page_styles.h"
#include "wizard/pages.h"

#include <algorithm>

namespace tess {
namespace {

constexpr int kBoxStep = 14;    // dialog units between the boxes
constexpr int kBoxWidth = 275;
constexpr int kBoxHeight = 9;
constexpr int kPageWidth = 280;
constexpr int kRightMargin = 7;

struct FinishBox {
  int control;
  tformat::StringId text;
  bool FinishChoices::*choice;
};

// In the order they are stacked.
constexpr FinishBox kBoxes[] = {
    {kCtlFinishLaunch, tformat::kStrFinishLaunch, &FinishChoices::launch_program},
    {kCtlFinishOpenFile1, tformat::kStrFinishOpenFile1, &FinishChoices::open_file1},
    {kCtlFinishOpenFile2, tformat::kStrFinishOpenFile2, &FinishChoices::open_file2},
    {kCtlFinishViewLog, tformat::kStrFinishViewLog, &FinishChoices::view_log},
};

bool Offered(int control) {
  const auto& c = Config();
  switch (control) {
    case kCtlFinishLaunch: return !c.LaunchProgram.empty();
    case kCtlFinishOpenFile1: return !c.OpenFile1.empty();
    case kCtlFinishOpenFile2: return !c.OpenFile2.empty();
    // The log box is the default case, so a new box needs its own case or it would follow the log
    // flag.
    default: return (c.ProductFlagsHigh & tformat::kHighOfferLogView) != 0;
  }
}

bool CheckedAtFirst(int control) {
  const uint32_t flags2 = Payload().product_flags2;
  switch (control) {
    case kCtlFinishLaunch: return flags2 & tformat::kFlags2LaunchChecked;
    case kCtlFinishOpenFile1: return flags2 & tformat::kFlags2OpenFile1Checked;
    case kCtlFinishOpenFile2: return flags2 & tformat::kFlags2OpenFile2Checked;
    default: return false;
  }
}

class FinishPage final : public Page {
 public:
  FinishPage() : Page(L"SummaryDlg", LayoutOf(tformat::PageStyleIndex::Summary)) {}
  FinishChoices choices;

 protected:
  std::wstring Title() const override { return String(tformat::kStrFinishTitle); }
  std::wstring Text() const override { return String(tformat::kStrFinishText); }
  std::wstring NextCaption() const override { return String(tformat::kStrFinishButton); }

  bool OnInit() override {
    int visible = 0;
    // Counted beforehand because the plain layout starts lower with more boxes: two start at 46,
    // four at 60.
    for (const FinishBox& box : kBoxes) visible += Offered(box.control);
    // Starting at 98, a box is cut to 280 - 7 - 98 = 175 units.
    POINT at{98, 52};
    if (layout() == PageLayout::kPlain) at = {12, 32 + 7 * visible};
    if (layout() == PageLayout::kBanner) at = {20, 78};
    for (const FinishBox& box : kBoxes) {
      HWND control = Item(box.control);
      // A hidden box does not advance the position, so the remaining ones close up without a gap.
      if (!Offered(box.control)) {
        ShowWindow(control, SW_HIDE);
        continue;
      }
      // The page is narrower than a box from the side picture's edge: the
      // box ends at the page's margin instead.
      RECT r{at.x, at.y, at.x + std::min(kBoxWidth, kPageWidth - kRightMargin - int(at.x)), at.y + kBoxHeight};
      // Positions so far are dialog units; SetWindowPos needs pixels.
      MapDialogRect(window(), &r);
      SetWindowPos(control, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
      SetWindowTextW(control, String(box.text).c_str());
      SendMessageW(control, BM_SETCHECK, CheckedAtFirst(box.control) ? BST_CHECKED : BST_UNCHECKED, 0);
      ShowWindow(control, SW_SHOW);
      at.y += kBoxStep;
    }
    return true;
  }

  bool OnNext() override {
    // Offered is asked again, so a box that was hidden always yields false.
    for (const FinishBox& box : kBoxes)
      choices.*box.choice = Offered(box.control) && SendMessageW(Item(box.control), BM_GETCHECK, 0, 0) == BST_CHECKED;
    return true;
  }

  // Closing the window chooses nothing.
  bool OnCancel() override {
    choices = {};
    return true;
  }
};

}  // namespace

void ShowFinishPage() {
  FinishPage page;
  page.Run();
  CurrentRun().finish = page.choices;
}

}  // namespace tess
