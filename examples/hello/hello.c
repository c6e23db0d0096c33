/* The sample product: a console program that greets and shows where it runs. */
#include <stdio.h>
#include <windows.h>

int main(void) {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(NULL, path, MAX_PATH);
  printf("Hello from the Tessarine Setup sample.\n");
  if (n > 0 && n < MAX_PATH) printf("Installed at %s\n", path);
  return 0;
}
