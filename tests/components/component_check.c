/* What the system reports about the test components, for the end-to-end
   tests (a separate process, so what it sees comes from the registry):
     component_check com            the test server's class can be created
     component_check tlb            the test library loads from the registry
     component_check font FAMILY    the family is in the font enumeration
     component_check msi CODE       the product is installed
     component_check untlb FILE     unregisters FILE's type library
   Exit code 0: yes (done), 1: no, 2: bad use. */
#include <windows.h>
#include <msi.h>
#include <objbase.h>
#include <oleauto.h>

static const CLSID kServerClass = {0x6c1e3f9a, 0x5b2d, 0x4e71, {0x9a, 0x3c, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}};
static const GUID kLibrary = {0x5d2c8b71, 0x3f4e, 0x4a9b, {0x8c, 0x6d, 0x7e, 0x1f, 0x2a, 0x3b, 0x4c, 0x5d}};

static int CALLBACK Found(const LOGFONTW* font, const TEXTMETRICW* metric, DWORD type, LPARAM count) {
  (void)font;
  (void)metric;
  (void)type;
  ++*(int*)count;
  return 1;
}

int wmain(int argc, wchar_t** argv) {
  int result = 2;
  if (argc < 2) return 2;
  CoInitialize(NULL);
  if (!lstrcmpW(argv[1], L"com")) {
    IUnknown* object = NULL;
    result = SUCCEEDED(CoCreateInstance(&kServerClass, NULL, CLSCTX_INPROC_SERVER, &IID_IUnknown, (void**)&object)) ? 0 : 1;
    if (object) object->lpVtbl->Release(object);
  } else if (!lstrcmpW(argv[1], L"tlb")) {
    ITypeLib* library = NULL;
    result = SUCCEEDED(LoadRegTypeLib(&kLibrary, 1, 0, 0, &library)) ? 0 : 1;
    if (library) library->lpVtbl->Release(library);
  } else if (!lstrcmpW(argv[1], L"font") && argc == 3) {
    LOGFONTW wanted;
    int count = 0;
    HDC dc = GetDC(NULL);
    ZeroMemory(&wanted, sizeof wanted);
    wanted.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(wanted.lfFaceName, argv[2], LF_FACESIZE);
    EnumFontFamiliesExW(dc, &wanted, Found, (LPARAM)&count, 0);
    ReleaseDC(NULL, dc);
    result = count > 0 ? 0 : 1;
  } else if (!lstrcmpW(argv[1], L"msi") && argc == 3) {
    result = MsiQueryProductStateW(argv[2]) == INSTALLSTATE_DEFAULT ? 0 : 1;
  } else if (!lstrcmpW(argv[1], L"untlb") && argc == 3) {
    ITypeLib* library = NULL;
    TLIBATTR* a = NULL;
    result = 1;
    if (SUCCEEDED(LoadTypeLib(argv[2], &library)) && SUCCEEDED(library->lpVtbl->GetLibAttr(library, &a))) {
      result = SUCCEEDED(UnRegisterTypeLib(&a->guid, a->wMajorVerNum, a->wMinorVerNum, a->lcid, a->syskind)) ? 0 : 1;
      library->lpVtbl->ReleaseTLibAttr(library, a);
    }
    if (library) library->lpVtbl->Release(library);
  }
  CoUninitialize();
  return result;
}
