// What every page and message box gets before it is shown: the program's
// icon, a place centred on the background window (or the work area), button
// pictures, and buttons wide enough for their captions.
#pragma once

#include "corelib/win.h"

#include <initializer_list>

namespace tess {

// Bitmap resources of the button pictures.
inline constexpr int kPictureNextButton = 4;    // Next, OK, Yes
inline constexpr int kPictureCancelButton = 5;  // Cancel, No
inline constexpr int kPictureBrowseButton = 6;
inline constexpr int kPictureRetryButton = 7;

// The program's icons on `window` when the product asks for them.
void GiveProgramIcon(HWND window);

// Centres `window` on the background window's rectangle, or on the work area
// when there is none.
void CentreOnOwnerArea(HWND window);

// Puts button picture `picture` (one of the above) on `button`, 10 by 10
// dialog units, and puts a blank in front of its caption.
void PutButtonPicture(HWND dialog, HWND button, int picture);

// Widens each button of a right-aligned row (given from right to left) to fit
// its caption and picture; the buttons to its left move left by as much.
void WidenButtonRow(HWND dialog, std::initializer_list<HWND> right_to_left);

}  // namespace tess
