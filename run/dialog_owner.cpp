/*
 * Keeps the one window handle that message boxes take as owner.
 */
#include "run/dialog_owner.h"

namespace tess {
namespace {
HWND g_owner = nullptr;
}  // namespace

void SetDialogOwner(HWND owner) { g_owner = owner; }
HWND DialogOwner() { return g_owner; }

}  // namespace tess
