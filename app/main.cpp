// The setup executable's entry point.
#include "app/entry.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) { tess::RunSetup(instance); }
